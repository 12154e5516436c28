// The four-lane steps of the skin kernels, for the SSE2 file and the AVX2 file's short
// tails. Each step performs the scalar form's operations in its order, so every lane has the
// bits of the scalar result. Internal linkage only, and no call into inline functions of other
// headers but the SIMD layer's, which have internal linkage too (a matrix is read through its
// rows' fields): the AVX2 file compiles these for its own
// instruction set, and no copy of them may stand in for another file's.
#pragma once

#include <cstdint>

#include "foundation/math.h"
#include "foundation/simd.h"
#include "skeletal/skin_loops.h"

namespace kx::graphics::skin_lanes {

using simd::F4;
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
    F4 m[4][3];
};

[[gnu::always_inline]] static inline Lanes LanesOf(const math::Mat44& w) {
    Lanes lanes;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) lanes.m[r][c] = simd::Splat(At(w, r, c));
    }
    return lanes;
}

// One component of v * M for four vectors: ((x m0c + y m1c) + z m2c) + m3c. Directions
// (normals) leave out the translation.
template <bool Point>
[[gnu::always_inline]] static inline F4 Component(F4 x, F4 y, F4 z, const Lanes& w, int c) {
    using simd::Add, simd::Mul;
    F4 t = Mul(x, w.m[0][c]);
    t = Add(t, Mul(y, w.m[1][c]));
    t = Add(t, Mul(z, w.m[2][c]));
    if constexpr (Point)
        t = Add(t, w.m[3][c]);
    return t;
}

// Four consecutive V3 (12 floats) as x, y and z lanes, transformed, and stored at `to`, which may
// be `from`.
template <bool Point>
[[gnu::always_inline]] static inline void Transform4(const math::V3* from, math::V3* to,
                                                     const Lanes& w) {
    F4 x, y, z;
    simd::LoadXyz4(&from->x, x, y, z);
    simd::StoreXyz4(&to->x, Component<Point>(x, y, z, w, 0), Component<Point>(x, y, z, w, 1),
                    Component<Point>(x, y, z, w, 2));
}

// The three low lanes of sum into v; the fourth is left alone.
[[gnu::always_inline]] static inline void Store(math::V3& v, F4 sum) {
    simd::Store3(&v.x, sum);
}

// Vectors moved one at a time, the three components in one register (four lanes across
// vertices would need each lane's matrices gathered element by element, which costs more than
// it saves): x row0 + y row1 + z row2 (+ row3).
template <bool Point>
[[gnu::always_inline]] static inline F4 Apply(F4 x, F4 y, F4 z, const math::Mat44& m) {
    using simd::Add, simd::Load, simd::Mul;
    F4 t = Mul(x, Load(&m.row[0].x));
    t = Add(t, Mul(y, Load(&m.row[1].x)));
    t = Add(t, Mul(z, Load(&m.row[2].x)));
    if constexpr (Point)
        t = Add(t, Load(&m.row[3].x));
    return t;
}

// Each component of a vector in all four lanes.
struct Splat {
    F4 x, y, z;
};

[[gnu::always_inline]] static inline Splat SplatOf(const math::V3& v) {
    return {simd::Splat(v.x), simd::Splat(v.y), simd::Splat(v.z)};
}

template <bool Point>
[[gnu::always_inline]] static inline F4 Weighted(const Splat& s, const BlendOf& b, int k,
                                                 const math::Mat44* worlds) {
    return simd::Mul(simd::Splat(b.weight[k]), Apply<Point>(s.x, s.y, s.z, worlds[b.bone[k]]));
}

// The weighted sum over a blended vertex's bones of what each world matrix makes of `from`:
// w0 t0, then sum + wk tk in bone order.
template <bool Point>
[[gnu::always_inline]] static inline void Blend(const math::V3& from, math::V3& to,
                                                const BlendOf& b, const math::Mat44* worlds) {
    const Splat s = SplatOf(from);
    F4 sum = Weighted<Point>(s, b, 0, worlds);
    for (int k = 1; k < b.count; ++k) sum = simd::Add(sum, Weighted<Point>(s, b, k, worlds));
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
