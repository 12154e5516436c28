// Root motion: a walk whose root travels forward (and sways, bobs and turns) in the keys, played
// with the root's motion taken out. The reported displacements are checked against the travel
// worked out from the keys by hand: over whole cycles they add up to it, blended as the tracks'
// weights say, and they run on through the loop without a jump while the root stays in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/track_data.h"
#include "graphics/update_all.h"
#include "skeletal/bone_mask.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::Mat33;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kStep = 1.0f / 30.0f;

// A pelvis (0) pointing up, facing +z, as a character's root bone does, with a spine above it.
SkeletalMesh Body() {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("pelvis"), NamedBone("spine")};
    const V3 origins[] = {V3(0.2f, 0.95f, -0.1f), V3(0.2f, 1.1f, -0.1f)};
    for (size_t b = 0; b < 2; ++b) {
        Bone& bone = mesh.bones[b];
        bone.origin = origins[b];
        bone.target = bone.origin + V3(0, 0.3f, 0);
        bone.upPoint = bone.origin + V3(0, 0, 1);
        bone.toBoneSpace = Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
        bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
    }
    LinkBones(mesh.bones, {-1, 0});
    return mesh;
}

// How a walk moves its root at time t of a cycle of `length` seconds, in the model's axes: it
// travels `travel` along z per cycle, sways along x and bobs along y (both back where they
// started at the loop), and turns about y by `turn` radians per cycle.
struct Walk {
    float length;
    float travel;
    float turn = 0.0f;

    V3 Offset(float t) const {
        const float a = 2.0f * kPi * t / length;
        return V3(0.1f * std::sin(a), 0.03f * std::sin(2.0f * a), travel * t / length);
    }
    float Yaw(float t) const { return turn * t / length; }
};

// The walk's keys for the root: linear keys, which the engine interpolates as a straight line,
// so that at the keys' times the root is where Walk says. A bone-space value p moves the origin
// by p times the bone's turn out of its space, and a turn R in model axes is to^T R to in the
// bone's.
BoneTrack RootKeys(const Bone& root, const Walk& walk, int keys) {
    const Mat33 to(root.toBoneSpace);
    BoneTrack track = NamedTrack(root.name);
    std::vector<std::array<float, 2>> channels[CHANNEL_COUNT];
    for (int k = 0; k < keys; ++k) {
        const float t = walk.length * static_cast<float>(k) / static_cast<float>(keys - 1);
        const V3 p = walk.Offset(t) * to;
        Quat q(to.Transposed() * Mat33::RotationY(walk.Yaw(t)) * to);
        q.Normalize();
        const float values[CHANNEL_COUNT] = {p.x, p.y, p.z, 1, 1, 1, q.x, q.y, q.z, q.w};
        for (int c = 0; c < CHANNEL_COUNT; ++c) channels[c].push_back({t, values[c]});
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) track.channels[c] = Keys(channels[c], LINEAR);
    return track;
}

struct Scene {
    SkeletalMesh mesh = Body();
    SkeletalModel model;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    std::vector<uint32_t> ids;

    explicit Scene(const std::vector<Walk>& walks) {
        for (size_t i = 0; i < walks.size(); ++i) {
            auto motion = NamedMotion("walk" + std::to_string(i), walks[i].length, CYCLE);
            motion->boneTracks.push_back(RootKeys(mesh.bones[0], walks[i], 61));
            ids.push_back(motion->id);
            model.AddMotion(motion.get());
            motions.push_back(std::move(motion));
        }
        model.AddMesh(&mesh);
    }
    // Every walk as a cycle at full weight from the first update, the first as the idle track
    // too.
    std::unique_ptr<SkeletalModelState> State() {
        auto state = std::make_unique<SkeletalModelState>(&model);
        EXPECT_TRUE(state->SetIdleTrack(TrackData(ids[0], CYCLE)));
        for (uint32_t id : ids)
            EXPECT_TRUE(state->AddTrack(TrackData(id, CYCLE, 1, 1, 1e-4f, 0.2f, -1e-4f)));
        return state;
    }
};

V3 RootPlace(const SkeletalModelState& state) {
    const SkeletalMeshState& posed = *state.meshStates[0];
    return posed.mesh->bones[0].origin * posed.boneNodes[0].matrix;
}

