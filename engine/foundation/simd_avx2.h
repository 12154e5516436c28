// Eight-lane (AVX2) operations beside the four-lane layer, for the files compiled for AVX2 alone
// (the build adds -mavx2 to them, and only a dispatch that has asked RunsAvx2 calls into them).
// Like the rest of the layer, everything here has internal linkage and is always inlined, so no
// definition compiled for AVX2 can stand in for another file's. No scalar twin: a build on the
// twin has no AVX2 kernels.
#pragma once

#include <immintrin.h>

#include "foundation/simd.h"

#if !KX_SIMD_SSE2 || !defined(__AVX2__)
#error "foundation/simd_avx2.h is for files compiled for AVX2 on the SSE2 form of the layer"
#endif

namespace kx::simd {

using F8 = __m256;

KX_SIMD_INLINE F8 Splat8(float x) {
    return _mm256_set1_ps(x);
}
// One float at f in all eight lanes, and four floats at f in both halves.
KX_SIMD_INLINE F8 Broadcast8(const float* f) {
    return _mm256_broadcast_ss(f);
}
KX_SIMD_INLINE F8 BroadcastHalves(const float* f) {
    return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(f));
}
KX_SIMD_INLINE F8 Set8(float a, float b, float c, float d, float e, float f, float g, float h) {
    return _mm256_setr_ps(a, b, c, d, e, f, g, h);
}
KX_SIMD_INLINE F8 LoadAligned8(const float* f) {
    return _mm256_load_ps(f);
}
KX_SIMD_INLINE void StoreAligned8(float* f, F8 v) {
    _mm256_store_ps(f, v);
}

// The halves: lanes 0..3 and 4..7.
KX_SIMD_INLINE F8 Halves(F4 low, F4 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
KX_SIMD_INLINE F4 Low(F8 v) {
    return _mm256_castps256_ps128(v);
}
KX_SIMD_INLINE F4 High(F8 v) {
    return _mm256_extractf128_ps(v, 1);
}
// Four floats at each of lo and hi as the two halves.
KX_SIMD_INLINE F8 LoadHalves(const float* lo, const float* hi) {
    return Halves(Load(lo), Load(hi));
}
KX_SIMD_INLINE void StoreHalves(float* lo, float* hi, F8 v) {
    Store(lo, Low(v));
    Store(hi, High(v));
}
// a's low half and b's high half.
KX_SIMD_INLINE F8 LowHigh(F8 a, F8 b) {
    return _mm256_blend_ps(a, b, 0xF0);
}

KX_SIMD_INLINE F8 Add(F8 a, F8 b) {
    return _mm256_add_ps(a, b);
}
KX_SIMD_INLINE F8 Mul(F8 a, F8 b) {
    return _mm256_mul_ps(a, b);
}

// Shuffle and SplatLane within each half, as the four-lane forms do in each.
template <int I0, int I1, int I2, int I3>
KX_SIMD_INLINE F8 Shuffle(F8 a, F8 b) {
    return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(I3, I2, I1, I0));
}
template <int I>
KX_SIMD_INLINE F8 SplatLane(F8 v) {
    return _mm256_permute_ps(v, _MM_SHUFFLE(I, I, I, I));
}

// LoadXyz4 and StoreXyz4 of the four-lane layer, eight V3 (24 floats at f): the low half does
// vectors 0..3, the high half 4..7.
KX_SIMD_INLINE void LoadXyz8(const float* f, F8& x, F8& y, F8& z) {
    const F8 a = LoadHalves(f, f + 12), b = LoadHalves(f + 4, f + 16),
             c = LoadHalves(f + 8, f + 20);
    const F8 xy = Shuffle<2, 3, 1, 2>(b, c);
    const F8 yz = Shuffle<1, 2, 0, 1>(a, b);
    x = Shuffle<0, 3, 0, 2>(a, xy);
    y = Shuffle<0, 2, 1, 3>(yz, xy);
    z = Shuffle<1, 3, 0, 3>(yz, c);
}

KX_SIMD_INLINE void StoreXyz8(float* f, F8 x, F8 y, F8 z) {
    const F8 xy = Shuffle<0, 2, 0, 2>(x, y);
    const F8 yz = Shuffle<1, 3, 1, 3>(y, z);
    const F8 zx = Shuffle<0, 2, 1, 3>(z, x);
    StoreHalves(f, f + 12, Shuffle<0, 2, 0, 2>(xy, zx));
    StoreHalves(f + 4, f + 16, Shuffle<0, 2, 1, 3>(yz, xy));
    StoreHalves(f + 8, f + 20, Shuffle<1, 3, 1, 3>(zx, yz));
}

}  // namespace kx::simd
