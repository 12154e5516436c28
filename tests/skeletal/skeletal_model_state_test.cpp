#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/track_data.h"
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

constexpr float kQuarterTurn = 90.0f;  // degrees, as the Quat constructor takes them

std::vector<MotionKey> Constant(float v) {
    return Keys({{0, v}}, LINEAR);
}

// A bone track held at one pose: position x, scale x and a turn about z.
BoneTrack Held(const std::string& bone, float x, float scaleX = 1, float degrees = 0) {
    BoneTrack track = NamedTrack(bone);
    track.channels[POSITION_X] = Constant(x);
    track.channels[SCALE_X] = Constant(scaleX);
    const Quat q(V3(0, 0, 1), degrees);
    track.channels[ROTATION_X + 2] = Constant(q.z);
    track.channels[ROTATION_W] = Constant(q.w);
    return track;
}

// root (0) with the child arm (1); loose (2) is reachable from no bone. Bone spaces are the
// identity, so a node matrix is the pose matrix itself. Vertex i belongs to bone i.
SkeletalMesh RigMesh() {
    SkeletalMesh mesh;
    mesh.positions = {V3(1, 0, 0), V3(2, 0, 0), V3(3, 0, 0)};
    mesh.normals = {V3(0, 1, 0), V3(0, 1, 0), V3(0, 1, 0)};
    mesh.vertexNormalLists = {{0}, {1}, {2}};
    mesh.bones = {NamedBone("root", {0}), NamedBone("arm", {1}), NamedBone("loose", {2})};
    LinkBones(mesh.bones, {-1, 0, -1});
    return mesh;
}

// A model of the rig with motions made on the spot, and its state once the first update asks.
struct Rig {
    SkeletalMesh mesh = RigMesh();
    SkeletalModel model;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    std::unique_ptr<SkeletalModelState> state;

    uint32_t Motion(const std::string& name, float length, MotionEnum type,
                    std::vector<BoneTrack> tracks) {
        auto motion = NamedMotion(name, length, type);
        motion->boneTracks = std::move(tracks);
        model.AddMotion(motion.get());
        motions.push_back(std::move(motion));
        return motions.back()->id;
    }
    // The state exists from the first call on; every motion must be made before it.
    SkeletalModelState& State() {
        if (!state) {
            model.AddMesh(&mesh);
            state = std::make_unique<SkeletalModelState>(&model);
        }
        return *state;
    }
    // Plays a motion with the given attack once the state exists, so that `attack * w` seconds
    // after the first update starts its weight is w.
    void Play(uint32_t id, float attack) {
        pending.push_back(TrackData(id, DEFAULT, 1, 1, attack, 1));
    }
    const SkeletalMeshState& Update(float dtime) {
        for (const TrackData& track : pending) EXPECT_TRUE(State().AddTrack(track));
        pending.clear();
        const MeshState* out = State().Update(dtime);
        EXPECT_NE(out, nullptr);
        return *static_cast<const SkeletalMeshState*>(out);
    }

  private:
    std::vector<TrackData> pending;
};

class PosedRig : public testing::Test, public Rig {};

void ExpectMatrixNear(const Mat44& actual, const Mat44& expected) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual(r, c), expected(r, c), 2e-6f) << "element " << r << c;
        }
    }
}

// Scale along x, then the turn about z, then the move along x.
Mat44 Pose(float x, float scaleX, float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    Mat44 m = Mat44::RotationZ(a);
    m.row[0] = m.row[0] * scaleX;
    m.row[0].w = 0;
    m.SetTranslation(V3(x, 0, 0));
    return m;
}

TEST_F(PosedRig, WithoutTracksEveryBoneRestsAndTheMeshKeepsItsBindPose) {
    Motion("walk", 1, CYCLE, {Held("root", 5)});
    const SkeletalMeshState& out = Update(0.1f);
    EXPECT_EQ(out.GetModelType(), SKELETAL);
    EXPECT_EQ(out.mesh, &mesh);
    for (const BoneNode& node : out.boneNodes) EXPECT_EQ(node.matrix, kx::math::Mat44Identity);
    EXPECT_EQ(out.positions, mesh.positions);
    EXPECT_EQ(out.normals, mesh.normals);
}

