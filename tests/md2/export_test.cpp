#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/functions.h"
#include "md2/export.h"
#include "server/server.h"
#include "support/image_files.h"
#include "support/kv1_file.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"
#include "support/testdata.h"

namespace {

using kx::graphics::VertexModel;
using kx::graphics::VertexMotion;
using kx::md2::Export;
using kx::md2::Md2;
using namespace kx::test;

// Pins the naming rule by example, because the grouping of frames depends on it. The number in
// stand01 or stand11 goes entirely, yet pain101 gives pain1, which keeps the digit that tells one
// pain sequence from the next, while pain100 and run001 lose all three digits. A name that is a
// lone digit stays whole, and an empty name stays empty.
TEST(Md2Export, MotionNameDropsTheFrameNumber) {
    struct Case {
        const char* frame;
        const char* motion;
    } cases[] = {{"stand01", "stand"},
                 {"stand10", "stand"},
                 {"stand11", "stand"},
                 {"run1", "run"},
                 {"death100", "death"},
                 {"pain101", "pain1"},
                 {"pain100", "pain"},
                 {"jump 01", "ju"},
                 {"idle", "idle"},
                 {"run001", "run"},
                 {"taunt011", "taunt0"},
                 {"0", "0"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Export::MotionName(c.frame), c.motion) << c.frame;
}

// Builds a model whose frames can be told apart: frame i has one vertex at x = i and the other at
// x = -i, so an x of -3 can only come from frame 3. Names go into a fixed array with no length
// check, so callers keep them short. num_xyz is 2 to agree with the two vertices given here.
Md2 MakeMd2(const std::vector<std::string>& frameNames) {
    Md2 md2;
    md2.header.num_xyz = 2;
    md2.textureName = "knight.bmp";
    for (size_t i = 0; i < frameNames.size(); ++i) {
        kx::md2::Frame frame;
        std::copy(frameNames[i].begin(), frameNames[i].end(), frame.name.begin());
        const float x = static_cast<float>(i);
        frame.vertices = {{{x, 1, 2}, {0, 1, 0}}, {{-x, 3, 4}, {1, 0, 0}}};
        md2.frames.push_back(frame);
    }
    // A strip (type 1) of three corners and a fan (type 0) of one. Corner indices stay at 0 and 1,
    // inside the two vertices of a frame.
    md2.commands = {{1, {{0.5f, 0.25f, 1}, {0, 1, 0}, {1, 1, 1}}}, {0, {{0, 0, 0}}}};
    return md2;
}

// The motions are held through a base pointer and the cast is unchecked, so this suits only models
// whose motions are VertexMotion, and an index below motions.size().
std::vector<uint32_t> Frames(const VertexModel& model, size_t motion) {
    return static_cast<const VertexMotion*>(model.motions[motion])->frameIndices;
}

// run3 comes after pain1 but still joins the motion that run1 opened, so run owns frames 0, 1 and
// 3. Order follows the first frame of a name, which puts run ahead of pain and rules out sorting
// by name.
TEST(Md2Export, GroupsFramesIntoMotionsInOrderOfFirstFrame) {
    const Md2 md2 = MakeMd2({"run1", "run2", "pain1", "run3"});
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(&md2));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->motions.size(), 2u);
    EXPECT_EQ(model->motions[0]->name, "run");
    EXPECT_EQ(model->motions[0]->id, kx::io::functions::ComputeID("run"));
    EXPECT_EQ(Frames(*model, 0), (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_EQ(model->motions[1]->name, "pain");
    EXPECT_EQ(Frames(*model, 1), (std::vector<uint32_t>{2}));
    EXPECT_EQ(model->frames[2].name, "pain1");
    EXPECT_EQ(model->frames[3].vertices[1].position.x, -3.0f);
    EXPECT_EQ(model->frames[3].vertices[1].normal.x, 1.0f);
    EXPECT_EQ(model->texture.fileName, "knight.bmp");
    EXPECT_EQ(model->texture.pixels, nullptr);
    EXPECT_EQ(model->vertexCount, 2);
    // Bounds of frame 0: x from 0 to 0, y from 1 to 3, z from 2 to 4.
    EXPECT_EQ(model->GetSize().y, 2.0f);
    // The centre is halfway between the bounds: (2 + 4) / 2 = 3.
    EXPECT_EQ(model->GetCenter().z, 3.0f);
}

// "aab_walk" and "baa_walk" hash alike; the later motion takes the next free identifier, so
// each is found by its own.
TEST(Md2Export, MotionsWhoseNamesHashAlikeGetTheirOwnIdentifiers) {
    const Md2 md2 = MakeMd2({"aab_walk1", "baa_walk1", "aab_walk2"});
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(&md2));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->motions.size(), 2u);
    const uint32_t walk = kx::io::functions::ComputeID("aab_walk");
    ASSERT_EQ(kx::io::functions::ComputeID("baa_walk"), walk);
    EXPECT_EQ(model->motions[0]->id, walk);
    EXPECT_EQ(model->motions[1]->id, walk + 1);
    EXPECT_EQ(model->GetMotion(walk + 1)->name, "baa_walk");
    EXPECT_EQ(Frames(*model, 0), (std::vector<uint32_t>{0, 2}));
}

