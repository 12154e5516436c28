// The skinning loop as a job: local bone matrices composed down the bone tree, every listed
// vertex moved by its bone's world matrix and every normal of its list turned by the rotation
// and scale part; then every vertex that weights give two to four bones moved by the weighted
// sum of what their world matrices make of it. Validate checks sizes, runs, links and blends;
// Run refuses (touching nothing) what Validate refuses and otherwise runs the loop, which
// allocates nothing.
#pragma once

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

// Consecutive indices first, first + 1, ..., first + count - 1.
struct IndexRun {
    int32_t first = 0;
    int32_t count = 0;
};

// A blended vertex names four bone slots, those past its count too (SkinPlan puts bone 0 and
// weight 0 there).
constexpr int32_t kBlendSlots = 4;

// A SkinPlan's arrays as a job reads them.
struct SkinPlanView {
    std::span<const uint32_t> vertexRunStarts;  // as SkinPlan's, below
    std::span<const IndexRun> vertexRuns;
    std::span<const uint32_t> normalRunStarts;
    std::span<const IndexRun> normalRuns;
    std::span<const int32_t> blendedVertices;
    std::span<const int32_t> blendedCounts;
    std::span<const int32_t> blendedBones;
    std::span<const float> blendedWeights;
    std::span<const uint32_t> blendedNormalStarts;
    std::span<const int32_t> blendedNormals;
};

// What skinning moves for each bone of a mesh, as runs of consecutive indices: the bone's
// vertices in list order, and the normals of their normal lists in the same order. Built once
// per mesh state (a mesh does not change once loaded); exporters write each bone's vertices
// together, so a bone takes a few runs that the loop moves four at a time. A vertex listed
// twice is moved twice, as the lists say.
//
// A vertex with two or more influences leaves the bones' lists and is blended instead, with the
// normals of its list; a normal that the lists already turn, or that an earlier blended vertex
// lists, is left to them, so each blended normal starts from its bind pose. A vertex with one
// influence stays rigid, following the lists exactly as in a mesh without weights.
//
// Blended vertex i, in vertex order, is position blendedVertices[i], moved by blendedCounts[i]
// (2..4) bones: position = sum over k of weight k * (p * W[bone k]), its normals by the same sum
// over the 3x3 parts, from their bind pose; bone k and weight k are blendedBones and
// blendedWeights at kBlendSlots * i + k. Each is an array of its own, so that the check a job
// makes of them every frame runs over plain rows of indices, four at a time.
struct SkinPlan {
    std::vector<uint32_t> vertexRunStarts;  // per bone into vertexRuns, and one past the last
    std::vector<IndexRun> vertexRuns;
    std::vector<uint32_t> normalRunStarts;  // per bone into normalRuns, and one past the last
    std::vector<IndexRun> normalRuns;
    std::vector<int32_t> blendedVertices;       // into positions
    std::vector<int32_t> blendedCounts;         // influences used, 2..4
    std::vector<int32_t> blendedBones;          // kBlendSlots per blended vertex
    std::vector<float> blendedWeights;          // kBlendSlots per blended vertex
    std::vector<uint32_t> blendedNormalStarts;  // per blended vertex into blendedNormals, and
                                                // one past the last
    std::vector<int32_t> blendedNormals;

    SkinPlan() = default;
    // A vertex without a normal list becomes a run that no job accepts.
    explicit SkinPlan(const SkeletalMesh& mesh);

    SkinPlanView View() const {
        return {vertexRunStarts,     vertexRuns,    normalRunStarts, normalRuns,
                blendedVertices,     blendedCounts, blendedBones,    blendedWeights,
                blendedNormalStarts, blendedNormals};
    }
};

// The rigid vertices that more than one bone list entry moves, as the bone chains they follow:
// the skin moves such a vertex by each entry's bone in turn, in walk order (a bone that lists it
// twice moves it twice), and its normals with it. One world matrix cannot say that; the product
// of the chain's world matrices can. Chains are kept once each, in the order of their first
// vertex, and extend the bone palette: entry bones + c is chain c's product. Blended vertices
// follow their weights instead, and bones the walk from bone 0 does not reach move nothing.
struct BoneChains {
    std::vector<uint32_t> starts;  // per chain into bones, and one past the last
    std::vector<int32_t> bones;    // each chain's bones, in walk order

    BoneChains() = default;
    // Empty for a mesh whose bone links do not form a tree from bone 0. `chainOfPosition`, when
    // given, receives per position the chain that moves it, or -1 for a position with fewer than
    // two entries.
    explicit BoneChains(const SkeletalMesh& mesh, std::vector<int32_t>* chainOfPosition = nullptr);

    size_t Count() const { return starts.empty() ? 0 : starts.size() - 1; }
    // palette[bones + c] = the product of chain c's entries of palette[0, bones), for every chain;
    // false, writing nothing, when palette is not bones + Count() long or a chain names a bone
    // beyond the first `bones`.
    [[nodiscard]] bool Compose(std::span<math::Mat44> palette, size_t bones) const;
};

