// The four-lane skin kernels, SSE2: what every x86-64 processor has.
#include "skeletal/skin_kernels.h"

#if KX_SIMD_SSE2
#include "skeletal/skin_lanes.h"
#include "skeletal/skin_loops.h"

namespace kx::graphics {

namespace {

using namespace skin_lanes;

// Four at a time, then one by one.
template <bool Point>
void MoveRuns(const math::V3* from, math::V3* to, const IndexRun* run, const IndexRun* end,
              const math::Mat44& w) {
    // Splatted once for the whole list of runs, since all of them belong to one bone.
    const Lanes lanes = LanesOf(w);
    for (; run != end; ++run) {
        const math::V3* p = from + run->first;
        math::V3* q = to + run->first;
        int32_t i = 0;
        // Transform4 loads and stores twelve floats, so a group starts only where four vectors
        // remain in the run; otherwise it would move vertices of other runs. A count of 10 takes
        // groups at 0 and 4, then vectors 8 and 9 singly.
        for (; i + 4 <= run->count; i += 4) Transform4<Point>(p + i, q + i, lanes);
        for (; i < run->count; ++i) MoveOne<Point>(p[i], w, q[i]);
    }
}

// A vertex and its one normal moved by one bone, four lanes each.
void MoveGathered(const KernelPlan& plan, const math::Mat44* worlds, size_t, PairRows*,
                  const SkinArrays& a, size_t, size_t) {
    skin_loops::ForGathered(plan, worlds, [&](int32_t v, int32_t n, const math::Mat44& w) {
        const Splat p = SplatOf(a.fromPositions[v]), d = SplatOf(a.fromNormals[n]);
        // Apply also computes a fourth lane from the matrix's last column, but Store writes three,
        // so the neighbouring element stays untouched and no later write has to repair it.
        Store(a.positions[v], Apply<true>(p.x, p.y, p.z, w));
        Store(a.normals[n], Apply<false>(d.x, d.y, d.z, w));
    });
}

void BlendVertices(const KernelPlan& plan, const math::Mat44* worlds, const uint8_t* reached,
                   const SkinArrays& a) {
    // This callback sees vertices with one normal; BlendEach handles the others itself, with the
    // same steps.
    BlendEach(plan, worlds, reached, a, [&](int32_t v, int32_t n, const BlendOf& b) {
        const Splat sp = SplatOf(a.fromPositions[v]), sn = SplatOf(a.fromNormals[n]);
        F4 position = Weighted<true>(sp, b, 0, worlds);
        F4 normal = Weighted<false>(sn, b, 0, worlds);
        // Terms are added strictly in bone order because float addition is not associative:
        // another order could round differently from the scalar table.
        for (int k = 1; k < b.count; ++k) {
            position = simd::Add(position, Weighted<true>(sp, b, k, worlds));
            normal = simd::Add(normal, Weighted<false>(sn, b, k, worlds));
        }
        Store(a.positions[v], position);
        Store(a.normals[n], normal);
    });
}

constexpr SkinKernels kSse2{SkinIsa::kSse2,
                            "sse2",
                            skin_loops::MoveBone<MoveRuns<true>, MoveRuns<false>>,
                            skin_loops::MoveBones<MoveRuns<true>, MoveRuns<false>>,
                            MoveGathered,
                            BlendVertices};

}  // namespace

const SkinKernels* Sse2SkinKernels() {
    return &kSse2;
}

}  // namespace kx::graphics

#else

namespace kx::graphics {

const SkinKernels* Sse2SkinKernels() {
    // Null makes the dispatcher move on to the scalar table.
    return nullptr;
}

}  // namespace kx::graphics

#endif
