#include "skeletal/skin_job.h"

namespace kx::graphics {

namespace {

bool BoneListsInRange(const Bone& bone, size_t positionCount,
                      std::span<const std::vector<int32_t>> lists, size_t normalCount) {
    for (const int32_t v : bone.vertices) {
        if (v < 0 || static_cast<size_t>(v) >= positionCount ||
            static_cast<size_t>(v) >= lists.size()) {
            return false;
        }
        for (const int32_t n : lists[static_cast<size_t>(v)]) {
            if (n < 0 || static_cast<size_t>(n) >= normalCount)
                return false;
        }
    }
    return true;
}

// Moves the vertices of one bone by its world matrix W and turns their normals by the 3x3 part
// of W. Normals are not renormalised: a bone scale changes their length.
void SkinBone(const Bone& bone, const math::Mat44& w, std::span<const std::vector<int32_t>> lists,
              math::V3* positions, math::V3* normals) {
    const math::Mat33 r(w);
    for (const int32_t v : bone.vertices) {
        positions[v] = positions[v] * w;
        for (const int32_t n : lists[static_cast<size_t>(v)]) normals[n] = normals[n] * r;
    }
}

}  // namespace

bool SkinJob::Validate() const {
    const size_t n = bones.size();
    if (nodes.size() != n || worlds.size() < n || walk.size() < n)
        return false;
    for (const Bone& bone : bones) {
        if (!BoneListsInRange(bone, positions.size(), vertexNormalLists, normals.size()))
            return false;
    }
    return WalkBones(bones, 0, walk, [](int32_t, int32_t) {});
}

bool SkinJob::Run() const {
    if (!Validate())
        return false;
    math::V3* p = positions.data();
    math::V3* nor = normals.data();
    // A parent's world matrix is final before any of its children is visited.
    WalkBones(bones, 0, walk, [&](int32_t b, int32_t parent) {
        const math::Mat44& parentWorld = parent < 0 ? math::Mat44Identity : worlds[parent];
        worlds[b] = nodes[b].matrix * parentWorld;
        SkinBone(bones[b], worlds[b], vertexNormalLists, p, nor);
    });
    return true;
}

}  // namespace kx::graphics