struct WeightCase {
    const char* name;
    void (*play)(Rig& rig);
    float dtime;
    Mat44 root;  // the node matrix of bone 0 after one update
};

TEST_F(PosedRig, BlendsOverlaysThenCyclesThenTheRestPose) {
    const WeightCase cases[] = {
        {"overlay 0.5 over cycle 1: a third and two thirds",
         [](Rig& rig) {
             rig.Play(rig.Motion("wave", 10, OVERLAY, {Held("root", 3)}), 1.0f);
             rig.Play(rig.Motion("walk", 1, CYCLE, {Held("root", 6)}), 0.0f);
         },
         0.5f, Pose(5, 1, 0)},
        {"one cycle at 0.25, three quarters towards the rest pose",
         [](Rig& rig) {
             rig.Play(rig.Motion("walk", 1, CYCLE, {Held("root", 4, 3, kQuarterTurn)}), 1.0f);
         },
         0.25f, Pose(1, 1.5f, 22.5f)},
        {"two cycles at 0.5: their mean, nothing from the rest pose",
         [](Rig& rig) {
             rig.Play(rig.Motion("walk", 1, CYCLE, {Held("root", 2, 1, kQuarterTurn)}), 1.0f);
             rig.Play(rig.Motion("run", 1, CYCLE, {Held("root", 4, 3, kQuarterTurn)}), 1.0f);
         },
         0.5f, Pose(3, 2, 90)},
        {"a track for a bone the mesh lacks changes nothing",
         [](Rig& rig) {
             rig.Play(rig.Motion("walk", 1, CYCLE, {Held("ghost", 4, 3, kQuarterTurn)}), 0.0f);
         },
         0.5f, Mat44()},
    };
    for (const WeightCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.play(rig);
        ExpectMatrixNear(rig.Update(c.dtime).boneNodes[0].matrix, c.root);
    }
}

TEST_F(PosedRig, CyclesOfDifferentLengthsAreSampledInStep) {
    BoneTrack shortX = NamedTrack("root"), longY = NamedTrack("root");
    shortX.channels[POSITION_X] = Keys({{0, 0}, {1, 1}}, LINEAR);
    longY.channels[POSITION_X + 1] = Keys({{0, 0}, {3, 3}}, LINEAR);
    Play(Motion("short", 1, CYCLE, {shortX}), 1.0f);
    Play(Motion("long", 3, CYCLE, {longY}), 1.0f);
    // Both at weight 0.5: the cycle length is 2 and the clock 0.5, so both motions show a
    // quarter of their length: x = 0.25 and y = 0.75, each at half weight.
    const SkeletalMeshState& out = Update(0.5f);
    EXPECT_EQ(State().cycleLength, 2.0f);
    EXPECT_EQ(State().cycleClock, 0.5f);
    EXPECT_EQ(out.boneNodes[0].matrix.GetTranslation(), V3(0.125f, 0.375f, 0));
}

TEST_F(PosedRig, AnOverlayAtFullWeightSaturatesItsBone) {
    Play(Motion("wave", 10, OVERLAY, {Held("root", 3, 2, kQuarterTurn)}), 0.0f);
    BoneTrack moving = NamedTrack("root");
    moving.channels[POSITION_X] = Keys({{0, 0}, {10, 10}}, LINEAR);
    Play(Motion("walk", 10, CYCLE, {moving, Held("arm", 7)}), 0.0f);
    const SkeletalMeshState& out = Update(0.5f);
    ExpectMatrixNear(out.boneNodes[0].matrix, Pose(3, 2, 90));
    // The cycle was not even evaluated for the saturated bone, only for the arm.
    const auto* walk = static_cast<SkeletalMotionInstance*>(State().motionInstances[1].get());
    EXPECT_EQ(walk->boneTrackStates[0].cursors[POSITION_X].time, -1.0f);
    ExpectMatrixNear(out.boneNodes[1].matrix, Pose(7, 1, 0));
}

