// The eight-lane skin kernels, AVX2. This file alone is compiled for AVX2 (the build adds the
// flag), and only the dispatch in skin_kernels.cpp, having asked the processor, reaches it.
//
// What a file compiled for AVX2 defines with external linkage could be linked in place of the
// same definition from another file (inline functions are emitted by every file that uses them
// and the linker keeps one), and would then run on processors without AVX2. So everything here
// has internal linkage, and nothing here calls an inline function of another header: matrices
// and vectors are read through their fields, plans through plain pointers (KernelPlan), and the
// few steps shared with the four-lane kernels (skin_lanes.h) and the SIMD layer's operations
// (foundation/simd.h, simd_avx2.h) have internal linkage too.
#include "skeletal/skin_kernels.h"

#if KX_SIMD_SSE2 && defined(__AVX2__)
#include "foundation/simd_avx2.h"
#include "skeletal/skin_lanes.h"
#include "skeletal/skin_loops.h"

namespace kx::graphics {

namespace {

using namespace skin_lanes;
using namespace simd;

// Eight vectors a register: each element of a matrix's 3x3 part and translation in all eight
// lanes, made once per bone.
struct Lanes8 {
    F8 m[4][3];

    explicit Lanes8(const math::Mat44& w) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] = Splat8(At(w, r, c));
        }
    }
};

template <bool Point>
inline F8 Component8(F8 x, F8 y, F8 z, const Lanes8& w, int c) {
    F8 t = Mul(x, w.m[0][c]);
    t = Add(t, Mul(y, w.m[1][c]));
    t = Add(t, Mul(z, w.m[2][c]));
    if constexpr (Point)
        t = Add(t, w.m[3][c]);
    return t;
}

// Eight vectors: the low half does vectors 0..3 and the high half 4..7, each as Transform4 does
// its four.
template <bool Point>
inline void Transform8(const math::V3* from, math::V3* to, const Lanes8& w) {
    F8 x, y, z;
    LoadXyz8(&from->x, x, y, z);
    StoreXyz8(&to->x, Component8<Point>(x, y, z, w, 0), Component8<Point>(x, y, z, w, 1),
              Component8<Point>(x, y, z, w, 2));
}

// Eight at a time, then four, then one by one.
template <bool Point>
void MoveRuns(const math::V3* from, math::V3* to, const IndexRun* run, const IndexRun* end,
              const math::Mat44& w) {
    const Lanes8 wide(w);
    Lanes narrow;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) narrow.m[r][c] = Low(wide.m[r][c]);
    }
    for (; run != end; ++run) {
        const math::V3* p = from + run->first;
        math::V3* q = to + run->first;
        int32_t i = 0;
        for (; i + 8 <= run->count; i += 8) Transform8<Point>(p + i, q + i, wide);
        if (i + 4 <= run->count) {
            Transform4<Point>(p + i, q + i, narrow);
            i += 4;
        }
        for (; i < run->count; ++i) MoveOne<Point>(p[i], w, q[i]);
    }
}

// A position and its normal side by side, the position in the low four lanes and the normal
// in the high four, so that each bone takes one pass for both. Where the position adds the
// translation the normal adds -0, which leaves every value as it is (x + -0 is x, -0 included):
// each half has the bits of the four-lane form.
struct WidePair {
    F8 x, y, z;

    WidePair(const math::V3& p, const math::V3& n) {
        Split(Set8(p.x, p.y, p.z, 0.0f, n.x, n.y, n.z, 0.0f));
    }
    // From four floats at each: the fourth lane, the next vector's x, is moved and never stored.
    WidePair(const float* p, const float* n) { Split(LoadHalves(p, n)); }

    void Split(F8 v) {
        x = SplatLane<0>(v);
        y = SplatLane<1>(v);
        z = SplatLane<2>(v);
    }

    // Row r in both halves.
    static F8 Row(const math::Mat44& m, int r) { return BroadcastHalves(&m.row[r].x); }

    F8 Moved(const math::Mat44& m) const {
        F8 t = Mul(x, Row(m, 0));
        t = Add(t, Mul(y, Row(m, 1)));
        t = Add(t, Mul(z, Row(m, 2)));
        return Add(t, LowHigh(Row(m, 3), Splat8(-0.0f)));
    }

    F8 Moved(const PairRows& m) const {
        F8 t = Mul(x, LoadAligned8(m.lanes[0]));
        t = Add(t, Mul(y, LoadAligned8(m.lanes[1])));
        t = Add(t, Mul(z, LoadAligned8(m.lanes[2])));
        return Add(t, LoadAligned8(m.lanes[3]));
    }

