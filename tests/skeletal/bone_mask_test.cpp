// Bone masks: a track's weight scaled bone by bone. Checked against states without the masked
// track (what a masked-out bone must show), against the same state unmasked (a mask of ones, and
// the bones a mask lets in fully), and against the blend worked out by hand for a bone that a
// mask lets in by half.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/track_data.h"
#include "skeletal/bone_mask.h"
#include "skeletal/bone_math.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

// hips (0) with spine (1) above it, arm (2) on the spine, and leg (3) below the hips; head (4)
// on the spine after the arm. Bone spaces are turned and moved, as a real rig's are.
SkeletalMesh Body() {
    SkeletalMesh mesh;
    const char* names[] = {"hips", "spine", "arm", "leg", "head"};
    for (int b = 0; b < 5; ++b) {
        Bone bone = NamedBone(names[b]);
        bone.origin = V3(0.1f * b, 1.0f + 0.2f * b, -0.05f * b);
        bone.target = bone.origin + V3(0.3f, 0.8f, 0.1f * b);
        bone.upPoint = bone.origin + V3(0, 0.2f, 1);
        bone.toBoneSpace = Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
        bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
        mesh.bones.push_back(bone);
    }
    LinkBones(mesh.bones, {-1, 0, 1, 0, 1});
    return mesh;
}

// Every channel keyed, differently per bone and motion.
BoneTrack Moving(const std::string& bone, float length, float seed) {
    return KeyedTrack(bone, length, 5, [seed](int key, int channel) {
        const float v = std::sin(seed + 0.7f * key + 1.3f * channel);
        if (channel < SCALE_X)
            return 0.5f * v;
        if (channel < ROTATION_X)
            return 1.0f + 0.2f * v;
        return channel == ROTATION_W ? 1.0f : 0.4f * v;
    });
}

BoneTrack Held(const std::string& bone, const V3& position, const Quat& rotation) {
    BoneTrack track = NamedTrack(bone);
    for (int c = 0; c < 3; ++c) {
        track.channels[POSITION_X + c] = Keys({{0, (&position.x)[c]}}, LINEAR);
        track.channels[SCALE_X + c] = Keys({{0, 1}}, LINEAR);
    }
    const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    for (int c = 0; c < 4; ++c) track.channels[ROTATION_X + c] = Keys({{0, q[c]}}, LINEAR);
    return track;
}

// The body with a walk (a cycle moving every bone but the head, which only the wave moves) and
// a wave (an overlay moving every bone), and any number of states of it.
struct Scene {
    SkeletalMesh mesh = Body();
    SkeletalModel model;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    uint32_t walk = 0, wave = 0;

    Scene() {
        std::vector<BoneTrack> walking, waving;
        for (const Bone& bone : mesh.bones) {
            if (bone.name != "head")
                walking.push_back(
                    Moving(bone.name, 1.0f, 0.3f * static_cast<float>(bone.boneID % 7)));
            waving.push_back(Moving(bone.name, 2.0f, 5.0f + static_cast<float>(bone.boneID % 5)));
        }
        walk = Add("walk", 1.0f, CYCLE, std::move(walking));
        wave = Add("wave", 2.0f, OVERLAY, std::move(waving));
        model.AddMesh(&mesh);
    }
    uint32_t Add(const std::string& name, float length, MotionEnum type,
                 std::vector<BoneTrack> tracks) {
        auto motion = NamedMotion(name, length, type);
        motion->boneTracks = std::move(tracks);
        model.AddMotion(motion.get());
        motions.push_back(std::move(motion));
        return motions.back()->id;
    }
    // A state with the idle walk, playing the walk and (when asked) the wave, both fading in.
    std::unique_ptr<SkeletalModelState> State(bool waving) {
        auto state = std::make_unique<SkeletalModelState>(&model);
        EXPECT_TRUE(state->SetIdleTrack(TrackData(walk, CYCLE)));
        EXPECT_TRUE(state->AddTrack(TrackData(walk, CYCLE, 1, 1, 0.4f, 0.3f)));
        if (waving) {
            EXPECT_TRUE(state->AddTrack(TrackData(wave, OVERLAY, 1, 1, 0.5f, 0.3f)));
        }
        return state;
    }
};

