/*
 * Turns the local matrices in boneNodes into world matrices in scratch and, if asked, into moved
 * vertices. Skin is the per-frame entry: either path fills the bone worlds first, then the chain
 * products are built from them.
 */
#include "skeletal/skeletal_mesh_state.h"

namespace kx::graphics {

SkeletalMeshState::SkeletalMeshState(const SkeletalMesh* mesh_)
    : mesh(mesh_),
      boneNodes(mesh_->bones.size()),
      skin(*mesh_),
      chains(*mesh_),
      scratch(mesh_->bones.size()) {
    for (size_t b = 0; b < boneNodes.size(); ++b) boneNodes[b].bone = &mesh->bones[b];
    // Bone worlds come first, chain products after: 30 bones and 4 chains give 34 entries, chains
    // from index 30.
    scratch.worlds.resize(boneNodes.size() + chains.Count());
}

void SkeletalMeshState::ResetBoneMatrices() {
    for (BoneNode& node : boneNodes) node.matrix = math::Mat44Identity;
}

bool SkeletalMeshState::Skin() {
    bool skinned = false;
    if (!skinVertices) {
        // Sizes differ before the first skinning, so the bind pose is copied once, not every
        // frame.
        if (positions.size() != mesh->positions.size() || normals.size() != mesh->normals.size()) {
            positions = mesh->positions;
            normals = mesh->normals;
        }
        skinned = ComposeWorlds();
    } else {
        skinned = skin.Skin(*mesh, boneNodes, scratch, positions, normals);
    }
    // The chains' products follow the world matrices they are made of.
    const bool composed = chains.Compose(scratch.worlds, boneNodes.size());
    return skinned && composed;
}

bool SkeletalMeshState::ComposeWorlds() {
    const size_t n = boneNodes.size();
    if (n == 0)
        return true;
    if (scratch.worlds.size() < n || mesh->bones.size() != n)
        return false;
    // The composition the skinning makes, moving nothing.
    return graphics::ComposeWorlds(skin.Order(), mesh->bones, boneNodes, 0, math::Mat44Identity,
                                   scratch.worlds, scratch.walk,
                                   [](int32_t, const math::Mat44&) {});
}

// Copies nothing from the mesh first, so a second call moves already moved vertices again.
bool SkeletalMeshState::SkinBones(int32_t first, const math::Mat44& parent) {
    return skin.SkinBones(mesh->bones, boneNodes, scratch, first, parent, positions, normals);
}

}  // namespace kx::graphics