// An MD2 file stores no timing, so the conversion supplies it. The names walk1 to walk30 all
// reduce to walk, and 30 frames at 15 per second give a length of 2 seconds.
TEST(Md2Export, MotionsGetDefaultLengthsAtFifteenFps) {
    std::vector<std::string> names;
    for (int i = 1; i <= 30; ++i) names.push_back("walk" + std::to_string(i));
    const Md2 md2 = MakeMd2(names);
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(&md2));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->motions.size(), 1u);
    const auto* walk = static_cast<const VertexMotion*>(model->motions[0]);
    EXPECT_EQ(walk->fps, 15.0f);
    EXPECT_EQ(walk->motionType, kx::graphics::CYCLE);
    EXPECT_EQ(walk->GetLength(), 2.0f);
    EXPECT_FLOAT_EQ(walk->attackLength, 0.3f);
    EXPECT_FLOAT_EQ(walk->decayLength, 0.3f);
}

// The converted type is only ever expected to be 1 or 0, so the 7 set here must come out as 0 and
// not be passed through. Corners keep their s, t and index unchanged.
TEST(Md2Export, CopiesCommandsKeepingStripsAndFans) {
    Md2 md2 = MakeMd2({"a"});
    md2.commands[1].type = 7;  // anything but a strip draws as a fan
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(&md2));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->commands.size(), 2u);
    EXPECT_EQ(model->commands[0].type, 1);
    EXPECT_EQ(model->commands[1].type, 0);
    EXPECT_EQ(model->commands[0].vertices[0].s, 0.5f);
    EXPECT_EQ(model->commands[0].vertices[0].t, 0.25f);
    EXPECT_EQ(model->commands[0].vertices[0].index, 1);
    // A null source is answered with a null model, not a crash.
    EXPECT_EQ(Export::ToVertexModel(nullptr), nullptr);
}

// The parameter is a path below md2/ in the test data. The fixture object is built anew for each
// test, so folder lives exactly as long as one run.
class Md2Convert : public testing::TestWithParam<const char*> {
  protected:
    TestFolder folder;
};

