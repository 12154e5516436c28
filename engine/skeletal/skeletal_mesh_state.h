// What one Update of a skeletal model state shows for one mesh: the bind pose moved by the
// current bone matrices. The model state writes a local matrix per bone; Skin composes them down
// the bone tree and moves the copies of the mesh's positions and normals.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/math.h"
#include "graphics/mesh_state.h"
#include "skeletal/bone_order.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skin_job.h"

namespace kx::graphics {

class SkeletalMeshState : public MeshState {
  public:
    const SkeletalMesh* mesh;         // not owned
    std::vector<math::V3> positions;  // skinned, indexed like the mesh's; empty until Skin
    std::vector<math::V3> normals;    // skinned, indexed like the mesh's; empty until Skin
    std::vector<BoneNode> boneNodes;  // one per mesh bone, in bone order
    // False: Skin composes the bones' world matrices (BoneWorlds, the palette a GPU skins from)
    // and moves no vertex; positions and normals keep what the last skinning left, the bind pose
    // when there was none. For callers that skin on the GPU and need only the palette.
    bool skinVertices = true;

    explicit SkeletalMeshState(const SkeletalMesh* mesh_);

    ModelEnum GetModelType() const override { return SKELETAL; }

    void ResetBoneMatrices();
    math::Mat44& BoneMatrix(int32_t bone) { return boneNodes[static_cast<size_t>(bone)].matrix; }
    // The bones in the order a frame visits them, made once from the mesh.
    const BoneOrder& Order() const { return skin.Order(); }
    // The bind pose moved by the bone matrices: the bits of copying it and calling SkinBones(0,
    // the identity), written straight from the mesh where each position and normal is written
    // once. A mesh without bones keeps the bind pose: there is no root bone to start from.
    // Without skinVertices, only the world matrices are composed (the same bits a skinning gives
    // them).
    [[nodiscard]] bool Skin();
    // Moves, in place, what bone `first`, its nextSibling chain and their subtrees carry, the
    // chain's world matrices being its node matrices followed by `parent`. False for what
    // SkinJob::Run refuses: a mesh that breaks its own indices or bone tree (the loader refuses
    // such files) or a `first` that is no bone.
    [[nodiscard]] bool SkinBones(int32_t first, const math::Mat44& parent);
    // The world matrix of every bone as the latest Skin composed it, in bone order.
    std::span<const math::Mat44> BoneWorlds() const {
        return std::span<const math::Mat44>(scratch.worlds).first(boneNodes.size());
    }
    // BoneWorlds, then the product of each of the mesh's bone chains (BoneChains): what a
    // vertex shader skins every rigid vertex with, those listed by several bones too.
    std::span<const math::Mat44> Palette() const { return scratch.worlds; }

  private:
    // The bones' world matrices from bone 0 down, moving nothing; false for a broken tree.
    bool ComposeWorlds();

    PreparedSkin skin;    // what each bone moves, built and checked from the mesh once
    BoneChains chains;    // the vertices several bones move, and the palette entries for them
    // The bones' world matrices of the latest Skin and after them the chains' products; the
    // walk's stack.
    SkinScratch scratch;
};

}  // namespace kx::graphics
