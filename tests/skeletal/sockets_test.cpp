/*
 * Poses a small four-bone arm and checks that a bone's socket matrix carries its bind-pose
 * vertices to where skinning put them. ArmMesh builds the bind pose, WavingArm plays one motion on
 * it, and ExpectSocketsCarryTheirVertices compares the two results after an update, with and
 * without IK. The remaining tests play no motion and cover bone lookup, bind frames, sockets
 * before an update and the order of grip and socket.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "skeletal/sockets.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::Mat44;
using kx::math::V3;

// root (0) - arm (1) - hand (2), and a tail (3) on the root; each bone with bone spaces of its
// own and three vertices around its origin.
SkeletalMesh ArmMesh() {
    SkeletalMesh mesh;
    const V3 origins[] = {V3(0, 1, 0), V3(0.2f, 1.4f, 0.1f), V3(0.6f, 1.5f, 0.1f),
                          V3(0, 0.9f, -0.2f)};
    const char* names[] = {"root", "arm", "hand", "tail"};
    for (int b = 0; b < 4; ++b) {
        std::vector<int32_t> vertices;
        for (int v = 0; v < 3; ++v) {
            // The index is taken before AddVertex grows the array, so bone b lists vertices 3b to
            // 3b + 2: the hand (2) gets 6, 7 and 8.
            vertices.push_back(static_cast<int32_t>(mesh.positions.size()));
            AddVertex(mesh, origins[b] + V3(0.05f * float(v), -0.03f * float(v), 0.02f),
                      V3(0, 1, 0), -1);
        }
        Bone bone = NamedBone(names[b], vertices);
        bone.origin = origins[b];
        bone.target = origins[b] + V3(0.3f, 0.1f, -0.1f * float(b));
        // The up point must stay off the line from origin to target, or LookAt has no unique
        // frame; the target's 0.3 along x ensures that.
        bone.upPoint = origins[b] + V3(0, 0.2f, 1.0f);
        bone.toBoneSpace = Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
        bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
        mesh.bones.push_back(bone);
    }
    LinkBones(mesh.bones, {-1, 0, 1, 0});
    return mesh;
}

// The model is given the addresses of mesh and wave; state, declared last, is destroyed before all
// three.
struct WavingArm {
    SkeletalMesh mesh = ArmMesh();
    SkeletalModel model;
    std::unique_ptr<SkeletalMotion> wave = NamedMotion("wave", 1.0f, CYCLE);
    std::unique_ptr<SkeletalModelState> state;

    WavingArm() {
        for (const char* bone : {"root", "arm", "hand", "tail"}) {
            wave->boneTracks.push_back(KeyedTrack(bone, 1.0f, 4, [](int key, int channel) {
                // W is tested first so that it keeps 0.95. The channels from ROTATION_X on
                // otherwise stay within 0.2, which keeps the turns small, and scale grows with the
                // key: 1.1 at key 2.
                if (channel == ROTATION_W)
                    return 0.95f;
                if (channel >= ROTATION_X)
                    return 0.2f * std::cos(float(key * 3 + channel));
                return channel < SCALE_X ? 0.1f * float(key - channel) : 1.0f + 0.05f * float(key);
            }));
        }
        model.AddMesh(&mesh);
        model.AddMotion(wave.get());
        state = std::make_unique<SkeletalModelState>(&model);
        EXPECT_TRUE(state->AddTrack(TrackData(wave->id, DEFAULT, 1, 1, 0, 1)));
    }
    const SkeletalMeshState& Update(float dtime) {
        return *static_cast<const SkeletalMeshState*>(state->Update(dtime));
    }
};

// Each vertex belongs to a single bone, so one matrix must account for its whole movement. A
// failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSocketsCarryTheirVertices(const WavingArm& arm, const SkeletalMeshState& out) {
    for (int32_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(arm.mesh.bones[static_cast<size_t>(b)].name);
        Mat44 socket;
        ASSERT_TRUE(SocketMatrix(out, b, socket));
        for (int32_t v : arm.mesh.bones[static_cast<size_t>(b)].vertices) {
            const V3 skinned = out.positions[static_cast<size_t>(v)];
            const V3 placed = arm.mesh.positions[static_cast<size_t>(v)] * socket;
            EXPECT_NEAR(placed.x, skinned.x, 1e-6f);
            EXPECT_NEAR(placed.y, skinned.y, 1e-6f);
            EXPECT_NEAR(placed.z, skinned.z, 1e-6f);
        }
    }
}

TEST(Sockets, ASocketIsTheTransformItsBonesVerticesWereSkinnedBy) {
    WavingArm arm;
    // Six steps of 0.17 add up to 1.02, just past the 1.0 given to the cyclic motion and its
    // tracks.
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        ExpectSocketsCarryTheirVertices(arm, arm.Update(0.17f));
    }
}

TEST(Sockets, FollowTheBonesThatIkTurned) {
    // A twin without IK shows where the chain starts and how long it is in this frame's pose.
    WavingArm plain, arm;
    const SkeletalMeshState& posed = plain.Update(0.3f);
    // A bone's bind origin put through its socket is where the joint stands in that pose. Both
    // arms have equal bind meshes, so arm.mesh serves for plain's output too.
    auto joint = [&](const SkeletalMeshState& out, int b) {
        Mat44 world;
        EXPECT_TRUE(SocketMatrix(out, b, world));
        return arm.mesh.bones[static_cast<size_t>(b)].origin * world;
    };
    const V3 shoulder = joint(posed, 0);
    const float length =
        (joint(posed, 1) - shoulder).Length() + (joint(posed, 2) - joint(posed, 1)).Length();
    // At 0.7 of the summed segment lengths the target is nearer than a straight arm reaches, so
    // the chain has to bend.
    const V3 target = shoulder + kx::math::Normalized(V3(0.4f, -0.3f, 0.5f)) * (0.7f * length);
    ASSERT_EQ(arm.state->ik.AddTwoBone(arm.mesh, 0, 1, 2), 0);
    arm.state->ik.SetTarget(0, target, 1.0f);
    const SkeletalMeshState& out = arm.Update(0.3f);
    ExpectSocketsCarryTheirVertices(arm, out);
    EXPECT_LT((joint(out, 2) - target).Length(), 1e-4f * length);
}

TEST(Sockets, FindBonesByNameOrIdentifier) {
    const SkeletalMesh mesh = ArmMesh();
    EXPECT_EQ(FindBone(mesh, "hand"), 2);
    EXPECT_EQ(FindBone(mesh, "tail"), 3);
    EXPECT_EQ(FindBone(mesh, "Hand"), -1);
    EXPECT_EQ(FindBoneOfId(mesh, mesh.bones[1].boneID), 1);
    // Holds only while no bone's identifier is one above the arm's.
    EXPECT_EQ(FindBoneOfId(mesh, mesh.bones[1].boneID + 1), -1);
}

TEST(Sockets, ABonesBindFrameTakesItsOwnFrameIntoTheBindPose) {
    const SkeletalMesh mesh = ArmMesh();
    for (int32_t b = 0; b < 4; ++b) {
        const Bone& bone = mesh.bones[static_cast<size_t>(b)];
        Mat44 frame;
        ASSERT_TRUE(BoneBindFrame(mesh, b, frame));
        // The frame's origin is the joint, its +z points at the bone's target.
        const V3 origin = V3(0, 0, 0) * frame;
        // Subtracting the origin leaves the direction alone; comparing it with a unit vector also
        // shows that the frame does not scale z.
        const V3 along = V3(0, 0, 1) * frame - origin;
        EXPECT_LT((origin - bone.origin).Length(), 1e-6f);
        EXPECT_LT((along - kx::math::Normalized(bone.target - bone.origin)).Length(), 1e-6f);
    }
    Mat44 frame;
    for (int32_t bone : {-1, 4}) EXPECT_FALSE(BoneBindFrame(mesh, bone, frame));
}

TEST(Sockets, AreTheIdentityBeforeTheFirstUpdateAndRefuseOtherIndices) {
    const SkeletalMesh mesh = ArmMesh();
    const SkeletalMeshState state(&mesh);
    // Starts as a translation, so the identity can only come from SocketMatrix writing it.
    Mat44 socket = Mat44::Translation(V3(1, 2, 3));
    EXPECT_TRUE(SocketMatrix(state, 3, socket));
    EXPECT_EQ(socket, Mat44());
    for (int32_t bone : {-1, 4}) EXPECT_FALSE(SocketMatrix(state, bone, socket));
}

TEST(Sockets, APropIsPlacedByItsGripThenTheSocket) {
    const Mat44 socket = Mat44::RotationZ(0.5f) * Mat44::Translation(V3(1, 2, 3));
    const Mat44 grip = Mat44::RotationX(1.0f) * Mat44::Translation(V3(0, 0.1f, 0));
    const V3 tip(0, 0, 1);
    // Vectors multiply from the left, so the grip acts first; swapping the two matrices would give
    // another point.
    const V3 placed = tip * PlaceAtSocket(grip, socket);
    const V3 expected = (tip * grip) * socket;
    EXPECT_NEAR(placed.x, expected.x, 1e-6f);
    EXPECT_NEAR(placed.y, expected.y, 1e-6f);
    EXPECT_NEAR(placed.z, expected.z, 1e-6f);
}

}  // namespace