// Every real file converts into frames equal to the reader's, motions by the name rule, and a
// kv1 that loads back through the server unchanged.
TEST_P(Md2Convert, RealFileRoundTripsThroughTheServer) {
    KX_NEEDS_TESTDATA();
    const std::string path = TestDataPath(std::string("md2/") + GetParam());
    std::unique_ptr<Md2> md2(Md2::Load(path));
    ASSERT_TRUE(md2);
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(md2.get()));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->frames.size(), md2->frames.size());
    // Rebuilds the expected motion order from the frame names alone, adding a name the first time
    // it turns up, to compare with the model's motions after the loop.
    std::vector<std::string> motionOrder;
    for (size_t f = 0; f < md2->frames.size(); ++f) {
        const auto& frame = md2->frames[f];
        ASSERT_EQ(model->frames[f].vertices.size(), frame.vertices.size());
        for (size_t v = 0; v < frame.vertices.size(); ++v) {
            // 24 bytes are the six floats of a position and a normal. Comparing bytes demands the
            // same bits, so even 0 and -0 would count as different.
            ASSERT_EQ(std::memcmp(&model->frames[f].vertices[v], &frame.vertices[v], 24), 0);
        }
        const std::string motion = Export::MotionName(frame.name.data());
        if (std::find(motionOrder.begin(), motionOrder.end(), motion) == motionOrder.end()) {
            motionOrder.push_back(motion);
        }
        // The lookup goes by the id computed from the name, which also proves that the id stored
        // in the motion matches it. The frame must then be listed in the motion found.
        auto* owner =
            static_cast<VertexMotion*>(model->GetMotion(kx::io::functions::ComputeID(motion)));
        ASSERT_TRUE(owner);
        EXPECT_NE(std::find(owner->frameIndices.begin(), owner->frameIndices.end(), f),
                  owner->frameIndices.end());
    }
    ASSERT_EQ(model->motions.size(), motionOrder.size());
    for (size_t m = 0; m < motionOrder.size(); ++m)
        EXPECT_EQ(model->motions[m]->name, motionOrder[m]);

    // Both files are in place before the server loads the model, and an id of 0 is taken as a
    // failed load.
    ASSERT_EQ(VertexModel::Save("converted.kv1", model.get()), 1);
    ASSERT_TRUE(WriteTinyBmp("converted.bmp"));
    ASSERT_TRUE(kx::graphics::Server::Initialize());
    const uint32_t id = kx::graphics::Server::Load("converted.kv1");
    ASSERT_NE(id, 0u);
    // loaded is a plain pointer that the test neither deletes nor uses after Server::Destroy,
    // unlike model, which the test owns.
    auto* loaded = static_cast<VertexModel*>(kx::graphics::Server::GetModel(id));
    ASSERT_EQ(loaded->frames.size(), model->frames.size());
    for (size_t f = 0; f < model->frames.size(); ++f) {
        ASSERT_EQ(std::memcmp(loaded->frames[f].vertices.data(), model->frames[f].vertices.data(),
                              24 * model->frames[f].vertices.size()),
                  0);
    }
    ASSERT_EQ(loaded->motions.size(), model->motions.size());
    for (size_t m = 0; m < model->motions.size(); ++m) {
        EXPECT_EQ(Frames(*loaded, m), Frames(*model, m));
        EXPECT_EQ(loaded->motions[m]->length, model->motions[m]->length);
        EXPECT_EQ(loaded->motions[m]->attackLength, model->motions[m]->attackLength);
    }
    ASSERT_EQ(loaded->commands.size(), model->commands.size());
    for (size_t c = 0; c < model->commands.size(); ++c) {
        ASSERT_EQ(loaded->commands[c].vertices.size(), model->commands[c].vertices.size());
        // A corner is 12 bytes: s, t and the vertex index.
        EXPECT_EQ(
            std::memcmp(loaded->commands[c].vertices.data(), model->commands[c].vertices.data(),
                        12 * model->commands[c].vertices.size()),
            0);
    }
    EXPECT_EQ(loaded->GetSize().x, model->GetSize().x);
    EXPECT_EQ(loaded->GetCenter().y, model->GetCenter().y);
    kx::graphics::Server::Destroy();
}

// Giving the MD2 model up moves its frames instead of copying them; the model is the same to
// the bit, and what the caller still reads of the MD2 model (header, commands, names) stays.
TEST_P(Md2Convert, MovingTheFramesGivesTheSameModel) {
    KX_NEEDS_TESTDATA();
    const std::string path = TestDataPath(std::string("md2/") + GetParam());
    // Loads the file twice, because the move changes its source and the copy needs an untouched
    // one to start from.
    std::unique_ptr<Md2> kept(Md2::Load(path)), given(Md2::Load(path));
    ASSERT_TRUE(kept && given);
    std::unique_ptr<VertexModel> copied(Export::ToVertexModel(kept.get()));
    // std::move hands over the contents only. The Md2 object still belongs to given, which is why
    // it can be read below.
    std::unique_ptr<VertexModel> moved(Export::ToVertexModel(std::move(*given)));
    ASSERT_TRUE(copied && moved);
    ASSERT_EQ(moved->vertexCount, copied->vertexCount);
    ASSERT_EQ(moved->frames.size(), copied->frames.size());
    for (size_t f = 0; f < copied->frames.size(); ++f) {
        EXPECT_EQ(moved->frames[f].name, copied->frames[f].name);
        ASSERT_EQ(moved->frames[f].vertices.size(), copied->frames[f].vertices.size());
        EXPECT_EQ(std::memcmp(moved->frames[f].vertices.data(), copied->frames[f].vertices.data(),
                              24 * copied->frames[f].vertices.size()),
                  0);
    }
    ASSERT_EQ(moved->motions.size(), copied->motions.size());
    for (size_t m = 0; m < copied->motions.size(); ++m)
        EXPECT_EQ(Frames(*moved, m), Frames(*copied, m));
    ASSERT_EQ(moved->commands.size(), copied->commands.size());
    for (size_t c = 0; c < copied->commands.size(); ++c) {
        ASSERT_EQ(moved->commands[c].vertices.size(), copied->commands[c].vertices.size());
        EXPECT_EQ(
            std::memcmp(moved->commands[c].vertices.data(), copied->commands[c].vertices.data(),
                        12 * copied->commands[c].vertices.size()),
            0);
    }
    const kx::math::V3 movedSize = moved->GetSize(), copiedSize = copied->GetSize();
    EXPECT_EQ(std::memcmp(&movedSize, &copiedSize, sizeof movedSize), 0);
    EXPECT_EQ(given->header.num_frames, kept->header.num_frames);
    EXPECT_EQ(given->commands.size(), kept->commands.size());
    // The frames vector must keep its elements after the move, since frames[0] is read here. Only
    // the vertices inside have gone to the new model.
    EXPECT_EQ(given->frames[0].name, kept->frames[0].name);
}

