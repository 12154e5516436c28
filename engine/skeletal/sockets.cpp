/*
 * Linear searches turn a bone's name or id into its index, and bounds-checked copies hand out the
 * matrix stored at such an index; the -1 of a failed search can go straight to either copy, which
 * refuses it.
 */
#include "skeletal/sockets.h"

namespace kx::graphics {

int32_t FindBone(const SkeletalMesh& mesh, std::string_view name) {
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        if (mesh.bones[b].name == name)
            return static_cast<int32_t>(b);
    }
    return -1;
}

int32_t FindBoneOfId(const SkeletalMesh& mesh, uint32_t boneID) {
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        if (mesh.bones[b].boneID == boneID)
            return static_cast<int32_t>(b);
    }
    return -1;
}

bool SocketMatrix(const SkeletalMeshState& meshState, int32_t bone, math::Mat44& world) {
    const auto worlds = meshState.BoneWorlds();
    // The bound is the number of matrices the state holds, not a mesh's bone count.
    if (bone < 0 || static_cast<size_t>(bone) >= worlds.size())
        return false;
    world = worlds[static_cast<size_t>(bone)];
    return true;
}

bool BoneBindFrame(const SkeletalMesh& mesh, int32_t bone, math::Mat44& frame) {
    if (bone < 0 || static_cast<size_t>(bone) >= mesh.bones.size())
        return false;
    frame = mesh.bones[static_cast<size_t>(bone)].fromBoneSpace;
    return true;
}

}  // namespace kx::graphics
