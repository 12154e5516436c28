#include "skeletal/skeletal_model.h"

#include <algorithm>

namespace kx::graphics {

bool SkeletalModel::RemoveMesh(uint32_t meshID) {
    for (auto it = meshes.begin(); it != meshes.end(); ++it) {
        if ((*it)->id == meshID) {
            meshes.erase(it);
            return true;
        }
    }
    return false;
}

// The box of the first mesh only. A model without meshes, or whose first mesh has no
// positions, keeps a zero size and centre.
void SkeletalModel::CalculateBounds() {
    size = math::V3();
    center = math::V3();
    if (meshes.empty() || meshes.front()->positions.empty())
        return;
    math::V3 lo = meshes.front()->positions.front();
    math::V3 hi = lo;
    for (const math::V3& p : meshes.front()->positions) {
        lo = math::V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = math::V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    size = math::V3(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    center = math::V3((hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f);
}

}  // namespace kx::graphics
