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

// A prop's model-to-character matrix: its own `offset` within the bone's frame (a grip), then
// the socket. Points of the prop's model are row vectors: p * PlaceAtSocket(offset, socket).
inline math::Mat44 PlaceAtSocket(const math::Mat44& offset, const math::Mat44& socket) {
    return offset * socket;
}

}  // namespace kx::graphics
