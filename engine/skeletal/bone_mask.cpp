#include "skeletal/bone_mask.h"

#include <algorithm>

namespace kx::graphics {

namespace {

// NaN counts as 0: a mask never lets a track in by accident.
float Clamped(float weight) {
    return weight > 0.0f ? std::min(weight, 1.0f) : 0.0f;
}

}  // namespace

BoneMask::BoneMask(const SkeletalMesh& mesh_) : mesh(&mesh_), weights(mesh_.bones.size(), 0.0f) {}

int32_t BoneMask::FindBone(std::string_view name) const {
    for (size_t b = 0; b < mesh->bones.size(); ++b) {
        if (mesh->bones[b].name == name)
            return static_cast<int32_t>(b);
    }
    return -1;
}

bool BoneMask::SetSubtree(std::string_view name, float weight) {
    const int32_t top = FindBone(name);
    if (top < 0)
        return false;
    const float w = Clamped(weight);
    const auto& bones = mesh->bones;
    const auto count = static_cast<int32_t>(bones.size());
    // Depth first from the top bone through its children only, never past a bound; links that
    // do not form a tree are cut off after as many steps as there are bones.
    weights[static_cast<size_t>(top)] = w;
    std::vector<int32_t> pending;
    if (bones[static_cast<size_t>(top)].firstChild >= 0)
        pending.push_back(bones[static_cast<size_t>(top)].firstChild);
    for (int32_t steps = 0; !pending.empty() && steps < count; ++steps) {
        const int32_t b = pending.back();
        pending.pop_back();
        if (b < 0 || b >= count)
            continue;
        weights[static_cast<size_t>(b)] = w;
        const Bone& bone = bones[static_cast<size_t>(b)];
        if (bone.nextSibling >= 0)
            pending.push_back(bone.nextSibling);
        if (bone.firstChild >= 0)
            pending.push_back(bone.firstChild);
    }
    return true;
}

bool BoneMask::SetBones(const std::vector<std::string_view>& names, float weight) {
    std::vector<int32_t> found;
    found.reserve(names.size());
    for (std::string_view name : names) {
        const int32_t b = FindBone(name);
        if (b < 0)
            return false;
        found.push_back(b);
    }
    for (int32_t b : found) weights[static_cast<size_t>(b)] = Clamped(weight);
    return true;
}

bool BoneMask::SetWeight(int32_t bone, float weight) {
    if (bone < 0 || static_cast<size_t>(bone) >= weights.size())
        return false;
    weights[static_cast<size_t>(bone)] = Clamped(weight);
    return true;
}

void BoneMask::Fill(float weight) {
    std::fill(weights.begin(), weights.end(), Clamped(weight));
}

}  // namespace kx::graphics
