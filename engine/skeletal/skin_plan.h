// What skinning moves for each bone of a mesh, built once from the mesh, and the checks that a
// plan fits the arrays it is to move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/math.h"
#include "skeletal/skeletal_mesh.h"

namespace kx::graphics {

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

// Every run and blend of the plan inside the bones, positions and normals: each bone's runs a
// rising range, every blended vertex inside the positions with 2..4 influences and every bone
// slot (used or not) naming a bone, its normals a rising range of blendedNormals inside the
// normals, and the blend arrays of matching lengths.
[[nodiscard]] bool PlanFits(const SkinPlanView& plan, size_t bones, size_t positions,
                            size_t normals);

// Every position and normal written exactly once by the plan: by one run or by one blend.
[[nodiscard]] bool WritesEachOnce(const SkinPlanView& plan, size_t positions, size_t normals);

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

// The rigid vertices of a mesh whose plan fits it and writes each element once (PlanFits,
// WritesEachOnce), into `gathered`; false, leaving it as it was, when one of them has no normal
// or more than one.
[[nodiscard]] bool GatherRigidVertices(const SkeletalMesh& mesh, GatheredVertices& gathered);

// Rigid vertices per run below which a mesh is skinned vertex by vertex: its bones own
// scattered vertices, and a loop per run of one or two costs more than it moves.
constexpr size_t kShortRun = 4;

}  // namespace kx::graphics
