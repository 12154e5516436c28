// The four-lane (SSE2) steps of the skin kernels, for the SSE2 file and the AVX2 file's short
// tails. Each step performs the scalar form's operations in its order, so every lane has the
// bits of the scalar result. Internal linkage only, and no call into inline functions of other
// headers (a matrix is read through its rows' fields): the AVX2 file compiles these for its own
// instruction set, and no copy of them may stand in for another file's.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "foundation/math.h"
#include "skeletal/skin_loops.h"

namespace kx::graphics::skin_lanes {

using skin_loops::BlendOf;

// Element c of row r.
[[gnu::always_inline]] static inline float At(const math::Mat44& w, int r, int c) {
    return (&w.row[r].x)[c];
}

// One vector by the scalar form: the components of v * W, or of v times W's 3x3 part, each
// ((x m0c + y m1c) + z m2c) + m3c. `out` may be `v`.
template <bool Point>
[[gnu::always_inline]] static inline void MoveOne(const math::V3& v, const math::Mat44& w,
                                                  math::V3& out) {
    float c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = v.x * At(w, 0, k) + v.y * At(w, 1, k) + v.z * At(w, 2, k);
        if constexpr (Point)
            c[k] = c[k] + At(w, 3, k);
    }
    out.x = c[0];
    out.y = c[1];
    out.z = c[2];
}

// Each element of a matrix's 3x3 part and translation in all four lanes, for four vectors at
// once; made once per bone, so the loop reads no matrix.
struct Lanes {
    __m128 m[4][3];
};

[[gnu::always_inline]] static inline Lanes LanesOf(const math::Mat44& w) {
    Lanes lanes;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) lanes.m[r][c] = _mm_set1_ps(At(w, r, c));
    }
    return lanes;
}

// One component of v * M for four vectors: ((x m0c + y m1c) + z m2c) + m3c. Directions
// (normals) leave out the translation.
template <bool Point>
[[gnu::always_inline]] static inline __m128 Component(__m128 x, __m128 y, __m128 z, const Lanes& w,
                                                      int c) {
    __m128 t = _mm_mul_ps(x, w.m[0][c]);
    t = _mm_add_ps(t, _mm_mul_ps(y, w.m[1][c]));
    t = _mm_add_ps(t, _mm_mul_ps(z, w.m[2][c]));
    if constexpr (Point)
        t = _mm_add_ps(t, w.m[3][c]);
    return t;
}

// Four consecutive V3 (12 floats), loaded as three registers a = x0 y0 z0 x1, b = y1 z1 x2 y2,
// c = z2 x3 y3 z3, turned into x, y and z registers (five shuffles), transformed, and turned back
// (six) into the three registers stored at `to`, which may be `from`.
template <bool Point>
[[gnu::always_inline]] static inline void Transform4(const math::V3* from, math::V3* to,
                                                     const Lanes& w) {
    const float* f = &from->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 xy = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 yz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    const __m128 x = _mm_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 y = _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 z = _mm_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1));
    const __m128 X = Component<Point>(x, y, z, w, 0);
    const __m128 Y = Component<Point>(x, y, z, w, 1);
    const __m128 Z = Component<Point>(x, y, z, w, 2);
    const __m128 XY = _mm_shuffle_ps(X, Y, _MM_SHUFFLE(2, 0, 2, 0));  // X0 X2 Y0 Y2
    const __m128 YZ = _mm_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 1, 3, 1));  // Y1 Y3 Z1 Z3
    const __m128 ZX = _mm_shuffle_ps(Z, X, _MM_SHUFFLE(3, 1, 2, 0));  // Z0 Z2 X1 X3
    float* t = &to->x;
    _mm_storeu_ps(t, _mm_shuffle_ps(XY, ZX, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(t + 4, _mm_shuffle_ps(YZ, XY, _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_storeu_ps(t + 8, _mm_shuffle_ps(ZX, YZ, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The three low lanes of sum into v; the fourth is left alone.
[[gnu::always_inline]] static inline void Store(math::V3& v, __m128 sum) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), sum);
    _mm_store_ss(&v.z, _mm_movehl_ps(sum, sum));
}

// Vectors moved one at a time, the three components in one register (four lanes across
// vertices would need each lane's matrices gathered element by element, which costs more than
// it saves): x row0 + y row1 + z row2 (+ row3).
template <bool Point>
[[gnu::always_inline]] static inline __m128 Apply(__m128 x, __m128 y, __m128 z,
                                                  const math::Mat44& m) {
    __m128 t = _mm_mul_ps(x, _mm_loadu_ps(&m.row[0].x));
    t = _mm_add_ps(t, _mm_mul_ps(y, _mm_loadu_ps(&m.row[1].x)));
    t = _mm_add_ps(t, _mm_mul_ps(z, _mm_loadu_ps(&m.row[2].x)));
    if constexpr (Point)
        t = _mm_add_ps(t, _mm_loadu_ps(&m.row[3].x));
    return t;
}

// Each component of a vector in all four lanes.
struct Splat {
    __m128 x, y, z;
};

[[gnu::always_inline]] static inline Splat SplatOf(const math::V3& v) {
    return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)};
}

template <bool Point>
[[gnu::always_inline]] static inline __m128 Weighted(const Splat& s, const BlendOf& b, int k,
                                                     const math::Mat44* worlds) {
    return _mm_mul_ps(_mm_set1_ps(b.weight[k]), Apply<Point>(s.x, s.y, s.z, worlds[b.bone[k]]));
}

// The weighted sum over a blended vertex's bones of what each world matrix makes of `from`:
// w0 t0, then sum + wk tk in bone order.
template <bool Point>
[[gnu::always_inline]] static inline void Blend(const math::V3& from, math::V3& to,
                                                const BlendOf& b, const math::Mat44* worlds) {
    const Splat s = SplatOf(from);
    __m128 sum = Weighted<Point>(s, b, 0, worlds);
    for (int k = 1; k < b.count; ++k) sum = _mm_add_ps(sum, Weighted<Point>(s, b, k, worlds));
    Store(to, sum);
}

// SkinKernels::blendVertices with pair(vertex, normal, blend) for a vertex with one normal and
// the four-lane Blend for the others.
template <typename Pair>
[[gnu::always_inline]] static inline void BlendEach(const KernelPlan& plan,
                                                    const math::Mat44* worlds,
                                                    const uint8_t* reached, const SkinArrays& a,
                                                    Pair pair) {
    skin_loops::BlendVertices(
        plan, reached, pair,
        [&](int32_t v, const BlendOf& b) {
            Blend<true>(a.fromPositions[v], a.positions[v], b, worlds);
        },
        [&](int32_t n, const BlendOf& b) {
            Blend<false>(a.fromNormals[n], a.normals[n], b, worlds);
        });
}

}  // namespace kx::graphics::skin_lanes
