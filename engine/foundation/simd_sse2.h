// The SSE2 form of the four-lane layer: included by foundation/simd.h alone.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// Internal linkage, always inlined (see foundation/simd.h).
#ifndef KX_SIMD_INLINE
#if defined(__GNUC__) || defined(__clang__)
#define KX_SIMD_INLINE [[gnu::always_inline]] static inline
#else
#define KX_SIMD_INLINE static inline
#endif
#endif

namespace kx::simd {

using F4 = __m128;
using I4 = __m128i;

// Float lanes.
KX_SIMD_INLINE F4 Load(const float* f) {
    return _mm_loadu_ps(f);
}
KX_SIMD_INLINE F4 LoadAligned(const float* f) {
    return _mm_load_ps(f);
}
KX_SIMD_INLINE void Store(float* f, F4 v) {
    _mm_storeu_ps(f, v);
}
KX_SIMD_INLINE void StoreAligned(float* f, F4 v) {
    _mm_store_ps(f, v);
}
// Lanes 0..2 into f[0..2]; f[3] is not touched.
KX_SIMD_INLINE void Store3(float* f, F4 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(f), v);
    _mm_store_ss(f + 2, _mm_movehl_ps(v, v));
}
KX_SIMD_INLINE F4 Splat(float x) {
    return _mm_set1_ps(x);
}
KX_SIMD_INLINE F4 Set(float x, float y, float z, float w) {
    return _mm_setr_ps(x, y, z, w);
}
KX_SIMD_INLINE F4 Zero() {
    return _mm_setzero_ps();
}
KX_SIMD_INLINE float First(F4 v) {
    return _mm_cvtss_f32(v);
}

KX_SIMD_INLINE F4 Add(F4 a, F4 b) {
    return _mm_add_ps(a, b);
}
KX_SIMD_INLINE F4 Sub(F4 a, F4 b) {
    return _mm_sub_ps(a, b);
}
KX_SIMD_INLINE F4 Mul(F4 a, F4 b) {
    return _mm_mul_ps(a, b);
}
KX_SIMD_INLINE F4 Div(F4 a, F4 b) {
    return _mm_div_ps(a, b);
}
KX_SIMD_INLINE F4 Sqrt(F4 a) {
    return _mm_sqrt_ps(a);
}

// Comparisons give all ones in a lane where they hold, zero elsewhere.
KX_SIMD_INLINE F4 Greater(F4 a, F4 b) {
    return _mm_cmpgt_ps(a, b);
}
KX_SIMD_INLINE F4 Less(F4 a, F4 b) {
    return _mm_cmplt_ps(a, b);
}
// Bit 0..3: the sign bit of lanes 0..3.
KX_SIMD_INLINE int SignMask(F4 v) {
    return _mm_movemask_ps(v);
}

KX_SIMD_INLINE F4 And(F4 a, F4 b) {
    return _mm_and_ps(a, b);
}
KX_SIMD_INLINE F4 Or(F4 a, F4 b) {
    return _mm_or_ps(a, b);
}
// ~a & b.
KX_SIMD_INLINE F4 AndNot(F4 a, F4 b) {
    return _mm_andnot_ps(a, b);
}

// a[I0] a[I1] b[I2] b[I3].
template <int I0, int I1, int I2, int I3>
KX_SIMD_INLINE F4 Shuffle(F4 a, F4 b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(I3, I2, I1, I0));
}

// The bits of integer lanes as float lanes, and int32 lanes converted to float.
KX_SIMD_INLINE F4 AsF4(I4 v) {
    return _mm_castsi128_ps(v);
}
KX_SIMD_INLINE F4 ToF4(I4 v) {
    return _mm_cvtepi32_ps(v);
}

