/*
 * Picks the bones that reach, look and hold a prop from the mesh a skeletal state poses, and
 * registers the IK jobs that move them. For does this once and also derives a size and a first
 * marker position from the bones' origins. Apply then copies the marker, toggles and weight into
 * the jobs ahead of a state update, and PropPlacement and Reached read the sockets after it. A rig
 * keeps a reference to its state, so the state must outlive it.
 */
#include "rig.h"

#include <algorithm>
#include <vector>

#include "skeletal/sockets.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;
using kx::math::Mat44;
using kx::math::V3;

// The elbow bends down and back while the hand reaches forwards (the model faces +z).
const V3 kElbowPole(0.0f, -1.0f, -0.6f);
const V3 kFacing(0.0f, 0.0f, 1.0f);

// Bones link only downwards and sideways, so one pass inverts the links: if bone 0 has first child
// 1, whose next sibling is 2, the result is {-1, 0, 0}.
std::vector<int32_t> ParentsOf(const gfx::SkeletalMesh& mesh) {
    std::vector<int32_t> parents(mesh.bones.size(), -1);
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        for (int32_t c = mesh.bones[b].firstChild; c >= 0 && size_t(c) < mesh.bones.size();
             c = mesh.bones[size_t(c)].nextSibling) {
            // This also ends a looping sibling list, which comes back to a bone that has its
            // parent by then.
            if (parents[size_t(c)] != -1)
                break;  // a broken tree: the job refuses what is no chain
            parents[size_t(c)] = static_cast<int32_t>(b);
        }
    }
    return parents;
}

bool FindArm(const gfx::SkeletalMesh& mesh, int32_t arm[3]) {
    const int32_t hand = gfx::FindBone(mesh, "hand_r");
    const std::vector<int32_t> parents = ParentsOf(mesh);
    auto chainTo = [&](int32_t end) {
        // The tests run in this order so that a -1 is never used as an index; `arm` is written
        // only once the whole chain is known.
        if (end < 0 || parents[size_t(end)] < 0 || parents[size_t(parents[size_t(end)])] < 0)
            return false;
        arm[2] = end;
        arm[1] = parents[size_t(end)];
        arm[0] = parents[size_t(arm[1])];
        return true;
    };
    if (chainTo(hand))
        return true;
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        if (mesh.bones[b].firstChild == -1 && chainTo(static_cast<int32_t>(b)))
            return true;
    }
    return false;
}

}  // namespace

std::optional<Rig> Rig::For(gfx::ModelState& state) {
    if (state.GetModelType() != gfx::SKELETAL)
        return std::nullopt;
    auto& skeletal = static_cast<gfx::SkeletalModelState&>(state);
    if (skeletal.meshStates.empty())
        return std::nullopt;
    const gfx::SkeletalMesh& mesh = *skeletal.meshStates[size_t(skeletal.meshIndex)]->mesh;
    Rig rig(skeletal);
    if (!FindArm(mesh, rig.arm))
        return std::nullopt;
    rig.reachJob = skeletal.ik.AddTwoBone(mesh, rig.arm[0], rig.arm[1], rig.arm[2]);
    if (rig.reachJob < 0)
        return std::nullopt;
    skeletal.ik.SetPole(rig.reachJob, kElbowPole);
    rig.head = gfx::FindBone(mesh, "head");
    // Without a head lookJob stays -1, which Apply tests before it sets a target.
    if (rig.head >= 0)
        rig.lookJob = skeletal.ik.AddAim(mesh, rig.head, kFacing);
    rig.propBone = gfx::FindBone(mesh, "hand_l");
    if (rig.propBone < 0)
        rig.propBone = rig.arm[2];
    V3 lo = mesh.bones.front().origin, hi = lo;
    for (const gfx::Bone& bone : mesh.bones) {
        lo.Minimize(bone.origin);
        hi.Maximize(bone.origin);
    }
    // The lower bound keeps the size above zero for a skeleton whose joints all lie at one height.
    rig.size = std::max(hi.y - lo.y, 1e-3f);
    // In front of the shoulder, a little below it: in reach of a straight arm's length.
    const V3 shoulder = mesh.bones[size_t(rig.arm[0])].origin;
    const float armLength =
        (mesh.bones[size_t(rig.arm[1])].origin - shoulder).Length() +
        (mesh.bones[size_t(rig.arm[2])].origin - mesh.bones[size_t(rig.arm[1])].origin).Length();
    // With bones of 0.3 and 0.25 the arm is 0.55 long, so the marker starts 0.11 below and 0.4125
    // in front of the shoulder, about 0.78 of the arm's length away.
    rig.marker = shoulder + V3(0.0f, -0.2f, 0.75f) * armLength;
    return rig;
}

void Rig::Apply() {
    // A toggle that is off writes weight 0 and leaves the job registered, so its index stays
    // usable.
    state.ik.SetTarget(reachJob, marker, reach ? weight : 0.0f);
    if (lookJob >= 0)
        state.ik.SetTarget(lookJob, marker, look ? weight : 0.0f);
}

bool Rig::PropPlacement(Mat44& placement) const {
    const gfx::SkeletalMeshState& meshState = *state.meshStates[size_t(state.meshIndex)];
    Mat44 socket;
    if (!gfx::SocketMatrix(meshState, propBone, socket))
        return false;
    const Mat44 grip = Mat44::Translation(meshState.mesh->bones[size_t(propBone)].origin);
    placement = gfx::PlaceAtSocket(grip, socket);
    return true;
}

V3 Rig::Reached() const {
    const gfx::SkeletalMeshState& meshState = *state.meshStates[size_t(state.meshIndex)];
    Mat44 socket;
    if (!gfx::SocketMatrix(meshState, arm[2], socket))
        return V3();
    // The socket matrix applies to bind-pose positions, so the joint's bind origin goes through
    // it, as a row vector.
    return meshState.mesh->bones[size_t(arm[2])].origin * socket;
}

}  // namespace kxtool