    F8 Weighted(const BlendOf& b, int k, const math::Mat44* worlds) const {
        return Mul(Broadcast8(&b.weight[k]), Moved(worlds[b.bone[k]]));
    }
};

inline void StorePair(math::V3& p, math::V3& n, F8 pair) {
    skin_lanes::Store(p, Low(pair));
    skin_lanes::Store(n, High(pair));
}

// See moveGathered in skin_kernels.h for the elements past the last that it over-writes. A
// gathered vertex reads four floats at its position and at its normal where both have one more
// element after them, three where not. It writes four at its position where one follows, and
// at its normal inside a run and, after the run, where the runs' normals rise. Inside a run,
// vertex and normal follow from the run's start: addresses that wait on no load let the
// processor run ahead of the stores.
void MoveGathered(const KernelPlan& plan, const math::Mat44* worlds, size_t bones, PairRows* rows,
                  const SkinArrays& a, size_t positions, size_t normals) {
    for (size_t b = 0; b < bones; ++b) {
        for (int r = 0; r < 4; ++r) StoreAligned8(rows[b].lanes[r], WidePair::Row(worlds[b], r));
        StoreAligned8(rows[b].lanes[3], LowHigh(LoadAligned8(rows[b].lanes[3]), Splat8(-0.0f)));
    }
    const int32_t* bone = plan.gatheredBones;
    const GatheredRun* const end = plan.gatheredRuns + plan.gatheredRunCount;
    for (const GatheredRun* next = plan.gatheredRuns; next != end; ++next) {
        const GatheredRun run = *next;
        const math::V3* fromP = a.fromPositions + run.vertex;
        const math::V3* fromN = a.fromNormals + run.normal;
        math::V3* toP = a.positions + run.vertex;
        math::V3* toN = a.normals + run.normal;
        const size_t count = static_cast<size_t>(run.count);
        // The vertices whose four-float reads and writes stay inside the arrays and the run's
        // own elements (or, rising, those written later).
        const bool lastHasMore = static_cast<size_t>(run.vertex) + count < positions &&
                                 static_cast<size_t>(run.normal) + count < normals &&
                                 plan.risingNormals;
        const size_t fast = lastHasMore ? count : count - 1;
        size_t i = 0;
        for (; i < fast; ++i) {
            StoreHalves(&toP[i].x, &toN[i].x,
                        WidePair(&fromP[i].x, &fromN[i].x).Moved(rows[bone[i]]));
        }
        for (; i < count; ++i) {
            const bool more = static_cast<size_t>(run.vertex) + i + 1 < positions &&
                              static_cast<size_t>(run.normal) + i + 1 < normals;
            StorePair(toP[i], toN[i],
                      more ? WidePair(&fromP[i].x, &fromN[i].x).Moved(rows[bone[i]])
                           : WidePair(fromP[i], fromN[i]).Moved(rows[bone[i]]));
        }
        bone += count;
    }
}

void BlendVertices(const KernelPlan& plan, const math::Mat44* worlds, const uint8_t* reached,
                   const SkinArrays& a) {
    BlendEach(plan, worlds, reached, a, [&](int32_t v, int32_t n, const BlendOf& b) {
        const WidePair pair(a.fromPositions[v], a.fromNormals[n]);
        // Two to four bones, written out: a loop would wait on each vertex's count.
        F8 sum = Add(pair.Weighted(b, 0, worlds), pair.Weighted(b, 1, worlds));
        if (b.count > 2)
            sum = Add(sum, pair.Weighted(b, 2, worlds));
        if (b.count > 3)
            sum = Add(sum, pair.Weighted(b, 3, worlds));
        StorePair(a.positions[v], a.normals[n], sum);
    });
}

constexpr SkinKernels kAvx2{SkinIsa::kAvx2,
                            "avx2",
                            skin_loops::MoveBone<MoveRuns<true>, MoveRuns<false>>,
                            skin_loops::MoveBones<MoveRuns<true>, MoveRuns<false>>,
                            MoveGathered,
                            BlendVertices};

}  // namespace

const SkinKernels* Avx2SkinKernels() {
    return &kAvx2;
}

}  // namespace kx::graphics

#else

namespace kx::graphics {

const SkinKernels* Avx2SkinKernels() {
    return nullptr;
}

}  // namespace kx::graphics

#endif