// Runs both parameterised tests above on these five files.
INSTANTIATE_TEST_SUITE_P(Files, Md2Convert,
                         testing::Values("faerie.md2", "sydney.md2", "extra-nonbsd/dolphin.md2",
                                         "extra-nonbsd/flag.md2", "extra-nonbsd/horse.md2"));

TEST(Md2Export, FaerieMotionsFollowTheNameRule) {
    KX_NEEDS_TESTDATA();
    std::unique_ptr<Md2> md2(Md2::Load(TestDataPath("md2/faerie.md2")));
    ASSERT_TRUE(md2);
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(md2.get()));
    ASSERT_TRUE(model);
    // names grows by one per motion, so its size before the push is the index of the motion being
    // described.
    std::vector<std::string> names;
    for (auto* m : model->motions)
        names.push_back(m->name + ":" + std::to_string(Frames(*model, names.size()).size()));
    // pain101 ... and death101 ... keep one digit of their numbers: pain1, pain2, death1 ...
    const std::vector<std::string> expected = {
        "stand:40",  "run:6",     "attack:8",  "pain1:4",  "pain2:4",  "pain3:4",   "jump:6",
        "flip:12",   "salute:11", "taunt:17",  "wave:11",  "point:12", "crstnd:19", "crwalk:6",
        "crattak:9", "crpain:4",  "crdeath:5", "death1:6", "death2:6", "death3:8"};
    // The counts add up to 198, one for each frame of the file, as a frame belongs to a single
    // motion.
    EXPECT_EQ(names, expected);
}

}  // namespace

// Each frame name of its own is a motion of its own. A file of many such frames converts in one
// pass over the frames: a search through the motions per frame would not end within the test's
// time limit.
TEST(Md2Export, EveryDistinctFrameNameStartsItsOwnMotion) {
    // With num_xyz at 0 the frames carry no vertices, so the time is spent on names and motions.
    Md2 md2;
    md2.header.num_xyz = 0;
    md2.frames.resize(500000);
    // Writes i in base 26, lowest digit first: 0 gives a, 25 gives z, 26 gives ab. Different
    // numbers give different names, at most five letters long for this range, and with no digits
    // in them nothing is cut off.
    for (size_t i = 0; i < md2.frames.size(); ++i) {
        size_t letters = 0;
        for (size_t rest = i; rest > 0 || letters == 0; rest /= 26)
            md2.frames[i].name[letters++] = static_cast<char>('a' + rest % 26);
    }
    std::unique_ptr<VertexModel> model(Export::ToVertexModel(&md2));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->motions.size(), md2.frames.size());
    // Samples eleven motions, from 0 to 499990, instead of checking half a million.
    for (size_t i = 0; i < md2.frames.size(); i += 49999) {
        EXPECT_EQ(model->motions[i]->name, md2.frames[i].name.data());
        EXPECT_EQ(Frames(*model, i), (std::vector<uint32_t>{static_cast<uint32_t>(i)}));
    }
}
