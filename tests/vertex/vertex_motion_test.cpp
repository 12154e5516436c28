/*
 * Checks the timing arithmetic of vertex motions without any file: length is the number of frame
 * indices divided by the rate, and changing one of length and rate updates the other. A
 * VertexMotionInstance takes its rate and length from the motion when constructed, then keeps its
 * own, and GetFrames turns a time into two frames and a blend fraction. The last test covers
 * motions that cannot be played.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/functions.h"
#include "vertex/vertex_motion.h"

namespace {

using kx::graphics::VertexMotion;
using kx::graphics::VertexMotionInstance;

// Assigning frameIndices directly does not update the length; the SetFps call after it does, so
// the order matters.
std::unique_ptr<VertexMotion> MotionOf(std::vector<uint32_t> indices, float fps) {
    auto motion = std::make_unique<VertexMotion>("walk");
    motion->frameIndices = std::move(indices);
    motion->SetFps(fps);
    return motion;
}

TEST(VertexMotion, StartsAsACycleAtFifteenFps) {
    VertexMotion motion("walk");
    EXPECT_EQ(motion.GetID(), kx::io::functions::ComputeID("walk"));
    EXPECT_EQ(motion.GetName(), "walk");
    EXPECT_EQ(motion.GetFps(), 15.0f);
    EXPECT_EQ(motion.GetMotionType(), kx::graphics::CYCLE);
    EXPECT_EQ(motion.GetModelType(), kx::graphics::VERTEX);
    EXPECT_EQ(motion.GetLength(), 0.0f);
}

TEST(VertexMotion, LengthAndFpsFollowEachOther) {
    const auto owned = MotionOf(std::vector<uint32_t>(30, 0), 15.0f);
    VertexMotion& motion = *owned;
    EXPECT_EQ(motion.GetLength(), 2.0f);
    motion.SetFps(30.0f);
    EXPECT_EQ(motion.GetLength(), 1.0f);
    // The 30 frames stay, so the rate gives way: 30 / 3 s = 10.
    motion.SetLength(3.0f);
    EXPECT_EQ(motion.GetFps(), 10.0f);
    motion.SetFps(15.0f);
    motion.length = 7.0f;  // stale: SetDefaultLengths measures again
    motion.SetDefaultLengths();
    EXPECT_EQ(motion.GetLength(), 2.0f);
    EXPECT_FLOAT_EQ(motion.GetAttackLength(), 0.3f);
    EXPECT_FLOAT_EQ(motion.GetDecayLength(), 0.3f);
}

TEST(VertexMotion, GetFramesPicksTwoFramesAndAFraction) {
    const auto owned = MotionOf({7, 8, 9, 10}, 4.0f);
    VertexMotion& motion = *owned;
    VertexMotionInstance instance(&motion);
    // Four frames at 4 per second last 1 s. Time 0.875 is position 3.5, so it blends frame 10
    // halfway into 7, wrapping to the start; 2.25 wraps to 0.25, position 1, and gives 8 and 9.
    // The results are values from the index list, not positions in it. The times are exact in
    // binary, so the fractions can be compared with EXPECT_EQ.
    struct Case {
        float time;
        int a, b;
        float f;
    } cases[] = {{0.5f, 9, 10, 0.0f},
                 {0.875f, 10, 7, 0.5f},
                 {0.0f, 7, 8, 0.0f},
                 {2.25f, 8, 9, 0.0f},
                 {1.125f, 7, 8, 0.5f}};
    for (const auto& c : cases) {
        int a = -1, b = -1;
        float f = -1;
        EXPECT_TRUE(instance.GetFrames(c.time, a, b, f));
        EXPECT_EQ(a, c.a) << c.time;
        EXPECT_EQ(b, c.b) << c.time;
        EXPECT_EQ(f, c.f) << c.time;
    }
}

TEST(VertexMotion, InstanceHasItsOwnRate) {
    const auto owned = MotionOf(std::vector<uint32_t>(15, 0), 15.0f);
    VertexMotion& motion = *owned;
    VertexMotionInstance fast(&motion), normal(&motion);
    fast.SetFps(30.0f);
    EXPECT_EQ(fast.GetLength(), 0.5f);
    EXPECT_EQ(normal.GetLength(), 1.0f);
    EXPECT_EQ(motion.GetLength(), 1.0f);
    motion.SetFps(5.0f);  // instances keep what they started with
    EXPECT_EQ(normal.GetLength(), 1.0f);
    EXPECT_EQ(normal.fps, 15.0f);
}

// No frames or no positive rate: the motion has length 0, cannot be played, and nothing
// divides or takes a modulo by zero on the way.
TEST(VertexMotion, UnplayableMotionsStayDefined) {
    // NaN needs its own case: it compares false with everything, so a test for fps <= 0 alone
    // would let it through.
    struct Case {
        std::vector<uint32_t> indices;
        float fps;
    } cases[] = {{{}, 15.0f}, {{1, 2}, 0.0f}, {{1, 2}, -3.0f}, {{1, 2}, NAN}, {{}, 0.0f}};
    for (const auto& c : cases) {
        const auto owned = MotionOf(c.indices, c.fps);
        VertexMotion& motion = *owned;
        EXPECT_EQ(motion.ComputeLength(), 0.0f);
        motion.SetDefaultLengths();
        EXPECT_EQ(motion.GetAttackLength(), 0.0f);
        motion.SetLength(0.0f);
        EXPECT_EQ(motion.GetFps(), 0.0f);
        VertexMotionInstance instance(&motion);
        // SetLength(0) has left the motion at rate 0, so the instance is given the case's own rate
        // again.
        instance.SetFps(c.fps);
        EXPECT_EQ(instance.GetLength(), 0.0f);
        int a = -1, b = -1;
        float f = -1;
        EXPECT_FALSE(instance.GetFrames(0.5f, a, b, f));
        // The outputs started at -1, so the zeros show that GetFrames writes them even when it
        // returns false.
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(f, 0.0f);
    }
    const auto owned = MotionOf({3, 4}, 2.0f);
    VertexMotion& motion = *owned;
    VertexMotionInstance instance(&motion);
    int a = -1, b = -1;
    float f = -1;
    EXPECT_TRUE(instance.GetFrames(NAN, a, b, f));  // a time that is not finite shows the start
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(f, 0.0f);
}

}  // namespace
