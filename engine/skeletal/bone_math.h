// The matrix and rotation arithmetic of the pose and skin loops, written out so that it inlines
// into them, each function giving the bits of the math types' own operations.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/math.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KX_BONE_MATH_SSE 1
#else
#define KX_BONE_MATH_SSE 0
#endif

namespace kx::graphics {

#if KX_BONE_MATH_SSE
// The four rows of a matrix held in registers.
struct Rows {
    __m128 r[4];
};

[[gnu::always_inline]] inline Rows LoadRows(const math::Mat44& m) {
    return {{_mm_loadu_ps(&m.row[0].x), _mm_loadu_ps(&m.row[1].x), _mm_loadu_ps(&m.row[2].x),
             _mm_loadu_ps(&m.row[3].x)}};
}

[[gnu::always_inline]] inline void StoreRows(const Rows& m, math::Mat44& out) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) _mm_storeu_ps(&out.row[i].x, m.r[i]);
}

// Row i of Compose(a, b) from a's row i spread over four registers: ai.x b0 + ai.y b1 + ai.z b2,
// plus b3 in row 3, column 3 then 0 (1 in row 3).
[[gnu::always_inline]] inline __m128 ComposeRow(int i, __m128 x, __m128 y, __m128 z, const Rows& b) {
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    __m128 t = _mm_mul_ps(x, b.r[0]);
    t = _mm_add_ps(t, _mm_mul_ps(y, b.r[1]));
    t = _mm_add_ps(t, _mm_mul_ps(z, b.r[2]));
    if (i == 3)
        return _mm_or_ps(_mm_and_ps(_mm_add_ps(t, b.r[3]), keep), _mm_setr_ps(0, 0, 0, 1.0f));
    return _mm_and_ps(t, keep);
}

// Compose(a, b), a read from memory.
[[gnu::always_inline]] inline Rows ComposeRows(const math::Mat44& a, const Rows& b) {
    Rows r;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const math::V4& ai = a.row[i];
        r.r[i] = ComposeRow(i, _mm_set1_ps(ai.x), _mm_set1_ps(ai.y), _mm_set1_ps(ai.z), b);
    }
    return r;
}

// Compose(a, b), a in registers.
[[gnu::always_inline]] inline Rows ComposeRows(const Rows& a, const Rows& b) {
    Rows r;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128 ai = a.r[i];
        r.r[i] = ComposeRow(i, _mm_shuffle_ps(ai, ai, 0x00), _mm_shuffle_ps(ai, ai, 0x55),
                            _mm_shuffle_ps(ai, ai, 0xAA), b);
    }
    return r;
}
#endif

// a * b as math::Mat44's product computes it (the same operations in the same order, so the
// same bits), written out for the pose and skin loops, which compose a few matrices per bone.
[[gnu::always_inline]] inline math::Mat44 Compose(const math::Mat44& a, const math::Mat44& b) {
#if KX_BONE_MATH_SSE
    math::Mat44 r;
    StoreRows(ComposeRows(a, LoadRows(b)), r);
    return r;
#else
    return a * b;
#endif
}

// A posed bone's local matrix: Compose(Compose(toBoneSpace, P), fromBoneSpace), where P is the
// diagonal scale matrix composed with Mat44(rotation), its translation then set to position.
// Every row stays in registers from the rotation's terms to the result.
[[gnu::always_inline]] inline math::Mat44 PoseBoneMatrix(const math::V3& scale,
                                                         const math::Quat& rotation,
                                                         const math::V3& position,
                                                         const math::Mat44& toBoneSpace,
                                                         const math::Mat44& fromBoneSpace) {
#if KX_BONE_MATH_SSE
    math::V3 q[3];
    math::detail::QuatRotationRows(rotation, q);
    const Rows turn = {{_mm_setr_ps(q[0].x, q[0].y, q[0].z, 0.0f),
                        _mm_setr_ps(q[1].x, q[1].y, q[1].z, 0.0f),
                        _mm_setr_ps(q[2].x, q[2].y, q[2].z, 0.0f), _mm_setr_ps(0, 0, 0, 1.0f)}};
    // The scale matrix's rows, its zeros included: each adds its (signed) zero terms.
    const __m128 zero = _mm_setzero_ps();
    Rows pose;
    pose.r[0] = ComposeRow(0, _mm_set1_ps(scale.x), zero, zero, turn);
    pose.r[1] = ComposeRow(1, zero, _mm_set1_ps(scale.y), zero, turn);
    pose.r[2] = ComposeRow(2, zero, zero, _mm_set1_ps(scale.z), turn);
    pose.r[3] = _mm_setr_ps(position.x, position.y, position.z, 1.0f);
    math::Mat44 r;
    StoreRows(ComposeRows(ComposeRows(toBoneSpace, pose), LoadRows(fromBoneSpace)), r);
    return r;
#else
    math::Mat44 m;
    m(0, 0) = scale.x;
    m(1, 1) = scale.y;
    m(2, 2) = scale.z;
    m = Compose(m, math::Mat44(rotation));
    m.SetTranslation(position);
    return Compose(Compose(toBoneSpace, m), fromBoneSpace);
#endif
}

// math::Slerp(q0, q1, t), bit for bit: the same calls on the same arguments. When t is 1/2 the
// two arcs' angles are the same float, so their sine and its share are taken once.
[[gnu::always_inline]] inline math::Quat PoseSlerp(const math::Quat& q0, const math::Quat& q1,
                                                   float t) {
    const float theta = std::acos(math::detail::ClampCosine(math::Dot(q0, q1)));
    if (theta < math::Eps4)
        return q0;
    const float sinTheta = std::sin(theta);
    const float before = (1.0f - t) * theta, after = t * theta;
    const float wBefore = std::sin(before) / sinTheta;
    const float wAfter = std::bit_cast<uint32_t>(after) == std::bit_cast<uint32_t>(before)
                             ? wBefore
                             : std::sin(after) / sinTheta;
    return q0 * wBefore + q1 * wAfter;
}

}  // namespace kx::graphics
