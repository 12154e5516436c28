// The scalar twin of the four-lane layer: every operation a loop over the lanes doing what the
// SSE2 instruction does to each, so that code written against foundation/simd.h gives the same
// bits on either form. Included by foundation/simd.h alone. Integer lanes are read as the bytes
// of a little-endian target, as SSE2 reads them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// Internal linkage, always inlined (see foundation/simd.h).
#ifndef KX_SIMD_INLINE
#if defined(__GNUC__) || defined(__clang__)
#define KX_SIMD_INLINE [[gnu::always_inline]] static inline
#else
#define KX_SIMD_INLINE static inline
#endif
#endif

namespace kx::simd {

static_assert(std::endian::native == std::endian::little,
              "the integer lanes are laid out as on a little-endian target");

// Lane 0 sits at the lowest address, so Load and Store copy floats in memory order.
struct F4 {
    float v[4];
};

// Holds raw bytes; every wider lane is a view made by copying them out and back, which keeps clear
// of the aliasing rules.
struct I4 {
    alignas(16) uint8_t b[16];
};

namespace twin {

// N follows from T (int16_t gives 16 / 2 = 8 lanes), so the array fills exactly the 16 bytes that
// Read and Write copy.
template <typename T, int N = 16 / sizeof(T)>
struct Lanes {
    T v[N];
};

template <typename T>
KX_SIMD_INLINE Lanes<T> Read(I4 x) {
    Lanes<T> l;
    std::memcpy(l.v, x.b, 16);
    return l;
}

template <typename T>
KX_SIMD_INLINE I4 Write(const Lanes<T>& l) {
    I4 x;
    std::memcpy(x.b, l.v, 16);
    return x;
}

// T sets both lane width and signedness, so it decides how op compares or wraps. The result is
// converted back to T, so a comparison must return a value that fills every bit of T.
template <typename T, typename Op>
KX_SIMD_INLINE I4 Each(I4 a, I4 b, Op op) {
    const Lanes<T> x = Read<T>(a), y = Read<T>(b);
    Lanes<T> r;
    for (int i = 0; i < 16 / static_cast<int>(sizeof(T)); ++i) r.v[i] = op(x.v[i], y.v[i]);
    return Write(r);
}

template <typename Op>
KX_SIMD_INLINE F4 Each(F4 a, F4 b, Op op) {
    F4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = op(a.v[i], b.v[i]);
    return r;
}

// Runs op on the bit patterns rather than the float values, so masks and NaN payloads are combined
// as plain bits.
template <typename Op>
KX_SIMD_INLINE F4 Bits(F4 a, F4 b, Op op) {
    return Each(a, b, [&](float x, float y) {
        return std::bit_cast<float>(op(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)));
    });
}

// All bits set is a NaN when read as a float, so a mask is for And, Or, AndNot, Select or
// SignMask; comparing it with itself would give false.
KX_SIMD_INLINE float Mask(bool set) {
    return std::bit_cast<float>(set ? ~0u : 0u);
}

}  // namespace twin

// Float lanes.
KX_SIMD_INLINE F4 Load(const float* f) {
    return {{f[0], f[1], f[2], f[3]}};
}
// Any float address works on this form, so a misaligned pointer passes here unnoticed.
KX_SIMD_INLINE F4 LoadAligned(const float* f) {
    return Load(f);
}
KX_SIMD_INLINE void Store(float* f, F4 v) {
    std::memcpy(f, v.v, sizeof v.v);
}
KX_SIMD_INLINE void StoreAligned(float* f, F4 v) {
    Store(f, v);
}
// Writes 12 bytes and leaves f[3] untouched, so it can fill the last V3 of an array.
KX_SIMD_INLINE void Store3(float* f, F4 v) {
    std::memcpy(f, v.v, 3 * sizeof(float));
}
KX_SIMD_INLINE F4 Splat(float x) {
    return {{x, x, x, x}};
}
KX_SIMD_INLINE F4 Set(float x, float y, float z, float w) {
    return {{x, y, z, w}};
}
KX_SIMD_INLINE F4 Zero() {
    return Splat(0.0f);
}
KX_SIMD_INLINE float First(F4 v) {
    return v.v[0];
}

KX_SIMD_INLINE F4 Add(F4 a, F4 b) {
    return twin::Each(a, b, [](float x, float y) { return x + y; });
}
KX_SIMD_INLINE F4 Sub(F4 a, F4 b) {
    return twin::Each(a, b, [](float x, float y) { return x - y; });
}
KX_SIMD_INLINE F4 Mul(F4 a, F4 b) {
    return twin::Each(a, b, [](float x, float y) { return x * y; });
}
KX_SIMD_INLINE F4 Div(F4 a, F4 b) {
    return twin::Each(a, b, [](float x, float y) { return x / y; });
}
// The parameter is a copy, so changing it in place leaves the caller's lanes alone. A lane below
// zero becomes NaN.
KX_SIMD_INLINE F4 Sqrt(F4 a) {
    for (float& x : a.v) x = std::sqrt(x);
    return a;
}

