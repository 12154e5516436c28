#include "skeletal/skeletal_mesh_state.h"

namespace kx::graphics {

SkeletalMeshState::SkeletalMeshState(const SkeletalMesh* mesh_)
    : mesh(mesh_), boneNodes(mesh_->bones.size()), plan(*mesh_), scratch(mesh_->bones.size()) {
    for (size_t b = 0; b < boneNodes.size(); ++b) boneNodes[b].bone = &mesh->bones[b];
}

void SkeletalMeshState::ResetBoneMatrices() {
    for (BoneNode& node : boneNodes) node.matrix = math::Mat44Identity;
}

bool SkeletalMeshState::Skin() {
    positions = mesh->positions;
    normals = mesh->normals;
    return SkinBones(0, math::Mat44Identity);
}

bool SkeletalMeshState::SkinBones(int32_t first, const math::Mat44& parent) {
    const SkinJob job{mesh->bones, boneNodes, plan.View(), &scratch, positions, normals};
    return job.Run(first, parent);
}

}  // namespace kx::graphics
