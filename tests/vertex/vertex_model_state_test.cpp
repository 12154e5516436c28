/*
 * Plays tracks on a small model built in memory and compares the blended vertices with values
 * worked out by hand. Tracks enter through AddTrack and SetIdleTrack; Update advances them, blends
 * overlays first, then cycles, then the idle track while weight is left, and exchanges the scratch
 * buffers with those of the mesh state. The model's coordinates encode frame numbers, so one
 * number tells which frames took part. A state refers to its model by pointer, so the model has to
 * outlive it. The last test calls BlendFrames directly and checks its bits against plain
 * arithmetic on extreme floats.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "foundation/functions.h"
#include "hostile_floats.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
using kx::io::functions::ComputeID;

constexpr int kVertices = 3;

// Frame k puts vertex i at (k, 10k + i, 0) with normal (0, k, 1), so x shows which frames were
// blended and by how much.
std::unique_ptr<VertexModel> MakeModel() {
    auto model = std::make_unique<VertexModel>();
    model->vertexCount = kVertices;
    for (int k = 0; k < 10; ++k) {
        ModelFrame frame;
        for (int i = 0; i < kVertices; ++i) {
            const float x = static_cast<float>(k);
            // Frame 4, for example, puts vertex 2 at (4, 42, 0) with normal (0, 4, 1).
            frame.vertices.push_back({{x, 10 * x + i, 0}, {0, x, 1}});
        }
        model->frames.push_back(frame);
    }
    // The tests also reach these motions by position, such as 1 for walk and 2 for wave, so their
    // order matters. Empty has no frames, and broken names frames beyond the ten of the model;
    // neither can be shown.
    struct {
        const char* name;
        MotionEnum type;
        std::vector<uint32_t> frames;
        float fps;
    } motions[] = {{"idle", CYCLE, {0, 1}, 2},      {"walk", CYCLE, {2, 3}, 2},
                   {"wave", OVERLAY, {4, 5, 6}, 3}, {"nod", OVERLAY, {7}, 1},
                   {"empty", CYCLE, {}, 15},        {"broken", CYCLE, {99, 98}, 2}};
    for (const auto& m : motions) {
        auto* motion = new VertexMotion(m.name);
        motion->motionType = m.type;
        motion->frameIndices = m.frames;
        motion->SetFps(m.fps);
        model->AddMotion(motion);
    }
    return model;
}

// A track of full weight at normal speed without decay. The weight climbs linearly over attack
// seconds: with an attack of 0.5 it is 0.5 after 0.25 s. The motion is found by the hash of its
// name, so the name must be one from MakeModel.
TrackData Play(const char* motion, MotionEnum type, float attack = 0, float delay = 0) {
    return TrackData(ComputeID(motion), type, 1, 1, attack, 0, delay);
}

class VertexState : public testing::Test {
  protected:
    // Declared before state, which takes its pointer: members are built in this order and
    // destroyed in reverse, so the model outlives the state.
    std::unique_ptr<VertexModel> model = MakeModel();
    VertexModelState state{model.get(), 15.0f};

    // The reference is to the state's one mesh object, so the next update changes what an earlier
    // result shows.
    const VertexMeshState& Update(float dtime) {
        const MeshState* mesh = state.Update(dtime);
        EXPECT_EQ(mesh, state.meshState.get());
        return *state.meshState;
    }
};

// Every component is linear in the frame number, so a blend that shows x = 4.75 must put vertex 2
// at y = 49.5. The normals are expected as plain blends, not scaled back to unit length. Exact
// comparison works because the expected values are binary fractions.
void ExpectX(const VertexMeshState& mesh, float x) {
    for (int i = 0; i < kVertices; ++i) {
        EXPECT_EQ(mesh.positions[i].x, x) << "vertex " << i;
        EXPECT_EQ(mesh.positions[i].y, 10 * x + i) << "vertex " << i;
        EXPECT_EQ(mesh.normals[i].y, x) << "vertex " << i;
        EXPECT_EQ(mesh.normals[i].z, 1.0f) << "vertex " << i;
    }
}

TEST_F(VertexState, StartsWithOneInstancePerMotionAndEmptyMeshes) {
    EXPECT_EQ(state.GetModelType(), VERTEX);
    EXPECT_EQ(state.GetFps(), 15.0f);
    ASSERT_EQ(state.motionInstances.size(), model->motions.size());
    EXPECT_EQ(state.motionInstances[2]->GetID(), ComputeID("wave"));
    EXPECT_EQ(state.motionInstances[2]->GetLength(), 1.0f);  // its own fps, not the state's
    ASSERT_EQ(state.meshState->positions.size(), 3u);
    EXPECT_EQ(state.meshState->positions[2].y, 0.0f);
    // Addresses are compared: the mesh state refers to the model's commands and texture and holds
    // no copies.
    EXPECT_EQ(&state.meshState->GetCommands(), &model->commands);
    EXPECT_EQ(&state.meshState->GetTexture(), &model->texture);
}

TEST_F(VertexState, IdleAloneShowsItsInterpolatedFrame) {
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    ExpectX(Update(0.25f), 0.5f);  // halfway from frame 0 to frame 1
}

TEST_F(VertexState, FullOverlayHidesCyclesAndIdle) {
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    ASSERT_TRUE(state.AddTrack(Play("walk", CYCLE)));
    ASSERT_TRUE(state.AddTrack(Play("wave", OVERLAY)));
    // Wave at 3 frames per second is at 0.75 after 0.25 s, between frames 4 and 5. Its weight is
    // already 1, so walk (2.5) and idle (0.5) get no share.
    ExpectX(Update(0.25f), 4.75f);
}

TEST_F(VertexState, TwoHalfOverlaysGiveTheirMean) {
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    ASSERT_TRUE(state.AddTrack(Play("walk", CYCLE)));
    // Both overlays are halfway through their attack at the update, so their weights of 0.5 add up
    // to 1 and leave nothing for walk or idle. Nod has a single frame and shows 7 at any time.
    ASSERT_TRUE(state.AddTrack(Play("wave", OVERLAY, 0.5f)));
    ASSERT_TRUE(state.AddTrack(Play("nod", OVERLAY, 0.5f)));
    ExpectX(Update(0.25f), 5.875f);  // (4.75 + 7) / 2
}

TEST_F(VertexState, CyclesJoinWhileOverlaysLeaveWeight) {
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    ASSERT_TRUE(state.AddTrack(Play("wave", OVERLAY, 1.0f)));  // weight 0.25 after 0.25 s
    ASSERT_TRUE(state.AddTrack(Play("walk", CYCLE)));
    const auto& mesh = Update(0.25f);
    // Running mean: the overlay's 4.75, then the cycle's 2.5 at weight 1 of 1.25; no idle.
    const float k = 1.0f / 1.25f;
    // Written in the same form as the blend's own running mean, so that rounding agrees and the
    // comparison can be exact. The result is about 2.95.
    EXPECT_EQ(mesh.positions[0].x, 4.75f + k * (2.5f - 4.75f));
    EXPECT_EQ(mesh.positions[1].y, 48.5f + k * (26.0f - 48.5f));
    EXPECT_EQ(state.totalWeight, 1.25f);
}

TEST_F(VertexState, WeightlessFirstContributionIsReplaced) {
    ASSERT_TRUE(state.AddTrack(Play("wave", OVERLAY, 0, 1.0f)));  // still in its delay
    ExpectX(Update(0.25f), 4.75f);  // the only contribution: written though its weight is 0
    // The overlay's clock runs during its delay, so it stands at frame 5.5 by the second update,
    // still at weight 0. With a total of 0 so far, the idle track counts as the first contribution
    // and overwrites it.
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    ExpectX(Update(0.25f), 0.5f);  // the new idle track replaces the overlay's 5.5 whole
}

TEST_F(VertexState, OverlaysHoldTheirLastFrameWhileCyclesWrap) {
    ASSERT_TRUE(state.AddTrack(Play("wave", OVERLAY)));
    ExpectX(Update(0.8f), 6.0f);  // p = 2.4: frame 6 held instead of blending towards 4

    // A second state on the same model, free of the overlay, which would otherwise hide the cycle.
    VertexModelState cycling(model.get(), 15.0f);
    ASSERT_TRUE(cycling.SetIdleTrack(Play("walk", CYCLE)));
    cycling.Update(0.75f);  // p = 1.5: from frame 3 halfway back to frame 2
    EXPECT_EQ(cycling.meshState->positions[0].x, 2.5f);
}

TEST_F(VertexState, BuffersAreExchangedNotCopied) {
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    std::set<const kx::math::V3*> seen;
    // Taken before the first update, so the test can tell that this buffer stays in use rather
    // than being replaced by a new one.
    const kx::math::V3* scratch = state.BlendedPositions().data();
    for (int i = 0; i < 4; ++i) {
        const auto& mesh = Update(0.1f);
        EXPECT_EQ(state.BlendedPositions().size(), 3u);
        seen.insert(mesh.positions.data());
        seen.insert(state.BlendedPositions().data());
    }
    // Four updates record eight addresses, but there may be just two different ones: the mesh's
    // buffer and the scratch buffer, trading places.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.count(scratch));
}

// The scratch buffers are the state's own members: vertexCount zeros at first, then, after
// each update that blends, the output before last.
TEST_F(VertexState, ScratchBuffersHoldTheOutputBeforeLast) {
    const std::vector<kx::math::V3> zeros(3, kx::math::V3(0, 0, 0));
    EXPECT_EQ(state.positions, zeros);
    EXPECT_EQ(state.normals, zeros);
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    const VertexMeshState& first = Update(0.1f);
    // Copies, because first refers to the live mesh, which the second update changes.
    const std::vector<kx::math::V3> positions = first.positions, normals = first.normals;
    EXPECT_NE(positions, zeros);
    // The first exchange brought the mesh's initial zeros into the scratch buffers; the second one
    // below brings the first output there.
    EXPECT_EQ(state.positions, zeros);
    EXPECT_EQ(state.normals, zeros);
    Update(0.1f);
    EXPECT_EQ(state.positions, positions);
    EXPECT_EQ(state.normals, normals);
}

TEST_F(VertexState, SetFpsChangesThisStateOnly) {
    VertexModelState other(model.get(), 15.0f);
    state.SetFps(30.0f);
    EXPECT_EQ(state.GetFps(), 30.0f);
    // Walk has two frames, so it lasts 2/30 s at the new rate, while the other state and the model
    // keep 2 frames at 2 per second, or 1 s.
    EXPECT_EQ(state.motionInstances[1]->GetLength(), 2.0f / 30.0f);
    EXPECT_EQ(other.motionInstances[1]->GetLength(), 1.0f);
    EXPECT_EQ(model->motions[1]->GetLength(), 1.0f);
    state.SetFps(0.0f);  // no division by zero: nothing can play
    EXPECT_EQ(state.motionInstances[1]->GetLength(), 0.0f);
    ASSERT_TRUE(state.SetIdleTrack(Play("idle", CYCLE)));
    // Nothing is asserted about the vertices; the update just has to complete with motions of
    // length 0.
    Update(0.25f);
}

TEST_F(VertexState, UpdateWithoutIdleOrPlayableMotionsKeepsTheLastResult) {
    for (const auto& p : Update(0.25f).positions) EXPECT_EQ(p.y, 0.0f);  // as constructed
    ASSERT_TRUE(state.AddTrack(Play("walk", CYCLE, 1.0f)));
    ExpectX(Update(0.25f), 2.5f);  // weight 0.25 and no idle: the cycle alone
    // With no track left nothing is blended, so no buffers are exchanged and the last output stays
    // on show. The two idle tracks below end the same way, as neither yields a frame to blend.
    state.RemoveAllTracks();
    ExpectX(Update(0.25f), 2.5f);
    ASSERT_TRUE(state.SetIdleTrack(Play("empty", CYCLE)));  // no frames
    ExpectX(Update(0.25f), 2.5f);
    ASSERT_TRUE(state.SetIdleTrack(Play("broken", CYCLE)));  // frames the model lacks
    ExpectX(Update(0.25f), 2.5f);
    // The model's frames are 0 to 9, so -1 and 10 lie just outside at either end, once as the
    // first frame and once as the second.
    EXPECT_FALSE(state.BlendFrames(-1, 0, 0.0f, 1.0f));
    EXPECT_FALSE(state.BlendFrames(0, 10, 0.0f, 1.0f));
}

TEST(VertexBlend, MatchesThePlainArithmeticBitForBit) {
    // A fixed seed gives the same inputs on each run, so a mismatch can be reproduced.
    std::mt19937 random(12345);
    // Counts below, at and just above multiples of 4 and 8, so that code handling several vertices
    // at a time also meets its leftovers.
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 31, 64, 101}) {
        VertexModel model;
        model.vertexCount = count;
        for (int k = 0; k < 4; ++k) {
            ModelFrame frame;
            for (int i = 0; i < count; ++i) {
                float c[6];
                for (float& x : c) x = HostileFloat(random);
                frame.vertices.push_back({{c[0], c[1], c[2]}, {c[3], c[4], c[5]}});
            }
            model.frames.push_back(frame);
        }
        VertexModelState state(&model, 15.0f);
        // The steps include a frame blended with itself, a denormal fraction, a fraction of 0 and
        // a negative weight. The running total goes 0.7, 0.9, 1.35, 1.351, 3.851, 3.351 and
        // doesn't return to 0, so the first step alone takes the replacing path.
        const struct {
            int a, b;
            float f, w;
        } steps[] = {{0, 1, 0.3f, 0.7f},    {2, 3, 0.6f, 0.2f},      {3, 1, 0.9f, 0.45f},
                     {1, 1, 1e-42f, 1e-3f}, {0, 2, 0.999999f, 2.5f}, {3, 0, 0.0f, -0.5f}};
        // Six floats per vertex, position then normal, in the same order as got below.
        std::vector<float> expected(6 * count);
        float total = 0.0f;
        for (const auto& s : steps) {
            ASSERT_TRUE(state.BlendFrames(s.a, s.b, s.f, s.w));
            const bool first = total == 0.0f;
            total = first ? s.w : total + s.w;
            const float k = s.w / total;
            for (int i = 0; i < count; ++i) {
                const float* a = &model.frames[s.a].vertices[i].position.x;
                const float* b = &model.frames[s.b].vertices[i].position.x;
                for (int c = 0; c < 6; ++c) {
                    const float l = a[c] + s.f * (b[c] - a[c]);
                    float& mean = expected[6 * i + c];
                    // The first contribution is copied, not averaged in: starting from 0, the mean
                    // formula would turn a -0.0 into +0.0 and the bits would differ.
                    mean = first ? l : mean + k * (l - mean);
                }
            }
            ASSERT_TRUE(SameBits(state.totalWeight, total));
            // Read back after each step without an Update, so the sums go on building up in the
            // same buffers and a mismatch shows at the step that caused it.
            const auto positions = state.BlendedPositions();
            const auto normals = state.BlendedNormals();
            for (int i = 0; i < count; ++i) {
                const float got[6] = {positions[i].x, positions[i].y, positions[i].z,
                                      normals[i].x,   normals[i].y,   normals[i].z};
                for (int c = 0; c < 6; ++c) {
                    ASSERT_TRUE(SameBits(got[c], expected[6 * i + c]))
                        << count << " vertices, vertex " << i << " component " << c << ": "
                        << got[c] << " instead of " << expected[6 * i + c];
                }
            }
        }
    }
}

}  // namespace