// A NaN in either operand makes the comparison false, here and in Less, so that lane's mask is
// zero and Select takes its no side.
KX_SIMD_INLINE F4 Greater(F4 a, F4 b) {
    return twin::Each(a, b, [](float x, float y) { return twin::Mask(x > y); });
}
KX_SIMD_INLINE F4 Less(F4 a, F4 b) {
    return twin::Each(a, b, [](float x, float y) { return twin::Mask(x < y); });
}
// Bit i is the sign bit of lane i, not a test for below zero: lanes -1, 2, -0, 3 give binary 0101,
// which is 5. A lane set by Greater or Less counts as 1.
KX_SIMD_INLINE int SignMask(F4 v) {
    int m = 0;
    for (int i = 0; i < 4; ++i) m |= static_cast<int>(std::bit_cast<uint32_t>(v.v[i]) >> 31) << i;
    return m;
}

KX_SIMD_INLINE F4 And(F4 a, F4 b) {
    return twin::Bits(a, b, [](uint32_t x, uint32_t y) { return x & y; });
}
KX_SIMD_INLINE F4 Or(F4 a, F4 b) {
    return twin::Bits(a, b, [](uint32_t x, uint32_t y) { return x | y; });
}
// The first operand is the inverted one; Select depends on this order to keep no where the mask is
// clear.
KX_SIMD_INLINE F4 AndNot(F4 a, F4 b) {
    return twin::Bits(a, b, [](uint32_t x, uint32_t y) { return ~x & y; });
}

// The first two result lanes come from a and the last two from b: Shuffle<2, 3, 1, 2>(b, c) yields
// b2 b3 c1 c2.
template <int I0, int I1, int I2, int I3>
KX_SIMD_INLINE F4 Shuffle(F4 a, F4 b) {
    return {{a.v[I0], a.v[I1], b.v[I2], b.v[I3]}};
}

// Keeps the bits, where ToF4 converts the value: an integer lane of 1 becomes a tiny denormal here
// and 1.0f there.
KX_SIMD_INLINE F4 AsF4(I4 v) {
    F4 r;
    std::memcpy(r.v, v.b, 16);
    return r;
}
// A float holds 24 significant bits, so larger integers are rounded: 16777217 becomes 16777216 in
// the default rounding mode.
KX_SIMD_INLINE F4 ToF4(I4 v) {
    const twin::Lanes<int32_t> l = twin::Read<int32_t>(v);
    return {{static_cast<float>(l.v[0]), static_cast<float>(l.v[1]), static_cast<float>(l.v[2]),
             static_cast<float>(l.v[3])}};
}

// Integer lanes.
KX_SIMD_INLINE I4 LoadI4(const void* p) {
    I4 r;
    std::memcpy(r.b, p, 16);
    return r;
}
KX_SIMD_INLINE void StoreI4(void* p, I4 v) {
    std::memcpy(p, v.b, 16);
}
KX_SIMD_INLINE I4 ZeroI4() {
    return I4{};
}
// The empty braces zero the 12 bytes above x, so the upper lanes are defined; FromU64 does the
// same for its upper 8.
KX_SIMD_INLINE I4 FromU32(uint32_t x) {
    I4 r{};
    std::memcpy(r.b, &x, sizeof x);
    return r;
}
KX_SIMD_INLINE I4 FromU64(uint64_t x) {
    I4 r{};
    std::memcpy(r.b, &x, sizeof x);
    return r;
}
KX_SIMD_INLINE uint64_t LowU64(I4 v) {
    uint64_t x;
    std::memcpy(&x, v.b, sizeof x);
    return x;
}
KX_SIMD_INLINE I4 SetI32(int32_t a, int32_t b, int32_t c, int32_t d) {
    return twin::Write(twin::Lanes<int32_t>{{a, b, c, d}});
}
KX_SIMD_INLINE I4 SplatI32(int32_t x) {
    return SetI32(x, x, x, x);
}
KX_SIMD_INLINE I4 SetI16(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f,
                         int16_t g, int16_t h) {
    return twin::Write(twin::Lanes<int16_t>{{a, b, c, d, e, f, g, h}});
}
KX_SIMD_INLINE I4 SplatI16(int16_t x) {
    return SetI16(x, x, x, x, x, x, x, x);
}
KX_SIMD_INLINE I4 SplatU8(uint8_t x) {
    I4 r;
    std::memset(r.b, x, 16);
    return r;
}

KX_SIMD_INLINE I4 And(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x & y; });
}
KX_SIMD_INLINE I4 Or(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x | y; });
}
KX_SIMD_INLINE I4 Xor(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x ^ y; });
}
KX_SIMD_INLINE I4 AndNot(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return ~x & y; });
}

