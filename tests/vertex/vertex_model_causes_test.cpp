// Why a vertex model did not load or save.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/last_error.h"
#include "support/file_size_limit.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace {

using kx::graphics::VertexModel;
using kx::io::LastError;
using namespace kx::test;

// The tests use bare file names, which resolve in the fixture's folder and reappear unchanged in
// the expected messages. LastError is shared state that the next load or save replaces, so each
// check reads it right after the call it belongs to.
class VertexModelCauses : public testing::Test {
  protected:
    TestFolder folder;

    // Takes ownership of the raw pointer that VertexModel::Load returns; a failed load gives an
    // empty pointer, which the tests check as false.
    static std::unique_ptr<VertexModel> Load(const std::string& path) {
        return std::unique_ptr<VertexModel>(VertexModel::Load(path, 0));
    }
    static std::string Cwd() { return std::filesystem::current_path().generic_string(); }
};

TEST_F(VertexModelCauses, EachRejectedFileSaysWhy) {
    // Each broken file starts as the valid small model and has one field spoiled, so the reported
    // cause can come from that field alone.
    Kv1Fields badIndex = SmallKv1();
    badIndex.commands[0].corners[0].index = 7;
    Kv1Fields lastCornerNegative = SmallKv1();
    lastCornerNegative.commands[0].corners[2].index = -1;
    Kv1Fields framePastTheEnd = SmallKv1();
    // With 3 frames the valid indices are 0 to 2, so 3 is the first one past the end.
    framePastTheEnd.motions[1].frames[1] = 3;
    Kv1Fields hugeCount = SmallKv1();
    // 2000000 vertices in 3 frames at 24 bytes each, six floats for position and normal, make the
    // 144000000 bytes of the message.
    hugeCount.vertexCount = 2000000;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        // Compared as a prefix, because the vertex count message goes on with the size of the
        // file.
        std::string cause;
    } cases[] = {
        {"no magic", {'K', 'X', 'M', '1'}, "model.kv1 is not a vertex model (no KXV1 magic)"},
        {"cut after the magic",
         {'K', 'X', 'V', '1', 2, 0},
         "model.kv1: the file ends early, after 6 bytes"},
        {"corner index out of range", BuildKv1(badIndex),
         "model.kv1: draw command corner index 7 is outside the 2 vertices"},
        {"last corner index negative", BuildKv1(lastCornerNegative),
         "model.kv1: draw command corner index -1 is outside the 2 vertices"},
        {"frame index past the frames", BuildKv1(framePastTheEnd),
         "model.kv1: motion wave: frame index 3 is past the 3 frames"},
        {"vertex count beyond the file", BuildKv1(hugeCount),
         "model.kv1: vertex count 2000000 in 3 frames needs 144000000 bytes, the file has "},
    };
    // The texture is in place beforehand, so a missing image can't be the reason for a rejection.
    ASSERT_TRUE(WriteTinyBmp("model.bmp"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ByteWriter{c.bytes}.Save("model.kv1"));
        EXPECT_FALSE(Load("model.kv1"));
        EXPECT_TRUE(std::string(LastError()).starts_with(c.cause)) << LastError();
    }
    EXPECT_FALSE(Load("absent.kv1"));
    EXPECT_STREQ(LastError(), "cannot open absent.kv1");
}

TEST_F(VertexModelCauses, AMissingTextureNamesTheFolderItWasLookedFor) {
    // The model itself is valid, so loading gets as far as the texture, which is looked for under
    // the model's name with the extension bmp.
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("sydney.kv1"));
    EXPECT_FALSE(Load("sydney.kv1"));
    EXPECT_EQ(LastError(), "texture sydney.bmp not found (looked in " + Cwd() + ")");

    // The signature is right but the file stops after 2 of the 14 bytes of a BMP file header, so
    // the cause changes from not found to unreadable.
    const ByteWriter notAnImage{{'B', 'M'}};
    ASSERT_TRUE(notAnImage.Save("sydney.bmp"));
    EXPECT_FALSE(Load("sydney.kv1"));
    EXPECT_STREQ(LastError(), "texture sydney.bmp: BMP: the file ends inside the file header");
}

TEST_F(VertexModelCauses, ASuccessfulLoadClearsTheCause) {
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("model.kv1"));
    // This load fails for want of the texture and leaves a cause behind; without one, the empty
    // text at the end would prove nothing.
    EXPECT_FALSE(Load("model.kv1"));
    ASSERT_STRNE(LastError(), "");
    ASSERT_TRUE(WriteTinyBmp("model.bmp"));
    EXPECT_TRUE(Load("model.kv1"));
    EXPECT_STREQ(LastError(), "");
}

TEST_F(VertexModelCauses, SaveSaysWhyNothingWasWritten) {
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("model.kv1"));
    ASSERT_TRUE(WriteTinyBmp("model.bmp"));
    auto model = Load("model.kv1");
    ASSERT_TRUE(model);
    EXPECT_EQ(VertexModel::Save("no-such-dir/x.kv1", model.get()), 0);
    EXPECT_STREQ(LastError(), "cannot open no-such-dir/x.kv1 for writing");
    {
        // The limit is confined to this block, since the last save of the test has to succeed. The
        // file can be opened, so it is the writing that fails.
        const FileSizeLimit full(16);
        EXPECT_EQ(VertexModel::Save("full.kv1", model.get()), 0);
    }
    EXPECT_TRUE(std::string(LastError()).starts_with("writing full.kv1 failed")) << LastError();
    // Frame 1 now has fewer vertices than the model's vertexCount of 2, which Save must notice.
    model->frames[1].vertices.pop_back();
    EXPECT_EQ(VertexModel::Save("short.kv1", model.get()), 0);
    EXPECT_STREQ(LastError(),
                 "frame 1 has 1 vertices, fewer than the 2 of the model; short.kv1 not written");
    EXPECT_EQ(VertexModel::Save("none.kv1", nullptr), 0);
    EXPECT_STREQ(LastError(), "no vertex model to save to none.kv1");
    // Back to two vertices; the new one's values don't matter, as the count is what Save compares.
    // This save returns 1 and clears the cause left by the failures before it.
    model->frames[1].vertices.resize(2);
    EXPECT_EQ(VertexModel::Save("fine.kv1", model.get()), 1);
    EXPECT_STREQ(LastError(), "");
}

}  // namespace