TEST_F(PosedRig, EqualRotationsAndTheIdentityBlendWithoutNaN) {
    Play(Motion("walk", 1, CYCLE, {Held("root", 0, 1, kQuarterTurn), Held("arm", 0)}), 1.0f);
    Play(Motion("run", 1, CYCLE, {Held("root", 0, 1, kQuarterTurn)}), 1.0f);
    // The root blends two equal turns at 0.5 each; the arm, held at the identity by one track
    // at 0.5, is filled the other half of the way from the identity to the identity.
    const SkeletalMeshState& out = Update(0.5f);
    for (int b = 0; b < 2; ++b) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_FALSE(std::isnan(out.boneNodes[b].matrix(r, c)));
        }
    }
    ExpectMatrixNear(out.boneNodes[0].matrix, Pose(0, 1, 90));
    EXPECT_EQ(out.boneNodes[1].matrix, kx::math::Mat44Identity);
}

TEST_F(PosedRig, ChildrenMoveWithTheirParentAndUnreachableBonesStay) {
    Play(Motion("walk", 1, CYCLE, {Held("root", 5), Held("loose", 9)}), 0.0f);
    const SkeletalMeshState& out = Update(0.5f);
    EXPECT_EQ(out.positions[0], V3(6, 0, 0));
    EXPECT_EQ(out.positions[1], V3(7, 0, 0));
    EXPECT_EQ(out.boneNodes[2].matrix, kx::math::Mat44Identity);
    EXPECT_EQ(out.positions[2], mesh.positions[2]);
}

// The state takes the bone order once; links changed after that are posed and skinned as they
// stand, as a state made with them would.
TEST_F(PosedRig, BonesRelinkedAfterTheStateWasMadeArePosedAsTheyStand) {
    Play(Motion("walk", 1, CYCLE, {Held("root", 5), Held("arm", 2), Held("loose", 9)}), 0.0f);
    const SkeletalMeshState& out = Update(0.5f);
    EXPECT_EQ(out.boneNodes[2].matrix, kx::math::Mat44Identity);
    // loose becomes the root's only child, and arm is out of reach.
    mesh.bones[0].firstChild = 2;
    Update(0.5f);
    EXPECT_EQ(out.boneNodes[1].matrix, kx::math::Mat44Identity);
    ExpectMatrixNear(out.boneNodes[2].matrix, Pose(9, 1, 0));
    EXPECT_EQ(out.positions[0], V3(6, 0, 0));
    EXPECT_EQ(out.positions[1], mesh.positions[1]);
    EXPECT_EQ(out.positions[2], V3(17, 0, 0));
}

TEST_F(PosedRig, PosesTurnAboutTheBonesOwnOrigin) {
    mesh.bones[0].origin = V3(1, 0, 0);
    mesh.bones[0].target = V3(1, 0, 1);
    mesh.bones[0].upPoint = V3(1, 1, 0);
    mesh.bones[0].toBoneSpace = Mat44::LookAt(V3(1, 0, 0), V3(1, 0, 1), V3(1, 1, 0));
    mesh.bones[0].fromBoneSpace = mesh.bones[0].toBoneSpace.RigidInverse();
    mesh.positions[0] = V3(2, 0, 0);
    Play(Motion("walk", 1, CYCLE, {Held("root", 0, 1, kQuarterTurn)}), 0.0f);
    const V3 p = Update(0.5f).positions[0];
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
}

TEST_F(PosedRig, TheIdleTrackOnlyTimesTheCycleClock) {
    const uint32_t idle = Motion("idle", 3, CYCLE, {Held("root", 5, 2, kQuarterTurn)});
    ASSERT_TRUE(State().SetIdleTrack(TrackData(idle, CYCLE, 1, 2)));
    const SkeletalMeshState& out = Update(0.5f);
    EXPECT_EQ(State().cycleLength, 1.5f);
    EXPECT_EQ(out.boneNodes[0].matrix, kx::math::Mat44Identity);
    EXPECT_EQ(out.positions, mesh.positions);
}

