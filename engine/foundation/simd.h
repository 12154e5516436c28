// Four-lane arithmetic for the engine's hot loops: float lanes (F4), integer lanes (I4, read as
// 16 bytes, 8 int16 or 4 int32 by the operation), loads and stores, the 4 x V3 transpose, and the
// processor check that picks wider kernels at run time.
//
// Two forms give the same bits: SSE2 (what every x86-64 processor has) and a plain scalar twin
// (every lane a loop over an array), which the build selects with KX_SIMD_SCALAR and which every
// other target compiles. Each operation is the IEEE operation of its lanes, no fused
// multiply-add, so code written once against this header has one result on either form.
//
// Every operation has internal linkage and is always inlined: a file compiled for a wider
// instruction set (the AVX2 kernels) may include this header without defining anything that the
// linker could take for another file's copy.
#pragma once

#include <cstdint>

// Each form defines KX_SIMD_INLINE, what every operation of the layer is declared with.
#if !defined(KX_SIMD_SCALAR) && (defined(__SSE2__) || defined(_M_X64))
#define KX_SIMD_SSE2 1
#include "foundation/simd_sse2.h"
#else
#define KX_SIMD_SSE2 0
#include "foundation/simd_scalar.h"
#endif

namespace kx::simd {

// Whether the processor runs AVX2, asked once; always false on the scalar twin, whose build
// compiles nothing for AVX2.
bool RunsAvx2();

// Per bit: yes where mask is set, no elsewhere.
KX_SIMD_INLINE F4 Select(F4 mask, F4 yes, F4 no) {
    return Or(And(mask, yes), AndNot(mask, no));
}

KX_SIMD_INLINE I4 Select(I4 mask, I4 yes, I4 no) {
    return Or(And(mask, yes), AndNot(mask, no));
}

// Lane I of v in all four lanes.
template <int I>
KX_SIMD_INLINE F4 SplatLane(F4 v) {
    return Shuffle<I, I, I, I>(v, v);
}

// The 4 x 4 matrix of the lanes of a, b, c and d transposed: a becomes a0 b0 c0 d0, and so on.
KX_SIMD_INLINE void Transpose4(F4& a, F4& b, F4& c, F4& d) {
    const F4 ab0 = Shuffle<0, 1, 0, 1>(a, b), ab1 = Shuffle<2, 3, 2, 3>(a, b);
    const F4 cd0 = Shuffle<0, 1, 0, 1>(c, d), cd1 = Shuffle<2, 3, 2, 3>(c, d);
    a = Shuffle<0, 2, 0, 2>(ab0, cd0);
    b = Shuffle<1, 3, 1, 3>(ab0, cd0);
    c = Shuffle<0, 2, 0, 2>(ab1, cd1);
    d = Shuffle<1, 3, 1, 3>(ab1, cd1);
}

// Four consecutive V3 (12 floats at f) as x, y and z lanes: a = x0 y0 z0 x1, b = y1 z1 x2 y2,
// c = z2 x3 y3 z3 turned into x0..x3, y0..y3, z0..z3 (five shuffles).
KX_SIMD_INLINE void LoadXyz4(const float* f, F4& x, F4& y, F4& z) {
    const F4 a = Load(f), b = Load(f + 4), c = Load(f + 8);
    const F4 xy = Shuffle<2, 3, 1, 2>(b, c);  // x2 y2 x3 y3
    const F4 yz = Shuffle<1, 2, 0, 1>(a, b);  // y0 z0 y1 z1
    x = Shuffle<0, 3, 0, 2>(a, xy);
    y = Shuffle<0, 2, 1, 3>(yz, xy);
    z = Shuffle<1, 3, 0, 3>(yz, c);
}

// LoadXyz4 turned back (six shuffles): the 12 floats of four V3 stored at f.
KX_SIMD_INLINE void StoreXyz4(float* f, F4 x, F4 y, F4 z) {
    const F4 xy = Shuffle<0, 2, 0, 2>(x, y);  // X0 X2 Y0 Y2
    const F4 yz = Shuffle<1, 3, 1, 3>(y, z);  // Y1 Y3 Z1 Z3
    const F4 zx = Shuffle<0, 2, 1, 3>(z, x);  // Z0 Z2 X1 X3
    Store(f, Shuffle<0, 2, 0, 2>(xy, zx));
    Store(f + 4, Shuffle<0, 2, 1, 3>(yz, xy));
    Store(f + 8, Shuffle<1, 3, 1, 3>(zx, yz));
}

}  // namespace kx::simd
