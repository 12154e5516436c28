/*
 * Flattens a plan's spans into the raw pointers the kernel tables read, and picks the table whose
 * functions a skinning calls. The dispatcher tries the vector tables through the per-set lookup,
 * widest first, and keeps its first find for the rest of the process. The flattened plan owns
 * nothing, so the plan's arrays and the gathered vertices must outlive it and must not be
 * reallocated meanwhile.
 */
#include "skeletal/skin_kernels.h"

namespace kx::graphics {

KernelPlan KernelPlanOf(const SkinPlanView& plan, const GatheredVertices* gathered) {
    KernelPlan k{};
    k.vertexRunStarts = plan.vertexRunStarts.data();
    k.vertexRuns = plan.vertexRuns.data();
    k.normalRunStarts = plan.normalRunStarts.data();
    k.normalRuns = plan.normalRuns.data();
    k.blended = plan.blendedVertices.size();
    k.blendedVertices = plan.blendedVertices.data();
    k.blendedCounts = plan.blendedCounts.data();
    k.blendedBones = plan.blendedBones.data();
    k.blendedWeights = plan.blendedWeights.data();
    k.blendedNormalStarts = plan.blendedNormalStarts.data();
    k.blendedNormals = plan.blendedNormals.data();
    // Without gathered vertices the zeroed fields stand: null pointers, no runs, risingNormals
    // false.
    if (gathered) {
        k.gatheredRuns = gathered->runs.data();
        k.gatheredRunCount = gathered->runs.size();
        k.gatheredBones = gathered->bones.data();
        k.risingNormals = gathered->risingNormals;
    }
    return k;
}

const SkinKernels* SkinKernelsFor(SkinIsa isa) {
    switch (isa) {
        case SkinIsa::kScalar:
            return &ScalarSkinKernels();
        case SkinIsa::kSse2:
            return Sse2SkinKernels();
        case SkinIsa::kAvx2:
            return simd::RunsAvx2() ? Avx2SkinKernels() : nullptr;
    }
    return nullptr;
}

const SkinKernels& DispatchedSkinKernels() {
    static const SkinKernels* const chosen = [] {
        for (const SkinIsa isa : {SkinIsa::kAvx2, SkinIsa::kSse2}) {
            if (const SkinKernels* kernels = SkinKernelsFor(isa))
                return kernels;
        }
        // Reached when both lookups gave null, so the reference returned is never to null.
        return &ScalarSkinKernels();
    }();
    return *chosen;
}

}  // namespace kx::graphics
