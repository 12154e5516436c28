// What the viewer frames: the box over all the motions, not the rest pose, so that a character
// resting lying at hip height is seen from the front standing on a floor under its feet.
#include <gtest/gtest.h>

#include <vector>

#include "server/server.h"
#include "support/byte_writer.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "view/framing.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;
using kx::test::Kv1Fields;

// A box from lo to hi as a frame of two vertices.
std::vector<kx::test::Kv1Vertex> Box(kx::math::V3 lo, kx::math::V3 hi) {
    return {{{lo.x, lo.y, lo.z}, {0, 0, 1}}, {{hi.x, hi.y, hi.z}, {0, 0, 1}}};
}

class FrameMotionsTest : public testing::Test {
  protected:
    // Frame 0, the rest pose, lies along z at hip height; "stand" stands on y = 0 and "crouch"
    // reaches lower, to y = -0.2.
    gfx::Model* Load(bool withMotions) {
        Kv1Fields fields;
        fields.vertexCount = 2;
        fields.frames = {Box({-0.1f, 0.5f, -0.9f}, {0.1f, 0.7f, 0.9f}),
                         Box({-0.3f, 0.0f, -0.1f}, {0.3f, 1.8f, 0.1f}),
                         Box({-0.3f, 0.0f, -0.12f}, {0.3f, 1.75f, 0.12f}),
                         Box({-0.3f, -0.2f, -0.1f}, {0.3f, 1.0f, 0.1f})};
        if (withMotions) {
            fields.motions = {{"stand", 1, 0.0f, 0.0f, 0.15f, 15.0f, {1, 2}},
                              {"crouch", 1, 0.0f, 0.0f, 0.15f, 15.0f, {3}}};
        }
        EXPECT_TRUE(kx::test::ByteWriter{kx::test::BuildKv1(fields)}.Save("lying.kv1"));
        EXPECT_TRUE(kx::test::WriteTinyBmp("lying.bmp"));
        EXPECT_TRUE(gfx::Server::Initialize());
        return gfx::Server::GetModel(gfx::Server::Load("lying.kv1"));
    }
    void TearDown() override { gfx::Server::Destroy(); }

    kx::test::TestFolder folder;
};

TEST_F(FrameMotionsTest, TheMotionsPlaceTheFloorAndTheSide) {
    gfx::Model* model = Load(true);
    ASSERT_NE(model, nullptr);
    const gfx::Framing framing = FrameMotions(*model);
    ASSERT_FALSE(framing.empty);
    EXPECT_FLOAT_EQ(framing.lo.y, -0.2f) << "the floor goes under the lowest motion";
    EXPECT_NEAR(framing.hi.y, 1.8f, 1e-3f);
    EXPECT_LT(framing.hi.z, 0.9f) << "the lying rest pose is not framed";
    EXPECT_EQ(framing.azimuth, 0.0f) << "standing, the figure is broader in x";
}

TEST_F(FrameMotionsTest, WithoutMotionsTheRestPoseIsFramed) {
    gfx::Model* model = Load(false);
    ASSERT_NE(model, nullptr);
    const gfx::Framing framing = FrameMotions(*model);
    ASSERT_FALSE(framing.empty);
    EXPECT_FLOAT_EQ(framing.lo.y, 0.5f);
    EXPECT_FLOAT_EQ(framing.hi.z, 0.9f);
    EXPECT_EQ(framing.azimuth, 90.0f);
}

}  // namespace
}  // namespace kxtool
