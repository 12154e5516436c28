// The eight-lane skin kernels, AVX2. This file alone is compiled for AVX2 (the build adds the
// flag), and only the dispatch in skin_kernels.cpp, having asked the processor, reaches it.
//
// What a file compiled for AVX2 defines with external linkage could be linked in place of the
// same definition from another file (inline functions are emitted by every file that uses them
// and the linker keeps one), and would then run on processors without AVX2. So everything here
// has internal linkage, and nothing here calls an inline function of another header: matrices
// and vectors are read through their fields, plans through plain pointers (KernelPlan), and the
// few steps shared with the four-lane kernels (skin_lanes.h) have internal linkage too.
#include "skeletal/skin_kernels.h"

#if KX_SKIN_X86 && defined(__AVX2__)
#include <immintrin.h>

#include "skeletal/skin_lanes.h"
#include "skeletal/skin_loops.h"

namespace kx::graphics {

namespace {

using namespace skin_lanes;

// Eight vectors a register: each element of a matrix's 3x3 part and translation in all eight
// lanes, made once per bone.
struct Lanes8 {
    __m256 m[4][3];

    explicit Lanes8(const math::Mat44& w) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] = _mm256_set1_ps(At(w, r, c));
        }
    }
};

template <bool Point>
inline __m256 Component8(__m256 x, __m256 y, __m256 z, const Lanes8& w, int c) {
    __m256 t = _mm256_mul_ps(x, w.m[0][c]);
    t = _mm256_add_ps(t, _mm256_mul_ps(y, w.m[1][c]));
    t = _mm256_add_ps(t, _mm256_mul_ps(z, w.m[2][c]));
    if constexpr (Point)
        t = _mm256_add_ps(t, w.m[3][c]);
    return t;
}

// Two halves of 128 bits from f and f + 12 floats: the shuffles work inside each half, so the low
// half does vectors 0..3 and the high half 4..7, each as Transform4 does its four.
inline __m256 LoadHalves(const float* f) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 12), 1);
}

inline void StoreHalves(float* f, __m256 v) {
    _mm_storeu_ps(f, _mm256_castps256_ps128(v));
    _mm_storeu_ps(f + 12, _mm256_extractf128_ps(v, 1));
}

template <bool Point>
inline void Transform8(const math::V3* from, math::V3* to, const Lanes8& w) {
    const float* f = &from->x;
    const __m256 a = LoadHalves(f), b = LoadHalves(f + 4), c = LoadHalves(f + 8);
    const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
    const __m256 x = _mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
    const __m256 y = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 z = _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1));
    const __m256 X = Component8<Point>(x, y, z, w, 0);
    const __m256 Y = Component8<Point>(x, y, z, w, 1);
    const __m256 Z = Component8<Point>(x, y, z, w, 2);
    const __m256 XY = _mm256_shuffle_ps(X, Y, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 YZ = _mm256_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 ZX = _mm256_shuffle_ps(Z, X, _MM_SHUFFLE(3, 1, 2, 0));
    float* t = &to->x;
    StoreHalves(t, _mm256_shuffle_ps(XY, ZX, _MM_SHUFFLE(2, 0, 2, 0)));
    StoreHalves(t + 4, _mm256_shuffle_ps(YZ, XY, _MM_SHUFFLE(3, 1, 2, 0)));
    StoreHalves(t + 8, _mm256_shuffle_ps(ZX, YZ, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Eight at a time, then four, then one by one.
template <bool Point>
void MoveRuns(const math::V3* from, math::V3* to, const IndexRun* run, const IndexRun* end,
              const math::Mat44& w) {
    const Lanes8 wide(w);
    Lanes narrow;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) narrow.m[r][c] = _mm256_castps256_ps128(wide.m[r][c]);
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
    __m256 x, y, z;

    WidePair(const math::V3& p, const math::V3& n) {
        Split(_mm256_setr_ps(p.x, p.y, p.z, 0.0f, n.x, n.y, n.z, 0.0f));
    }
    // From four floats at each: the fourth lane, the next vector's x, is moved and never stored.
    WidePair(const float* p, const float* n) {
        Split(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(n), 1));
    }

    void Split(__m256 v) {
        x = _mm256_permute_ps(v, _MM_SHUFFLE(0, 0, 0, 0));
        y = _mm256_permute_ps(v, _MM_SHUFFLE(1, 1, 1, 1));
        z = _mm256_permute_ps(v, _MM_SHUFFLE(2, 2, 2, 2));
    }

    // Row r in both halves.
    static __m256 Row(const math::Mat44& m, int r) {
        return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m.row[r].x));
    }

    __m256 Moved(const math::Mat44& m) const {
        __m256 t = _mm256_mul_ps(x, Row(m, 0));
        t = _mm256_add_ps(t, _mm256_mul_ps(y, Row(m, 1)));
        t = _mm256_add_ps(t, _mm256_mul_ps(z, Row(m, 2)));
        return _mm256_add_ps(t, _mm256_blend_ps(Row(m, 3), _mm256_set1_ps(-0.0f), 0xF0));
    }

    __m256 Moved(const PairRows& m) const {
        __m256 t = _mm256_mul_ps(x, _mm256_load_ps(m.lanes[0]));
        t = _mm256_add_ps(t, _mm256_mul_ps(y, _mm256_load_ps(m.lanes[1])));
        t = _mm256_add_ps(t, _mm256_mul_ps(z, _mm256_load_ps(m.lanes[2])));
        return _mm256_add_ps(t, _mm256_load_ps(m.lanes[3]));
    }

    __m256 Weighted(const BlendOf& b, int k, const math::Mat44* worlds) const {
        return _mm256_mul_ps(_mm256_broadcast_ss(&b.weight[k]), Moved(worlds[b.bone[k]]));
    }
};

inline void StorePair(math::V3& p, math::V3& n, __m256 pair) {
    Store(p, _mm256_castps256_ps128(pair));
    Store(n, _mm256_extractf128_ps(pair, 1));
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
        for (int r = 0; r < 4; ++r) _mm256_store_ps(rows[b].lanes[r], WidePair::Row(worlds[b], r));
        _mm256_store_ps(rows[b].lanes[3], _mm256_blend_ps(_mm256_load_ps(rows[b].lanes[3]),
                                                          _mm256_set1_ps(-0.0f), 0xF0));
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
            const __m256 moved = WidePair(&fromP[i].x, &fromN[i].x).Moved(rows[bone[i]]);
            _mm_storeu_ps(&toP[i].x, _mm256_castps256_ps128(moved));
            _mm_storeu_ps(&toN[i].x, _mm256_extractf128_ps(moved, 1));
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
        __m256 sum = _mm256_add_ps(pair.Weighted(b, 0, worlds), pair.Weighted(b, 1, worlds));
        if (b.count > 2)
            sum = _mm256_add_ps(sum, pair.Weighted(b, 2, worlds));
        if (b.count > 3)
            sum = _mm256_add_ps(sum, pair.Weighted(b, 3, worlds));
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