// Integer lanes: 16 bytes, read as the operation says.
KX_SIMD_INLINE I4 LoadI4(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
KX_SIMD_INLINE void StoreI4(void* p, I4 v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
// The low 4 or 8 bytes, the rest zero; and the low 8 bytes out.
KX_SIMD_INLINE I4 FromU32(uint32_t x) {
    return _mm_cvtsi32_si128(static_cast<int>(x));
}
KX_SIMD_INLINE I4 FromU64(uint64_t x) {
    return _mm_cvtsi64_si128(static_cast<int64_t>(x));
}
KX_SIMD_INLINE uint64_t LowU64(I4 v) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(v));
}
KX_SIMD_INLINE I4 ZeroI4() {
    return _mm_setzero_si128();
}
KX_SIMD_INLINE I4 SetI32(int32_t a, int32_t b, int32_t c, int32_t d) {
    return _mm_setr_epi32(a, b, c, d);
}
KX_SIMD_INLINE I4 SplatI32(int32_t x) {
    return _mm_set1_epi32(x);
}
KX_SIMD_INLINE I4 SetI16(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f,
                         int16_t g, int16_t h) {
    return _mm_setr_epi16(a, b, c, d, e, f, g, h);
}
KX_SIMD_INLINE I4 SplatI16(int16_t x) {
    return _mm_set1_epi16(x);
}
KX_SIMD_INLINE I4 SplatU8(uint8_t x) {
    return _mm_set1_epi8(static_cast<char>(x));
}

KX_SIMD_INLINE I4 And(I4 a, I4 b) {
    return _mm_and_si128(a, b);
}
KX_SIMD_INLINE I4 Or(I4 a, I4 b) {
    return _mm_or_si128(a, b);
}
KX_SIMD_INLINE I4 Xor(I4 a, I4 b) {
    return _mm_xor_si128(a, b);
}
// ~a & b.
KX_SIMD_INLINE I4 AndNot(I4 a, I4 b) {
    return _mm_andnot_si128(a, b);
}

// Wrapping lane arithmetic.
KX_SIMD_INLINE I4 AddI32(I4 a, I4 b) {
    return _mm_add_epi32(a, b);
}
KX_SIMD_INLINE I4 SubI32(I4 a, I4 b) {
    return _mm_sub_epi32(a, b);
}
KX_SIMD_INLINE I4 EqualI32(I4 a, I4 b) {
    return _mm_cmpeq_epi32(a, b);
}
KX_SIMD_INLINE I4 AddI16(I4 a, I4 b) {
    return _mm_add_epi16(a, b);
}
KX_SIMD_INLINE I4 SubI16(I4 a, I4 b) {
    return _mm_sub_epi16(a, b);
}
KX_SIMD_INLINE I4 MaxI16(I4 a, I4 b) {
    return _mm_max_epi16(a, b);
}
KX_SIMD_INLINE I4 GreaterI16(I4 a, I4 b) {
    return _mm_cmpgt_epi16(a, b);
}
// Pairs of int16 products summed into int32 lanes: a0 b0 + a1 b1, ...
KX_SIMD_INLINE I4 MulAddI16(I4 a, I4 b) {
    return _mm_madd_epi16(a, b);
}
KX_SIMD_INLINE I4 AddU8(I4 a, I4 b) {
    return _mm_add_epi8(a, b);
}
KX_SIMD_INLINE I4 SubU8(I4 a, I4 b) {
    return _mm_sub_epi8(a, b);
}
// (a + b + 1) >> 1 per byte.
KX_SIMD_INLINE I4 AverageU8(I4 a, I4 b) {
    return _mm_avg_epu8(a, b);
}
// Bit i: the top bit of byte i.
KX_SIMD_INLINE int ByteMask(I4 v) {
    return _mm_movemask_epi8(v);
}
// The sums of bytes 0..7 and 8..15, in the low 16 bits of int32 lanes 0 and 2 (1 and 3 zero).
KX_SIMD_INLINE I4 SumBytes(I4 v) {
    return _mm_sad_epu8(v, _mm_setzero_si128());
}
// Bytes 0..7 or 8..15 widened to eight uint16 lanes, and uint16 lanes 0..3 to four uint32 lanes.
KX_SIMD_INLINE I4 WidenLowU8(I4 v) {
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
KX_SIMD_INLINE I4 WidenHighU8(I4 v) {
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
KX_SIMD_INLINE I4 WidenLowU16(I4 v) {
    return _mm_unpacklo_epi16(v, _mm_setzero_si128());
}
// Int16 lanes to bytes 0..7 (and again in 8..15), saturated to 0..255.
KX_SIMD_INLINE I4 NarrowU8(I4 v) {
    return _mm_packus_epi16(v, v);
}

}  // namespace kx::simd
