// Sockets: where a prop goes on a skinned character. A socket is a bone's world matrix as the
// latest skinning composed it, so a sword placed there moves exactly as the hand's vertices do.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/math.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"

namespace kx::graphics {

// The index of the first bone named `name`, or -1.
int32_t FindBone(const SkeletalMesh& mesh, std::string_view name);
// The index of the first bone whose boneID is `boneID` (the key motions address it by), or -1.
int32_t FindBoneOfId(const SkeletalMesh& mesh, uint32_t boneID);

// The world matrix that bone `bone` skinned its vertices with in the latest Skin of meshState
// (the identity before the first); false, writing nothing, for an index that is no bone.
[[nodiscard]] bool SocketMatrix(const SkeletalMeshState& meshState, int32_t bone,
                                math::Mat44& world);

// The bone's own frame in the bind pose (its fromBoneSpace): the bone's origin at (0, 0, 0),
// +z along the bone towards its target, +y towards its up point, taken into the model's bind
// pose. A grip given in the bone's frame, followed by it, is a grip in the bind pose, which the
// socket then carries; false, writing nothing, for an index that is no bone.
[[nodiscard]] bool BoneBindFrame(const SkeletalMesh& mesh, int32_t bone, math::Mat44& frame);

// A prop's model-to-character matrix: its own `offset` in the bind pose (a grip, for instance
// one in the bone's frame followed by BoneBindFrame), then the socket. Points of the prop's model
// are row vectors: p * PlaceAtSocket(offset, socket).
inline math::Mat44 PlaceAtSocket(const math::Mat44& offset, const math::Mat44& socket) {
    return offset * socket;
}

}  // namespace kx::graphics