// What a skin job works in besides what it reads and moves, one entry per bone: the world
// matrices of the bones walked so far, the stack of the walk and which bones the latest walk
// reached. The caller owns it and keeps it from frame to frame, so that a job allocates nothing.
struct SkinScratch {
    // A world matrix as the vertex-by-vertex skinning reads it, eight lanes a row: the row in
    // both halves, a position moving in the low half and its normal in the high half, where the
    // translation row has -0 (so that the normal adds nothing).
    struct alignas(32) PairRows {
        float lanes[4][8];
    };

    std::vector<math::Mat44> worlds;
    std::vector<int32_t> walk;
    std::vector<uint8_t> reached;
    std::vector<PairRows> pairRows;  // sized by the first skinning that moves vertex by vertex

    SkinScratch() = default;
    explicit SkinScratch(size_t bones) : worlds(bones), walk(bones), reached(bones) {}
};

struct SkinJob {
    std::span<const Bone> bones;
    std::span<const BoneNode> nodes;  // one per bone, in bone order
    SkinPlanView plan;
    SkinScratch* scratch = nullptr;  // not owned; written by Run
    std::span<math::V3> positions;   // the bind pose on entry, skinned in place
    std::span<math::V3> normals;
    // Moves and blends eight lanes wide (AVX2) where the processor has it; false keeps to SSE2,
    // what the build assumes. Both give the same bits.
    bool wide = true;

    // False when the spans do not fit the bones (the scratch too small or missing, a run or a
    // blended vertex that leaves the positions, normals or bones, a blend of fewer than two or
    // more than four bones, blend arrays of unequal lengths) or the bone links do not form a
    // tree from bone 0.
    [[nodiscard]] bool Validate() const;
    // The whole tree from bone 0 under the identity.
    [[nodiscard]] bool Run() const;
    // Bone `first`, its nextSibling chain and their subtrees, the chain under the world matrix
    // `parent`, then the blended vertices all of whose bones this walk reached (the others stay
    // as they are); false, touching nothing, when Validate fails or `first` is no bone. Validate
    // walks from bone 0, so a start that bone 0 does not reach (a loaded mesh has none) can
    // still meet a broken link: the walk then stops there, false, after what it reached.
    [[nodiscard]] bool Run(int32_t first, const math::Mat44& parent) const;
};

// How a prepared skin writes a frame, decided once from its mesh.
enum class SkinPath : uint8_t {
    kRefused,  // the plan does not fit the mesh: every skinning fails, showing the bind pose
    kInPlace,  // the bind pose copied, then moved in place, as a SkinJob moves it
    kRuns,     // every position and normal written once, run by run, from the bind pose
    kGather,   // every rigid vertex and its one normal written once, vertex by vertex
};

// Rigid vertices, each with its one normal, skinned vertex by vertex: runs of consecutive
// vertices with consecutive normals, by vertex index, and the bone of each vertex in that order.
struct GatheredRun {
    int32_t vertex = 0;
    int32_t normal = 0;
    int32_t count = 0;
};
struct GatheredVertices {
    std::vector<GatheredRun> runs;
    std::vector<int32_t> bones;
    bool risingNormals = false;  // the runs' normals by index too
};

// Rigid vertices per run below which a mesh is skinned vertex by vertex: its bones own
// scattered vertices, and a loop per run of one or two costs more than it moves.
constexpr size_t kShortRun = 4;

// A SkinPlan checked once against the mesh it was built from: its runs and blends inside the
// mesh's arrays, its bone links a tree from bone 0, and whether each position and normal is
// written exactly once (then a frame reads the bind pose and writes its result directly,
// with no copy to move in place). A frame then checks only what can change from one to the next:
// the sizes of what it is given, and the links, which the walk follows with its own checks.
class PreparedSkin {
  public:
    PreparedSkin() = default;
    explicit PreparedSkin(const SkeletalMesh& mesh);

    SkinPath Path() const { return path; }
    const SkinPlan& Plan() const { return plan; }

    // The bind pose of `mesh`, the mesh this was prepared from, moved from bone 0 under the
    // identity into positions and normals (sized as the mesh's): the bits of copying the bind
    // pose and running a SkinJob on it. False, showing the bind pose, where that job fails.
    [[nodiscard]] bool Skin(const SkeletalMesh& mesh, std::span<const BoneNode> nodes,
                            SkinScratch& scratch, std::vector<math::V3>& positions,
                            std::vector<math::V3>& normals, bool wide = true) const;
    // SkinJob::Run(first, parent) on positions and normals in place, its mesh checks made once.
    [[nodiscard]] bool SkinBones(std::span<const Bone> bones, std::span<const BoneNode> nodes,
                                 SkinScratch& scratch, int32_t first, const math::Mat44& parent,
                                 std::span<math::V3> positions, std::span<math::V3> normals,
                                 bool wide = true) const;

  private:
    // The bones, nodes, scratch and the positions and normals a frame is given have the sizes
    // the plan was checked against.
    bool Fits(size_t meshBones, std::span<const BoneNode> nodes, const SkinScratch& scratch,
              size_t positionCount, size_t normalCount) const;

    SkinPlan plan;
    GatheredVertices gathered;                     // kGather
    size_t bones = 0, positions = 0, normals = 0;  // the mesh's, as checked
    SkinPath path = SkinPath::kRefused;
};

}  // namespace kx::graphics
