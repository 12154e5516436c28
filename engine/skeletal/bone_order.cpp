/*
 * Records one checked walk from bone 0 as parallel visit and parent arrays, then copies the links
 * that Holds compares.
 */
#include "skeletal/bone_order.h"

namespace kx::graphics {

BoneOrder::BoneOrder(std::span<const Bone> bones) {
    std::vector<int32_t> stack(bones.size());
    visited.reserve(bones.size());
    parents.reserve(bones.size());
    tree = WalkBones(bones, 0, stack, [&](int32_t b, int32_t up) {
        visited.push_back(b);
        parents.push_back(up);
    });
    // A walk that fails midway has already pushed visits, so the partial order is dropped.
    if (!tree) {
        visited.clear();
        parents.clear();
        return;
    }
    links.reserve(bones.size());
    for (const Bone& bone : bones) links.push_back({bone.firstChild, bone.nextSibling});
}

}  // namespace kx::graphics
