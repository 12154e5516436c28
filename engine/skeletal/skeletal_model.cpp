#include "skeletal/skeletal_model.h"

#include "graphics/registry.h"

namespace kx::graphics {

int SkeletalModel::InitTexture(int generateTexture) {
    for (SkeletalMesh* mesh : meshes) {
        if (!mesh->InitTexture(generateTexture))
            return 0;
    }
    return 1;
}

void SkeletalModel::GenerateTexture() {
    for (SkeletalMesh* mesh : meshes) mesh->GenerateTexture();
}

void SkeletalModel::DeleteTexture() {
    for (SkeletalMesh* mesh : meshes) mesh->DeleteTexture();
}

bool SkeletalModel::RemoveMesh(uint32_t meshID) {
    return UnlinkFirst(meshes, meshID);
}

// The box of the first mesh only. A model without meshes, or whose first mesh has no
// positions, reports a zero size and centre.
void SkeletalModel::CalculateBounds() {
    size = math::V3();
    center = math::V3();
    if (meshes.empty() || meshes.front()->positions.empty())
        return;
    math::V3 lo = meshes.front()->positions.front();
    math::V3 hi = lo;
    for (const math::V3& p : meshes.front()->positions) {
        lo.Minimize(p);
        hi.Maximize(p);
    }
    size = hi - lo;
    center = (hi + lo) * 0.5f;
}

}  // namespace kx::graphics