TEST(RootMotion, OverWholeCyclesTheDisplacementsAddUpToTheBlendOfTheTravels) {
    struct Case {
        const char* what;
        std::vector<Walk> walks;
        float rootMask;  // the weight a mask gives the first walk at the root; 1 for no mask
        int steps;       // of kStep: whole cycles of the cycle clock
        V3 expected;
    } cases[] = {
        {"one walk, one cycle", {{1.0f, 1.5f}}, 1.0f, 30, V3(0, 0, 1.5f)},
        {"one walk, three cycles", {{1.0f, 1.5f}}, 1.0f, 90, V3(0, 0, 4.5f)},
        // In step on the cycle clock, both go through one cycle in the mean length, 1.5 s.
        {"two walks at full weight: their mean",
         {{1.0f, 1.5f}, {2.0f, 0.5f}},
         1.0f,
         45,
         V3(0, 0, 1.0f)},
        // Masked to half at the root, the rest pose (which does not move) takes the other half.
        {"one walk masked to half", {{1.0f, 1.5f}}, 0.5f, 30, V3(0, 0, 0.75f)},
    };
    for (const Case& c : cases) {
        Scene scene(c.walks);
        auto state = scene.State();
        if (c.rootMask != 1.0f) {
            BoneMask mask(scene.mesh);
            mask.Fill(c.rootMask);
            ASSERT_TRUE(state->SetTrackMask(scene.ids[0], mask));
        }
        state->SetRootMotion(true);
        V3 sum;
        for (int i = 0; i < c.steps; ++i) {
            state->Update(kStep);
            const RootDisplacement& d = state->GetRootDisplacement();
            EXPECT_EQ(d.translation.y, 0.0f) << c.what;
            EXPECT_EQ(d.turn, 0.0f) << c.what;
            sum = sum + d.translation;
        }
        EXPECT_NEAR(sum.x, c.expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(sum.z, c.expected.z, 1e-4f) << c.what;
    }
}

TEST(RootMotion, RunsThroughTheLoopWithoutAJumpWhileTheRootStaysInPlace) {
    const Walk walk{1.0f, 1.5f};
    Scene scene({walk});
    auto state = scene.State();
    state->SetRootMotion(true);
    const V3 origin = scene.mesh.bones[0].origin;
    float time = 0.0f;  // the walk's own time, kept apart from the state's
    for (int i = 0; i < 100; ++i) {
        state->Update(kStep);
        const float before = time;
        time = std::fmod(time + kStep, walk.length);
        // Forward by the same step every time, across the loop too; sideways by the sway.
        const V3 d = state->GetRootDisplacement().translation;
        EXPECT_NEAR(d.z, walk.travel * kStep / walk.length, 1e-4f) << "update " << i;
        const float unwrapped = time < before ? time + walk.length : time;
        EXPECT_NEAR(d.x, walk.Offset(unwrapped).x - walk.Offset(before).x, 2e-3f) << "update " << i;
        // The root over its bind-pose spot, its bob kept.
        const V3 at = RootPlace(*state);
        EXPECT_NEAR(at.x, origin.x, 1e-5f) << "update " << i;
        EXPECT_NEAR(at.z, origin.z, 1e-5f) << "update " << i;
        EXPECT_NEAR(at.y, origin.y + walk.Offset(time).y, 2e-3f) << "update " << i;
    }
}

TEST(RootMotion, TheTurnIsTakenOutWhenAskedAndReportedAsTheTracksTurn) {
    const Walk walk{1.0f, 1.5f, kPi / 2};  // a quarter turn to the left per cycle
    Scene scene({walk});
    for (const bool turn : {false, true}) {
        auto state = scene.State();
        state->SetRootMotion(true, turn);
        float turned = 0.0f;
        for (int i = 0; i < 30; ++i) {
            state->Update(kStep);
            turned += state->GetRootDisplacement().turn;
            const Mat44& m = state->meshStates[0]->boneNodes[0].matrix;
            const float facing = std::atan2(m(2, 0), m(2, 2));
            const float shown = std::fmod(static_cast<float>(i + 1) * kStep, walk.length);
            EXPECT_NEAR(facing, turn ? 0.0f : walk.Yaw(shown), 1e-3f) << turn << " update " << i;
            const V3 at = RootPlace(*state);
            EXPECT_NEAR(at.x, scene.mesh.bones[0].origin.x, 1e-5f);
            EXPECT_NEAR(at.z, scene.mesh.bones[0].origin.z, 1e-5f);
        }
        EXPECT_NEAR(turned, turn ? walk.turn : 0.0f, 1e-4f) << turn;
    }
}

TEST(RootMotion, TheBatchUpdateReportsAsEachStatesOwnUpdate) {
    Scene scene({{1.0f, 1.5f, 0.3f}});
    auto alone = scene.State();
    auto batched = scene.State();
    alone->SetRootMotion(true, true);
    batched->SetRootMotion(true, true);
    ModelState* batch[] = {batched.get()};
    const MeshState* shown[1] = {};
    for (int i = 0; i < 40; ++i) {
        alone->Update(kStep);
        ASSERT_TRUE(UpdateAll(batch, kStep, shown));
        EXPECT_EQ(batched->GetRootDisplacement().translation,
                  alone->GetRootDisplacement().translation);
        EXPECT_EQ(batched->GetRootDisplacement().turn, alone->GetRootDisplacement().turn);
        EXPECT_EQ(batched->meshStates[0]->boneNodes[0].matrix,
                  alone->meshStates[0]->boneNodes[0].matrix);
    }
}

TEST(RootMotion, OffReportsNothingAndLeavesThePoseAsItWas) {
    Scene scene({{1.0f, 1.5f}});
    auto plain = scene.State();
    auto toggled = scene.State();
    toggled->SetRootMotion(true);
    toggled->Update(kStep);
    toggled->SetRootMotion(false);
    plain->Update(kStep);
    for (int i = 0; i < 5; ++i) {
        plain->Update(kStep);
        toggled->Update(kStep);
        EXPECT_EQ(toggled->GetRootDisplacement().translation, V3());
        EXPECT_EQ(toggled->meshStates[0]->boneNodes[0].matrix,
                  plain->meshStates[0]->boneNodes[0].matrix);
    }
}

}  // namespace