// Wrapping arithmetic is done on the unsigned lanes, where it is defined.
KX_SIMD_INLINE I4 AddI32(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; });
}
KX_SIMD_INLINE I4 SubI32(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; });
}
KX_SIMD_INLINE I4 EqualI32(I4 a, I4 b) {
    return twin::Each<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x == y ? ~0u : 0u; });
}
// The operands are promoted to int, and the cast drops the carry, so lanes wrap instead of
// saturating: 32767 + 1 reads back as -32768.
KX_SIMD_INLINE I4 AddI16(I4 a, I4 b) {
    return twin::Each<uint16_t>(
        a, b, [](uint16_t x, uint16_t y) { return static_cast<uint16_t>(x + y); });
}
KX_SIMD_INLINE I4 SubI16(I4 a, I4 b) {
    return twin::Each<uint16_t>(
        a, b, [](uint16_t x, uint16_t y) { return static_cast<uint16_t>(x - y); });
}
KX_SIMD_INLINE I4 MaxI16(I4 a, I4 b) {
    return twin::Each<int16_t>(a, b, [](int16_t x, int16_t y) { return x > y ? x : y; });
}
// Compares as signed, and -1 sets all 16 bits, so the result serves as a mask for the integer
// Select.
KX_SIMD_INLINE I4 GreaterI16(I4 a, I4 b) {
    return twin::Each<int16_t>(
        a, b, [](int16_t x, int16_t y) { return static_cast<int16_t>(x > y ? -1 : 0); });
}
// Each 32-bit lane is the sum of two neighbouring products: pairs (3, 5) and (4, 6) give 3 * 4 + 5
// * 6 = 42. A product always fits in int32_t, but four inputs of -32768 sum to 2^31, so the
// addition is unsigned and that lane wraps to the lowest int32_t.
KX_SIMD_INLINE I4 MulAddI16(I4 a, I4 b) {
    const twin::Lanes<int16_t> x = twin::Read<int16_t>(a), y = twin::Read<int16_t>(b);
    twin::Lanes<uint32_t> r;
    for (int i = 0; i < 4; ++i) {
        r.v[i] = static_cast<uint32_t>(int32_t{x.v[2 * i]} * y.v[2 * i]) +
                 static_cast<uint32_t>(int32_t{x.v[2 * i + 1]} * y.v[2 * i + 1]);
    }
    return twin::Write(r);
}
// Wraps modulo 256, as SubU8 does: 250 + 10 gives 4, and 3 - 5 there gives 254.
KX_SIMD_INLINE I4 AddU8(I4 a, I4 b) {
    return twin::Each<uint8_t>(a, b,
                               [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + y); });
}
KX_SIMD_INLINE I4 SubU8(I4 a, I4 b) {
    return twin::Each<uint8_t>(a, b,
                               [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x - y); });
}
// Halves round up, so 1 and 2 average to 2. The sum is taken in int, so 255 and 255 reach 511
// without losing the carry and give 255.
KX_SIMD_INLINE I4 AverageU8(I4 a, I4 b) {
    return twin::Each<uint8_t>(
        a, b, [](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x + y + 1) >> 1); });
}
// Bit i is the top bit of byte i. A lane matched by EqualI32 sets four neighbouring bits, so four
// equal lanes give 0xFFFF.
KX_SIMD_INLINE int ByteMask(I4 v) {
    int m = 0;
    for (int i = 0; i < 16; ++i) m |= (v.b[i] >> 7) << i;
    return m;
}
// Bytes 0..7 are summed into lane 0 and bytes 8..15 into lane 2. Lanes 1 and 3 stay zero, so each
// half also reads as one 64-bit sum, at most 8 * 255 = 2040; LowU64 sees only the first.
KX_SIMD_INLINE I4 SumBytes(I4 v) {
    twin::Lanes<uint32_t> r{};
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 8; ++i) r.v[2 * h] += v.b[8 * h + i];
    }
    return twin::Write(r);
}
// Zero-extends, so a byte of 200 stays 200 when the lane is read as int16_t, and the difference of
// two widened bytes fits SubI16 without wrapping.
KX_SIMD_INLINE I4 WidenLowU8(I4 v) {
    twin::Lanes<uint16_t> r;
    for (int i = 0; i < 8; ++i) r.v[i] = v.b[i];
    return twin::Write(r);
}
KX_SIMD_INLINE I4 WidenHighU8(I4 v) {
    twin::Lanes<uint16_t> r;
    for (int i = 0; i < 8; ++i) r.v[i] = v.b[8 + i];
    return twin::Write(r);
}
KX_SIMD_INLINE I4 WidenLowU16(I4 v) {
    const twin::Lanes<uint16_t> x = twin::Read<uint16_t>(v);
    twin::Lanes<uint32_t> r;
    for (int i = 0; i < 4; ++i) r.v[i] = x.v[i];
    return twin::Write(r);
}
// Lanes are read as signed and clamped: -5 becomes 0 and 300 becomes 255, while an unsigned 40000
// reads as negative and becomes 0. The eight bytes are written to both halves, so LowU64 alone
// holds the whole result.
KX_SIMD_INLINE I4 NarrowU8(I4 v) {
    const twin::Lanes<int16_t> x = twin::Read<int16_t>(v);
    I4 r;
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = static_cast<uint8_t>(x.v[i] < 0 ? 0 : x.v[i] > 255 ? 255 : x.v[i]);
        r.b[i] = b;
        r.b[8 + i] = b;
    }
    return r;
}

}  // namespace kx::simd
