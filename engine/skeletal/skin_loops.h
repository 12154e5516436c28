// The loops that every table of skin kernels runs, over the element steps of its own file. All
// of it has internal linkage: each kernel file, compiled with its own flags, gets its own copy,
// and no copy built for one instruction set can stand in for another's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math.h"
#include "skeletal/skin_kernels.h"

namespace kx::graphics::skin_loops {

// A blended vertex as the loop reads it: its count and its kBlendSlots bones and weights.
struct BlendOf {
    int32_t count;
    const int32_t* bone;
    const float* weight;
};

// Moves runs [run, end) of vectors from `from` to `to` (the same array when in place) by w.
using MoveRunsFn = void (*)(const math::V3* from, math::V3* to, const IndexRun* run,
                            const IndexRun* end, const math::Mat44& w);

// SkinKernels::moveBone over a file's own run loops: bone b's vertex runs as points, then its
// normal runs as directions.
template <MoveRunsFn Points, MoveRunsFn Directions>
static void MoveBone(const KernelPlan& plan, size_t b, const math::Mat44& w, const SkinArrays& a) {
    Points(a.fromPositions, a.positions, plan.vertexRuns + plan.vertexRunStarts[b],
           plan.vertexRuns + plan.vertexRunStarts[b + 1], w);
    Directions(a.fromNormals, a.normals, plan.normalRuns + plan.normalRunStarts[b],
               plan.normalRuns + plan.normalRunStarts[b + 1], w);
}

// SkinKernels::moveBones: every bone in bone order.
template <MoveRunsFn Points, MoveRunsFn Directions>
static void MoveBones(const KernelPlan& plan, const math::Mat44* worlds, size_t bones,
                      const SkinArrays& a) {
    for (size_t b = 0; b < bones; ++b) MoveBone<Points, Directions>(plan, b, worlds[b], a);
}

// Gathered vertices one after the other: pair(vertex, normal, its bone's world matrix).
template <typename Pair>
[[gnu::always_inline]] static inline void ForGathered(const KernelPlan& plan,
                                                      const math::Mat44* worlds, Pair pair) {
    const int32_t* bone = plan.gatheredBones;
    const GatheredRun* const end = plan.gatheredRuns + plan.gatheredRunCount;
    for (const GatheredRun* next = plan.gatheredRuns; next != end; ++next) {
        const GatheredRun run = *next;
        for (int32_t i = 0; i < run.count; ++i)
            pair(run.vertex + i, run.normal + i, worlds[*bone++]);
    }
}

[[gnu::always_inline]] static inline bool AllReached(const BlendOf& b, const uint8_t* reached) {
    for (int k = 0; k < b.count; ++k) {
        if (!reached[b.bone[k]])
            return false;
    }
    return true;
}

// Every blended vertex whose bones are all reached (reached null: all are): pair(vertex,
// normal, blend) for a vertex with one normal (the usual case, each bone's rows and weight read
// once for both), position(vertex, blend) and then normal(n, blend) for each of its normals
// otherwise.
template <typename Pair, typename Position, typename Normal>
[[gnu::always_inline]] static inline void BlendVertices(const KernelPlan& plan,
                                                        const uint8_t* reached, Pair pair,
                                                        Position position, Normal normal) {
    // In locals: the intrinsics' stores may alias anything, and would have the plan read again
    // after each of them.
    const size_t count = plan.blended;
    const int32_t* vertices = plan.blendedVertices;
    const int32_t* counts = plan.blendedCounts;
    const int32_t* bones = plan.blendedBones;
    const float* weights = plan.blendedWeights;
    const uint32_t* starts = plan.blendedNormalStarts;
    const int32_t* listed = plan.blendedNormals;
    for (size_t i = 0; i < count; ++i) {
        const BlendOf b{counts[i], bones + kBlendSlots * i, weights + kBlendSlots * i};
        if (reached && !AllReached(b, reached))
            continue;
        const int32_t v = vertices[i];
        uint32_t n = starts[i];
        const uint32_t end = starts[i + 1];
        if (end - n == 1) {
            pair(v, listed[n], b);
            continue;
        }
        position(v, b);
        for (; n < end; ++n) normal(listed[n], b);
    }
}

}  // namespace kx::graphics::skin_loops
