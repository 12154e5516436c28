/*
 * Checks that vertex models survive the trip from bytes to memory and back, and that damaged input
 * or spoilt models are turned away. A test builds a small model description, may alter it, turns
 * it into bytes, writes them with a matching texture and loads the result. Its fields are then
 * checked directly, or the model is saved and compared with a second load or with the builder's
 * bytes. File names are relative to the current folder, and the image has to be there before a
 * load can succeed. The last test takes the same kind of file through the server, which must be
 * initialised first and destroyed last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "server/server.h"
#include "support/file_size_limit.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace {

using kx::graphics::VertexModel;
using kx::graphics::VertexMotion;
using namespace kx::test;

class VertexModelFile : public testing::Test {
  protected:
    // The framework makes a fresh fixture object for every test, so this member is built before
    // the test body and destroyed after it, and no two tests share one.
    TestFolder folder;

    // Writes the file and, unless told not to, its texture into the current folder.
    std::unique_ptr<VertexModel> Load(const std::vector<uint8_t>& bytes,
                                      const std::string& path = "model.kv1",
                                      const std::string& texture = "model.bmp") {
        // The checks here are EXPECT because the ASSERT macros return without a value, which does
        // not compile in a function that returns a pointer. A failed write is still reported, and
        // the load goes ahead regardless.
        EXPECT_TRUE(ByteWriter{bytes}.Save(path));
        if (!texture.empty()) {
            EXPECT_TRUE(WriteTinyBmp(texture));
        }
        // The caller owns the model. A refused file gives a null pointer, so a test asserts the
        // result before using it.
        return std::unique_ptr<VertexModel>(VertexModel::Load(path, 0));
    }
};

// Compares the contents that a file carries, not the model's own id, name or texture, since a copy
// under another file name differs there. A failed ASSERT leaves only this helper, so the calling
// test carries on after it. Each size is asserted before the loop that indexes both sides, which
// keeps the loop inside the shorter list.
void ExpectSameModel(const VertexModel& a, const VertexModel& b) {
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t f = 0; f < a.frames.size(); ++f) {
        ASSERT_EQ(a.frames[f].vertices.size(), b.frames[f].vertices.size());
        for (size_t v = 0; v < a.frames[f].vertices.size(); ++v) {
            const auto &x = a.frames[f].vertices[v], &y = b.frames[f].vertices[v];
            // A comparison of raw bytes is stricter than one of floats: 0.0 and -0.0 differ, so a
            // value must come back bit for bit.
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "frame " << f << " vertex " << v;
        }
    }
    ASSERT_EQ(a.motions.size(), b.motions.size());
    for (size_t m = 0; m < a.motions.size(); ++m) {
        // The list holds pointers to a base type, and the frame list and timing belong to the
        // derived one. The cast is unchecked and relies on a vertex model holding nothing but
        // vertex motions.
        const auto* x = static_cast<const VertexMotion*>(a.motions[m]);
        const auto* y = static_cast<const VertexMotion*>(b.motions[m]);
        EXPECT_EQ(x->name, y->name);
        EXPECT_EQ(x->id, y->id);
        EXPECT_EQ(x->motionType, y->motionType);
        EXPECT_EQ(x->attackLength, y->attackLength);
        EXPECT_EQ(x->decayLength, y->decayLength);
        EXPECT_EQ(x->rampFactor, y->rampFactor);
        EXPECT_EQ(x->fps, y->fps);
        EXPECT_EQ(x->length, y->length);
        EXPECT_EQ(x->frameIndices, y->frameIndices);
    }
    ASSERT_EQ(a.commands.size(), b.commands.size());
    for (size_t c = 0; c < a.commands.size(); ++c) {
        EXPECT_EQ(a.commands[c].type, b.commands[c].type);
        ASSERT_EQ(a.commands[c].vertices.size(), b.commands[c].vertices.size());
        for (size_t k = 0; k < a.commands[c].vertices.size(); ++k) {
            const auto &x = a.commands[c].vertices[k], &y = b.commands[c].vertices[k];
            EXPECT_EQ(x.s, y.s);
            EXPECT_EQ(x.t, y.t);
            EXPECT_EQ(x.index, y.index);
        }
    }
}

TEST_F(VertexModelFile, LoadsEveryFieldAndMeasuresFrameZero) {
    auto model = Load(BuildKv1(SmallKv1()));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->id, kx::io::functions::ComputeID("model.kv1"));
    // Loading directly sets the id from the path but leaves the name empty; a load through the
    // server fills the name in.
    EXPECT_TRUE(model->name.empty());
    EXPECT_EQ(model->texture.fileName, "model.bmp");
    EXPECT_EQ(model->texture.width, 2);  // the image was read during the load
    EXPECT_EQ(model->vertexCount, 2);
    ASSERT_EQ(model->frames.size(), 3u);
    EXPECT_EQ(model->frames[2].vertices[1].position.x, 2.0f);
    EXPECT_EQ(model->frames[2].vertices[1].position.z, 8.0f);
    EXPECT_EQ(model->frames[2].vertices[1].normal.x, 1.0f);
    ASSERT_EQ(model->motions.size(), 2u);
    const auto* walk = static_cast<const VertexMotion*>(model->motions[0]);
    EXPECT_EQ(walk->id, kx::io::functions::ComputeID("walk"));
    EXPECT_EQ(walk->fps, 3.0f);
    EXPECT_EQ(walk->length, 1.0f);
    EXPECT_EQ(walk->attackLength, 0.25f);
    EXPECT_EQ(walk->decayLength, 0.5f);
    EXPECT_EQ(walk->rampFactor, 0.2f);
    EXPECT_EQ(model->motions[1]->motionType, kx::graphics::OVERLAY);
    ASSERT_EQ(model->commands.size(), 1u);
    EXPECT_EQ(model->commands[0].vertices[2].s, 0.5f);
    // Frame 0 spans y from -4 to 1 and z from 2 to 8 at x = 0.
    EXPECT_EQ(model->GetSize().x, 0.0f);
    // Size is the largest minus the smallest coordinate: y gives 1 - (-4) = 5 and z gives 8 - 2 =
    // 6. Frame 2 has a vertex at x = 2, so the zero width above shows that later frames do not
    // widen the box.
    EXPECT_EQ(model->GetSize().y, 5.0f);
    EXPECT_EQ(model->GetSize().z, 6.0f);
    // The centre is the midpoint of the same box: (-4 + 1) / 2 = -1.5 for y and (2 + 8) / 2 = 5
    // for z.
    EXPECT_EQ(model->GetCenter().y, -1.5f);
    EXPECT_EQ(model->GetCenter().z, 5.0f);
}

TEST_F(VertexModelFile, SavedCopyLoadsBackIdentical) {
    auto model = Load(BuildKv1(SmallKv1()));
    ASSERT_TRUE(model);
    ASSERT_EQ(VertexModel::Save("copy.kv1", model.get()), 1);
    // The loader derives the texture name from the new file name, so the copy needs copy.bmp;
    // model.bmp would not serve it.
    ASSERT_TRUE(WriteTinyBmp("copy.bmp"));
    std::unique_ptr<VertexModel> copy(VertexModel::Load("copy.kv1", 0));
    ASSERT_TRUE(copy);
    ExpectSameModel(*model, *copy);
    // The id is computed from the file name, so equal contents under another name still get
    // another id.
    EXPECT_NE(copy->id, model->id);
    // The writer lays the file out exactly as the builder does.
    EXPECT_EQ(ReadFileBytes("copy.kv1"), BuildKv1(SmallKv1()));
}

TEST_F(VertexModelFile, TextureIsNamedAfterTheFileInTheCurrentFolder) {
    // The cases cover both separators, a file without an extension and folders with a dot in their
    // names. For dir.x\model, cutting at the last dot of the whole path would give dir instead of
    // model.
    struct Case {
        std::string path, texture;
    } cases[] = {{"models\\knight.kv1", "knight.bmp"},
                 {"sub/c", "c.bmp"},
                 {"dir.x\\model", "model.bmp"},
                 {"a.b/c.kv1", "c.bmp"}};
    // Only the paths with a forward slash get a folder. On a POSIX system a backslash is an
    // ordinary file name character, so models\knight.kv1 is a single file in the current folder,
    // yet its texture name is still cut at the backslash.
    std::filesystem::create_directories("sub");
    std::filesystem::create_directories("a.b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Two cases share c.bmp. Without this, the image left by sub/c would let the load without
        // an image succeed for a.b/c.kv1.
        std::filesystem::remove(c.texture);
        EXPECT_FALSE(Load(BuildKv1(SmallKv1()), c.path, ""));  // no image, no model
        auto model = Load(BuildKv1(SmallKv1()), c.path, c.texture);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->texture.fileName, c.texture);
    }
}

TEST_F(VertexModelFile, ModelWithoutFramesKeepsZeroBounds) {
    Kv1Fields fields;
    // The count is kept although no frame stores any vertices. With nothing to measure, the bounds
    // must stay zero rather than show the starting values of a minimum and maximum search.
    fields.vertexCount = 4;
    auto model = Load(BuildKv1(fields));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->vertexCount, 4);
    EXPECT_EQ(model->GetSize().x, 0.0f);
    EXPECT_EQ(model->GetCenter().y, 0.0f);
    ASSERT_EQ(VertexModel::Save("empty.kv1", model.get()), 1);
    EXPECT_EQ(ReadFileBytes("empty.kv1"), BuildKv1(fields));  // magic, 4, 0, 0, 0
}

TEST_F(VertexModelFile, RemoveMotionAlwaysRefuses) {
    auto model = Load(BuildKv1(SmallKv1()));
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->RemoveMotion(kx::io::functions::ComputeID("walk")));
    EXPECT_FALSE(model->RemoveMotion(12345));
    // A refusal must also leave the list as it was, so the count and the lookup of the other
    // motion are checked after both calls.
    EXPECT_EQ(model->motions.size(), 2u);
    EXPECT_EQ(model->GetMotion(kx::io::functions::ComputeID("wave")), model->motions[1]);
}

TEST_F(VertexModelFile, RejectsFilesThatCannotBeTrusted) {
    struct Case {
        const char* what;
        // Runs on the description before it becomes bytes, for files that are well formed but hold
        // a bad value. Indices count from zero, so with 3 frames and 2 vertices the first bad ones
        // are 3 and 2. Null means no change.
        void (*change)(Kv1Fields&);
        // Runs on the finished bytes. The magic takes bytes 0 to 3, the vertex count 4 to 7 and
        // the frame count 8 to 11, lowest byte first, so 0x80 in byte 7 makes the vertex count
        // negative. Three frames of two 24-byte vertices follow, which puts the motion count at 12
        // + 144 = 156; 0x40 in byte 159 raises it from 2 to 1073741826. A cut at 40 bytes ends
        // four bytes into the second vertex.
        void (*bytes)(std::vector<uint8_t>&);
    } cases[] = {
        {"magic KXV2", nullptr, [](std::vector<uint8_t>& b) { b[3] = '2'; }},
        {"empty file", nullptr, [](std::vector<uint8_t>& b) { b.clear(); }},
        {"negative vertex count", nullptr, [](std::vector<uint8_t>& b) { b[7] = 0x80; }},
        {"negative frame count", nullptr, [](std::vector<uint8_t>& b) { b[11] = 0xff; }},
        {"more frames than the file holds", nullptr, [](std::vector<uint8_t>& b) { b[10] = 0x7f; }},
        {"frame count without vertices beyond any model",
         [](Kv1Fields& s) {
             // A frame without vertices takes no bytes, so the file's length puts no bound on the
             // frame count. The commands go too, because their corner indices would be out of
             // range with no vertices and could cause the refusal by themselves.
             s.vertexCount = 0;
             for (auto& f : s.frames) f.clear();
             s.commands.clear();
         },
         [](std::vector<uint8_t>& b) { b[11] = 0x7f; }},
        {"vertex count without frames beyond any model",
         [](Kv1Fields& s) {
             // With no frames, the huge vertex count has no data behind it to run short. The
             // motions are cleared because their frame indices would otherwise point past an empty
             // list.
             s.frames.clear();
             s.motions.clear();
             s.commands.clear();
             s.vertexCount = 0x7fffffff;
         },
         nullptr},
        {"frame index equal to the frame count", [](Kv1Fields& s) { s.motions[1].frames[0] = 3; },
         nullptr},
        {"command index equal to the vertex count",
         [](Kv1Fields& s) { s.commands[0].corners[1].index = 2; }, nullptr},
        {"negative command index", [](Kv1Fields& s) { s.commands[0].corners[1].index = -1; },
         nullptr},
        {"file ends inside a command", nullptr,
         [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
        {"file ends inside a frame", nullptr, [](std::vector<uint8_t>& b) { b.resize(40); }},
        {"file ends inside a motion name", nullptr,
         [](std::vector<uint8_t>& b) { b.resize(12 + 3 * 2 * 24 + 4 + 2); }},
        {"motion count beyond the file", nullptr,
         [](std::vector<uint8_t>& b) { b[12 + 3 * 2 * 24 + 3] = 0x40; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kv1Fields fields = SmallKv1();
        if (c.change)
            c.change(fields);
        // The order matters: the description is changed first, since building afterwards would
        // discard an edit made to the bytes.
        auto bytes = BuildKv1(fields);
        if (c.bytes)
            c.bytes(bytes);
        // Load writes the texture for every case, so a refusal comes from the bytes and not from a
        // missing image.
        EXPECT_FALSE(Load(bytes));
    }
    EXPECT_FALSE(VertexModel::Load("missing.kv1", 0));
    // A directory opens like a file, and its stream throws on the first read.
    std::filesystem::create_directory("folder.kv1");
    // The image is supplied here as well, so that its absence cannot be what stops the load.
    ASSERT_TRUE(WriteTinyBmp("folder.bmp"));
    EXPECT_FALSE(VertexModel::Load("folder.kv1", 0));
}

TEST_F(VertexModelFile, SaveRefusesAFrameShorterThanTheVertexCount) {
    auto model = Load(BuildKv1(SmallKv1()));
    ASSERT_TRUE(model);
    // Frame 1 now holds one vertex while the model's count still says two, so the frame no longer
    // fits the fixed size that the file format gives it.
    model->frames[1].vertices.pop_back();
    EXPECT_EQ(VertexModel::Save("short.kv1", model.get()), 0);
    EXPECT_FALSE(std::filesystem::exists("short.kv1"));
    EXPECT_EQ(VertexModel::Save("none.kv1", nullptr), 0);
    EXPECT_EQ(VertexModel::Save("no-such-dir/x.kv1", model.get()), 0);
}

// Whatever the loader would refuse is not written: every saved file loads again.
TEST_F(VertexModelFile, SaveRefusesWhatWouldNotLoadBack) {
    const struct {
        const char* name;
        // Damages a freshly loaded model in memory, past the loader's own checks. The zero byte
        // case builds its string with an explicit length of 5; from the literal alone it would
        // stop at wa and be a valid name.
        void (*spoil)(VertexModel&);
        const char* cause;
    } cases[] = {
        {"frame index",
         [](VertexModel& m) { static_cast<VertexMotion*>(m.motions[1])->AddFrame(3); },
         "motion wave: frame index 3 is past the 3 frames"},
        {"corner index", [](VertexModel& m) { m.commands[0].vertices[2].index = 2; },
         "draw command corner index 2 is outside the 2 vertices"},
        {"negative corner", [](VertexModel& m) { m.commands[0].vertices[0].index = -1; },
         "draw command corner index -1 is outside the 2 vertices"},
        {"zero in name", [](VertexModel& m) { m.motions[0]->name = std::string("wa\0lk", 5); },
         "motion name \"wa\" holds a 0 byte"},
    };
    for (const auto& c : cases) {
        auto model = Load(BuildKv1(SmallKv1()));
        ASSERT_TRUE(model);
        c.spoil(*model);
        EXPECT_EQ(VertexModel::Save("spoilt.kv1", model.get()), 0) << c.name;
        // Looks for the cause inside the message, so text around it is allowed. This also proves
        // that the save failed for the intended reason and not for another.
        EXPECT_NE(std::string(kx::io::LastError()).find(c.cause), std::string::npos)
            << c.name << ": " << kx::io::LastError();
        EXPECT_FALSE(std::filesystem::exists("spoilt.kv1")) << c.name;
    }
}

TEST_F(VertexModelFile, SaveOnAFullDiskFailsAndLeavesNoFile) {
    auto model = Load(BuildKv1(SmallKv1()));
    ASSERT_TRUE(model);
    {
        // The limit lasts until the closing brace, which is why it needs a name and a block of its
        // own. Sixteen bytes hold the 12-byte header and four bytes of the first vertex, far less
        // than the model needs.
        const FileSizeLimit full(16);
        EXPECT_EQ(VertexModel::Save("full.kv1", model.get()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists("full.kv1"));
    // The same model saves once the limit is gone, so the failed attempt left it usable.
    EXPECT_EQ(VertexModel::Save("full.kv1", model.get()), 1);
    EXPECT_TRUE(std::filesystem::exists("full.kv1"));
}

// Motion names that hash alike ("x0_walk", "x10001_walk") name different motions: the later
// one takes the next free identifier, and each plays by the identifier it holds. Motions of one
// name keep sharing theirs; an empty name, whose hash 0 names no track, takes a free one too.
TEST_F(VertexModelFile, MotionsOfCollidingNamesEachAnswerToTheirOwnIdentifier) {
    Kv1Fields fields = SmallKv1();
    // The frame lists differ between the colliding names, so the mesh that is played shows which
    // motion was chosen.
    fields.motions = {{"x0_walk", 1, 0, 0, 0.15f, 15, {0}},
                      {"x10001_walk", 1, 0, 0, 0.15f, 15, {2}},
                      {"x10001_walk", 1, 0, 0, 0.15f, 15, {1}},
                      {"", 1, 0, 0, 0.15f, 15, {1}}};
    const uint32_t walk = kx::io::functions::ComputeID("x0_walk");
    // The test rests on this collision; if the hash changed and the names no longer met, it stops
    // here instead of passing without testing anything.
    ASSERT_EQ(kx::io::functions::ComputeID("x10001_walk"), walk);
    auto model = Load(BuildKv1(fields));
    ASSERT_TRUE(model);
    // The first name keeps its hash. The second finds it held by another name and moves to walk +
    // 1, the third has the second's name and shares that, and the empty name goes from 0 to 1.
    const std::vector<uint32_t> expected = {walk, walk + 1, walk + 1, 1};
    ASSERT_EQ(model->motions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(model->motions[i]->id, expected[i]) << i;
        EXPECT_EQ(model->GetMotion(expected[i])->name, fields.motions[i].name) << i;
    }
    // Two motions answer to this identifier, and the lookup gives the earlier one. The name check
    // in the loop cannot tell them apart.
    EXPECT_EQ(model->GetMotion(walk + 1), model->motions[1]);

    // The second motion plays its own frame, x = 2.
    kx::graphics::VertexModelState state(model.get(), 15.0f);
    ASSERT_TRUE(state.SetIdleTrack(kx::graphics::TrackData(walk + 1, kx::graphics::CYCLE)));
    const auto* mesh = static_cast<const kx::graphics::VertexMeshState*>(state.Update(0.0f));
    // Frame 2 lies at x = 2 and frame 0 at x = 0, so falling back to the first motion would show
    // up here.
    EXPECT_EQ(mesh->positions[0].x, 2.0f);

    // The same names in the same order give the same identifiers again.
    ASSERT_EQ(VertexModel::Save("copy.kv1", model.get()), 1);
    ASSERT_TRUE(WriteTinyBmp("copy.bmp"));
    std::unique_ptr<VertexModel> copy(VertexModel::Load("copy.kv1", 0));
    ASSERT_TRUE(copy);
    ExpectSameModel(*model, *copy);
}

TEST_F(VertexModelFile, ServerLoadsAndNamesVertexModels) {
    ASSERT_TRUE(kx::graphics::Server::Initialize());
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("knight.kv1"));
    ASSERT_TRUE(WriteTinyBmp("knight.bmp"));
    const uint32_t id = kx::graphics::Server::Load("knight.kv1");
    EXPECT_EQ(id, kx::io::functions::ComputeID("knight.kv1"));
    // The server keeps ownership of the model, so this pointer is not deleted here, while the
    // state made from it belongs to the caller.
    auto* model = kx::graphics::Server::GetModel(id);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name, "knight");
    EXPECT_EQ(model->GetModelType(), kx::graphics::VERTEX);
    std::unique_ptr<kx::graphics::ModelState> state(kx::graphics::Server::GetModelState(id));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->GetModelType(), kx::graphics::VERTEX);
    EXPECT_EQ(state->GetNumMotions(), 2);
    auto* vertexState = dynamic_cast<kx::graphics::VertexModelState*>(state.get());
    ASSERT_TRUE(vertexState);
    EXPECT_EQ(vertexState->GetFps(), 15.0f);
    EXPECT_EQ(vertexState->vertexModel, model);
    std::filesystem::remove("knight.bmp");
    // Zero is the server's answer to a load that fails, here for a file that was never written.
    EXPECT_EQ(kx::graphics::Server::Load("other.kv1"), 0u);
    // The state points to the server's model, so it is released before the server is destroyed.
    state.reset();
    kx::graphics::Server::Destroy();
}

}  // namespace