// What the idle track alone leaves at rest, PlayMotion shows; two calls with one fade
// cross-fade with weights that add up to 1, so nothing of the rest pose shows between them.
TEST_F(PosedRig, PlayMotionShowsTheMotionAndCrossFadesWithoutTheRestPose) {
    const uint32_t walk = Motion("walk", 1, CYCLE, {Held("root", 5)});
    const uint32_t run = Motion("run", 1, CYCLE, {Held("root", 1)});
    ASSERT_TRUE(State().PlayMotion(walk));
    ExpectMatrixNear(Update(0.1f).boneNodes[0].matrix, Pose(5, 1, 0));
    ASSERT_TRUE(State().PlayMotion(run, 0.5f));
    ExpectMatrixNear(Update(0.25f).boneNodes[0].matrix, Pose(3, 1, 0));
    ExpectMatrixNear(Update(0.5f).boneNodes[0].matrix, Pose(1, 1, 0));
    EXPECT_FALSE(State().IsTrackAdded(walk));
}

TEST_F(PosedRig, AMeshWithoutBonesShowsItsBindPose) {
    mesh.bones.clear();
    Play(Motion("walk", 1, CYCLE, {Held("root", 5)}), 0.0f);
    const SkeletalMeshState& out = Update(0.5f);
    EXPECT_TRUE(out.boneNodes.empty());
    EXPECT_EQ(out.positions, mesh.positions);
}

// Only a mesh built in memory can break its own bone links or indices (the loader refuses such
// files); whether the posing or the skinning refuses it, it shows its bind pose and its nodes
// say so.
// The rest pose starts unsaturated and blending leaves it so; the rest fill gives a cycle at
// weight 0.25 three quarters of rest and saturates the pose.
TEST(BonePose, TheRestFillSaturatesThePose) {
    BonePose pose;
    EXPECT_FALSE(pose.saturated);
    EXPECT_EQ(pose.weight, 0.0f);
    BonePose cycle;
    cycle.position = V3(4, 0, 0);
    cycle.scale = V3(3, 3, 3);
    Blend(pose, cycle, 0.25f);
    EXPECT_FALSE(pose.saturated);
    FillRest(pose);
    EXPECT_TRUE(pose.saturated);
    EXPECT_EQ(pose.weight, 1.0f);
    EXPECT_EQ(pose.position, V3(1, 0, 0));
    EXPECT_EQ(pose.scale, V3(1.5f, 1.5f, 1.5f));
}

TEST(SkeletalModelState, AMeshThatCannotBeSkinnedShowsItsBindPoseWithRestingNodes) {
    const struct {
        const char* name;
        void (*breakIt)(SkeletalMesh&);
    } cases[] = {
        {"the arm's child is the root", [](SkeletalMesh& m) { m.bones[1].firstChild = 0; }},
        {"the arm moves a vertex past the positions",
         [](SkeletalMesh& m) { m.bones[1].vertices = {7}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.breakIt(rig.mesh);
        rig.Play(rig.Motion("walk", 1, CYCLE, {Held("root", 5), Held("arm", 2)}), 0.0f);
        const SkeletalMeshState& out = rig.Update(0.5f);
        EXPECT_EQ(out.positions, rig.mesh.positions);
        EXPECT_EQ(out.normals, rig.mesh.normals);
        for (const BoneNode& node : out.boneNodes) EXPECT_EQ(node.matrix, kx::math::Mat44Identity);
    }
}

TEST(SkeletalModelState, AModelWithoutMeshesUpdatesToNull) {
    SkeletalMotion walk;
    walk.id = 7;
    walk.length = 1;
    SkeletalModel model;
    model.AddMotion(&walk);
    SkeletalModelState state(&model);
    EXPECT_EQ(state.GetModelType(), SKELETAL);
    ASSERT_EQ(state.motionInstances.size(), 1u);
    ASSERT_TRUE(state.AddTrack(TrackData(7, CYCLE)));
    EXPECT_EQ(state.Update(0.1f), nullptr);
}

}  // namespace
