#include "skeletal/skeletal_mesh_state.h"

namespace kx::graphics {

SkeletalMeshState::SkeletalMeshState(const SkeletalMesh* mesh_)
    : mesh(mesh_),
      boneNodes(mesh_->bones.size()),
      plan(*mesh_),
      worlds(mesh_->bones.size()),
      walkStack(mesh_->bones.size()) {
    for (size_t b = 0; b < boneNodes.size(); ++b) boneNodes[b].bone = &mesh->bones[b];
}

void SkeletalMeshState::ResetBoneMatrices() {
    for (BoneNode& node : boneNodes) node.matrix = math::Mat44Identity;
}

void SkeletalMeshState::Skin() {
    positions = mesh->positions;
    normals = mesh->normals;
    SkinBones(0, math::Mat44Identity);
}

void SkeletalMeshState::SkinBones(int32_t first, const math::Mat44& parent) {
    const SkinJob job{mesh->bones,
                      boneNodes,
                      plan.vertexRunStarts,
                      plan.vertexRuns,
                      plan.normalRunStarts,
                      plan.normalRuns,
                      worlds,
                      walkStack,
                      positions,
                      normals};
    // A mesh that breaks its own indices or bone tree (the loader refuses such files) keeps
    // what it shows rather than being skinned out of bounds.
    job.Run(first, parent);
}

}  // namespace kx::graphics