std::vector<Mat44> Nodes(SkeletalModelState& state, float dtime) {
    const auto* out = static_cast<const SkeletalMeshState*>(state.Update(dtime));
    std::vector<Mat44> nodes;
    for (const BoneNode& node : out->boneNodes) nodes.push_back(node.matrix);
    return nodes;
}

TEST(BoneMask, IsBuiltFromASubtreeOrAListOfNames) {
    const SkeletalMesh mesh = Body();
    struct Case {
        const char* what;
        bool (*build)(BoneMask& mask);
        bool built;
        std::vector<float> weights;  // hips, spine, arm, leg, head
    } cases[] = {
        {"the spine and what hangs from it, not its sibling",
         [](BoneMask& m) { return m.SetSubtree("spine"); },
         true,
         {0, 1, 1, 0, 1}},
        {"a leaf alone",
         [](BoneMask& m) { return m.SetSubtree("arm", 0.25f); },
         true,
         {0, 0, 0.25f, 0, 0}},
        {"the whole tree from the root",
         [](BoneMask& m) { return m.SetSubtree("hips"); },
         true,
         {1, 1, 1, 1, 1}},
        {"a list",
         [](BoneMask& m) {
             return m.SetBones({"leg", "arm"}, 0.5f);
         },
         true,
         {0, 0, 0.5f, 0.5f, 0}},
        {"weights clamped to [0, 1]",
         [](BoneMask& m) { return m.SetBones({"leg"}, 3.0f) && m.SetBones({"arm"}, -1.0f); },
         true,
         {0, 0, 0, 1, 0}},
        {"an unknown name changes nothing",
         [](BoneMask& m) { return m.SetSubtree("tail"); },
         false,
         {0, 0, 0, 0, 0}},
        {"a list with an unknown name changes nothing",
         [](BoneMask& m) {
             return m.SetBones({"leg", "tail"});
         },
         false,
         {0, 0, 0, 0, 0}},
        {"a subtree taken out of a full mask",
         [](BoneMask& m) {
             m.Fill(1);
             return m.SetSubtree("spine", 0);
         },
         true,
         {1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        BoneMask mask(mesh);
        EXPECT_EQ(c.build(mask), c.built) << c.what;
        for (int32_t b = 0; b < mask.NumBones(); ++b)
            EXPECT_EQ(mask.Weight(b), c.weights[static_cast<size_t>(b)]) << c.what << " bone " << b;
    }
}

TEST(BoneMask, IsRefusedForAnotherMeshAndForNoTrack) {
    Scene scene;
    const SkeletalMesh other = Body();
    auto state = scene.State(true);
    EXPECT_FALSE(state->SetTrackMask(scene.wave, BoneMask(other)));
    EXPECT_FALSE(state->SetTrackMask(0, BoneMask(scene.mesh)));
    EXPECT_EQ(state->GetTrackMask(scene.wave), nullptr);
    EXPECT_TRUE(state->SetTrackMask(scene.wave, BoneMask(scene.mesh)));
    EXPECT_NE(state->GetTrackMask(scene.wave), nullptr);
    EXPECT_TRUE(state->ClearTrackMask(scene.wave));
    EXPECT_FALSE(state->ClearTrackMask(scene.wave));
}

// Through the fade-in, the sustain, the overlay's end and the cycle's loop.
constexpr float kSteps[] = {0.13f, 0.2f, 0.31f, 0.4f, 0.55f, 0.05f, 0.7f, 0.9f};

TEST(BoneMask, OfOnesOnEveryTrackGivesTheUnmaskedBits) {
    Scene scene;
    auto plain = scene.State(true);
    auto masked = scene.State(true);
    BoneMask ones(scene.mesh);
    ones.Fill(1);
    ASSERT_TRUE(masked->SetTrackMask(scene.wave, ones));
    ASSERT_TRUE(masked->SetTrackMask(scene.walk, ones));
    for (float dt : kSteps) {
        const std::vector<Mat44> expected = Nodes(*plain, dt);
        EXPECT_EQ(Nodes(*masked, dt), expected) << "after " << dt;
    }
}

TEST(BoneMask, MaskedOutBonesShowTheOtherTracksAndMaskedInBonesTheWholeBlend) {
    Scene scene;
    auto walking = scene.State(false);  // the wave never plays
    auto both = scene.State(true);      // the wave everywhere
    auto upper = scene.State(true);     // the wave on the upper body
    BoneMask mask(scene.mesh);
    ASSERT_TRUE(mask.SetSubtree("spine"));
    ASSERT_TRUE(mask.SetBones({"head"}, 0.0f));  // the head then rests, as without the wave
    ASSERT_TRUE(upper->SetTrackMask(scene.wave, mask));
    for (float dt : kSteps) {
        const std::vector<Mat44> without = Nodes(*walking, dt);
        const std::vector<Mat44> with = Nodes(*both, dt);
        const std::vector<Mat44> got = Nodes(*upper, dt);
        for (size_t b = 0; b < got.size(); ++b) {
            const bool in = mask.Weight(static_cast<int32_t>(b)) == 1.0f;
            EXPECT_EQ(got[b], in ? with[b] : without[b]) << "bone " << b << " after " << dt;
        }
    }
    // Taken off, the wave plays everywhere again.
    ASSERT_TRUE(upper->ClearTrackMask(scene.wave));
    EXPECT_EQ(Nodes(*upper, 0.1f), Nodes(*both, 0.1f));
}

TEST(BoneMask, HalfWeightBlendsAsTheTracksWeightsSay) {
    // Held poses, so the blend can be worked out by hand: the overlay at full weight, masked to
    // a half on the leg, meets the cycle at full weight; the leg shows a third of the overlay and
    // two thirds of the cycle, the masked-out spine the cycle alone, the hips the overlay alone.
    Scene scene;
    const Quat turnA(V3(0, 0, 1), 50.0f), turnB(V3(1, 0, 0), -30.0f);
    const V3 placeA(0.3f, -0.2f, 0.1f), placeB(-0.4f, 0.5f, 0.2f);
    std::vector<BoneTrack> held, stance;
    for (const Bone& bone : scene.mesh.bones) {
        held.push_back(Held(bone.name, placeA, turnA));
        stance.push_back(Held(bone.name, placeB, turnB));
    }
    const uint32_t pose = scene.Add("pose", 2.0f, OVERLAY, std::move(held));
    const uint32_t stand = scene.Add("stand", 1.0f, CYCLE, std::move(stance));
    SkeletalModelState state(&scene.model);
    ASSERT_TRUE(state.SetIdleTrack(TrackData(stand, CYCLE)));
    ASSERT_TRUE(state.AddTrack(TrackData(stand, CYCLE, 1, 1, 1e-3f, 0.3f)));
    ASSERT_TRUE(state.AddTrack(TrackData(pose, OVERLAY, 1, 1, 1e-3f, 0.3f)));
    BoneMask mask(scene.mesh);
    mask.Fill(1);
    ASSERT_TRUE(mask.SetBones({"leg"}, 0.5f));
    ASSERT_TRUE(mask.SetSubtree("spine", 0.0f));
    ASSERT_TRUE(state.SetTrackMask(pose, mask));
    const std::vector<Mat44> nodes = Nodes(state, 0.5f);

    auto matrix = [&](int32_t b, const V3& position, const Quat& rotation) {
        const Bone& bone = scene.mesh.bones[static_cast<size_t>(b)];
        return PoseBoneMatrix(V3(1, 1, 1), rotation, position, bone.toBoneSpace,
                              bone.fromBoneSpace);
    };
    const float d = 1.0f / 1.5f;
    const Mat44 expected[] = {
        matrix(0, placeA, turnA),
        matrix(1, placeB, turnB),
        matrix(2, placeB, turnB),
        matrix(3, placeA + (placeB - placeA) * d, kx::math::Slerp(turnA, turnB, d)),
        matrix(4, placeB, turnB),
    };
    for (size_t b = 0; b < nodes.size(); ++b) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(nodes[b](r, c), expected[b](r, c), 1e-5f) << "bone " << b;
        }
    }
}

}  // namespace
