// The bone tree as a frame runs through it: a depth-first order with a parent per bone, made once
// per mesh, and the one composition of world matrices down it that posing, skinning and the
// palette share. Links that change after the order was made are walked as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/math.h"
#include "skeletal/bone_math.h"
#include "skeletal/skeletal_mesh.h"

namespace kx::graphics {

// One bone of a mesh state: the mesh bone and the local matrix a model state wrote for it.
struct BoneNode {
    const Bone* bone = nullptr;
    math::Mat44 matrix;  // identity after construction and after each reset
};

// Visits bone `first`, its nextSibling chain and, depth first before each sibling, the
// firstChild chains, calling visit(bone, parent) with parent -1 for the first chain: the order
// of a recursive walk, without recursion (a long chain of bones would overflow the stack).
// `stack` needs one entry per bone. False, after the visits made so far, when a link leaves the
// bones or the walk would visit more bones than there are (the links then do not form a tree).
// A mesh without bones has nothing to walk.
template <typename Visit>
[[nodiscard]] bool WalkBones(std::span<const Bone> bones, int32_t first, std::span<int32_t> stack,
                             Visit&& visit) {
    const auto n = static_cast<int64_t>(bones.size());
    if (n == 0)
        return true;
    if (static_cast<int64_t>(stack.size()) < n || first < 0 || first >= n)
        return false;
    auto inRange = [n](int32_t link) { return link >= -1 && link < n; };
    size_t depth = 0;
    int32_t b = first;
    for (int64_t visits = 1;; ++visits) {
        if (visits > n || !inRange(bones[b].firstChild) || !inRange(bones[b].nextSibling))
            return false;
        visit(b, depth == 0 ? -1 : stack[depth - 1]);
        if (bones[b].firstChild != -1) {
            stack[depth++] = b;
            b = bones[b].firstChild;
            continue;
        }
        while (bones[b].nextSibling == -1) {
            if (depth == 0)
                return true;
            b = stack[--depth];
        }
        b = bones[b].nextSibling;
    }
}

// The two links of a bone, as a BoneOrder was made from them.
struct BoneLinks {
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
};

// The visits of WalkBones from bone 0, in its order, each bone with its parent (-1 for bone 0's
// chain): made and checked once per mesh, so that a frame runs down two arrays rather than
// following and checking links. Bones are plain data and their links may change after the order
// was made; the order keeps the links it was made from, and holds only while they are the same.
class BoneOrder {
  public:
    BoneOrder() = default;
    // No order (Holds is false) when the links do not form a tree from bone 0.
    explicit BoneOrder(std::span<const Bone> bones);

    // The order is that of WalkBones from bone 0 over `bones` as they stand.
    bool Holds(std::span<const Bone> bones) const {
        if (!tree || bones.size() != links.size())
            return false;
        for (size_t b = 0; b < links.size(); ++b) {
            if (bones[b].firstChild != links[b].firstChild ||
                bones[b].nextSibling != links[b].nextSibling) {
                return false;
            }
        }
        return true;
    }
    std::span<const int32_t> Bones() const { return visited; }
    std::span<const int32_t> Parents() const { return parents; }

  private:
    std::vector<int32_t> visited;  // bone indices, parent before child
    std::vector<int32_t> parents;  // per visit: the parent's bone index, or -1
    std::vector<BoneLinks> links;  // per bone, as the order was made
    bool tree = false;
};

// WalkBones(bones, first, stack, visit), the same visits in the same order: down `order` when
// the walk starts at bone 0 and the order holds, one linear loop; by the links otherwise.
template <typename Visit>
[[nodiscard]] bool VisitBones(const BoneOrder& order, std::span<const Bone> bones, int32_t first,
                              std::span<int32_t> stack, Visit&& visit) {
    if (first != 0 || !order.Holds(bones))
        return WalkBones(bones, first, stack, visit);
    const std::span<const int32_t> visited = order.Bones(), parents = order.Parents();
    for (size_t i = 0; i < visited.size(); ++i) visit(visited[i], parents[i]);
    return true;
}

// The world matrix of every bone that the visits from `first` reach, into worlds[bone]: the
// bone's node matrix followed by its parent's world matrix, or by `parent` for the first chain.
// A parent's world matrix is final before any of its children is visited, and each one is
// handed to composed(bone, world) as soon as it is. False as VisitBones, after what it reached.
template <typename Composed>
[[nodiscard]] bool ComposeWorlds(const BoneOrder& order, std::span<const Bone> bones,
                                 std::span<const BoneNode> nodes, int32_t first,
                                 const math::Mat44& parent, std::span<math::Mat44> worlds,
                                 std::span<int32_t> stack, Composed&& composed) {
    return VisitBones(order, bones, first, stack, [&](int32_t b, int32_t up) {
        const math::Mat44& parentWorld = up < 0 ? parent : worlds[static_cast<size_t>(up)];
        // A copy: what `composed` stores may not be assumed to leave worlds alone.
        const math::Mat44 w = worlds[static_cast<size_t>(b)] =
            Compose(nodes[static_cast<size_t>(b)].matrix, parentWorld);
        composed(b, w);
    });
}

}  // namespace kx::graphics
