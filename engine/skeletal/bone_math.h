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

// a * b as math::Mat44's product computes it (the same operations in the same order, so the
// same bits), written out for the pose and skin loops, which compose a few matrices per bone.
[[gnu::always_inline]] inline math::Mat44 Compose(const math::Mat44& a, const math::Mat44& b) {
#if KX_BONE_MATH_SSE
    const __m128 b0 = _mm_loadu_ps(&b.row[0].x), b1 = _mm_loadu_ps(&b.row[1].x);
    const __m128 b2 = _mm_loadu_ps(&b.row[2].x), b3 = _mm_loadu_ps(&b.row[3].x);
    // Column 3 of the result is (0, 0, 0, 1) whatever its terms give.
    const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 w1 = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    math::Mat44 r;
    for (int i = 0; i < 4; ++i) {
        const math::V4& ai = a.row[i];
        __m128 t = _mm_mul_ps(_mm_set1_ps(ai.x), b0);
        t = _mm_add_ps(t, _mm_mul_ps(_mm_set1_ps(ai.y), b1));
        t = _mm_add_ps(t, _mm_mul_ps(_mm_set1_ps(ai.z), b2));
        if (i == 3)
            t = _mm_or_ps(_mm_and_ps(_mm_add_ps(t, b3), keep), w1);
        else
            t = _mm_and_ps(t, keep);
        _mm_storeu_ps(&r.row[i].x, t);
    }
    return r;
#else
    return a * b;
#endif
}

// math::Slerp(q0, q1, t), bit for bit: the same calls on the same arguments. When t is 1/2 the
// two arcs' angles are the same float, so their sine is taken once.
[[gnu::always_inline]] inline math::Quat PoseSlerp(const math::Quat& q0, const math::Quat& q1,
                                                   float t) {
    const float theta = std::acos(math::detail::ClampCosine(math::Dot(q0, q1)));
    if (theta < math::Eps4)
        return q0;
    const float sinTheta = std::sin(theta);
    const float before = (1.0f - t) * theta, after = t * theta;
    const float sinBefore = std::sin(before);
    const float sinAfter =
        std::bit_cast<uint32_t>(after) == std::bit_cast<uint32_t>(before) ? sinBefore : std::sin(after);
    return q0 * (sinBefore / sinTheta) + q1 * (sinAfter / sinTheta);
}

}  // namespace kx::graphics
