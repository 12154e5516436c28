// The SIMD layer's operations against what each lane must hold, on whichever form the build has
// (SSE2, or the scalar twin in build/scalar): both forms passing the same expectations is what
// lets code written once against the layer give one result on either.
#include "foundation/simd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using namespace kx::simd;

// Wraps the four floats so that Out can return them by value; a bare array can't be returned.
struct Floats {
    float v[4];
};

Floats Out(F4 x) {
    Floats f;
    Store(f.v, x);
    return f;
}

// Compares bit patterns instead of values, because 0.0f == -0.0f holds as a float comparison and
// would hide a wrong sign of zero.
void ExpectBits(F4 x, float a, float b, float c, float d) {
    const Floats f = Out(x);
    const float want[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(f.v[i]), std::bit_cast<uint32_t>(want[i]))
            << "lane " << i;
}

// N follows from the 16 bytes of the register: 16 lanes for uint8_t, 8 for int16_t, 4 for int32_t,
// 2 for uint64_t.
template <typename T, int N = 16 / sizeof(T)>
struct IntLanes {
    T v[N];
};

// T appears only in the return type, so the caller has to name it; it chooses how the same 16
// bytes are read.
template <typename T>
IntLanes<T> OutI(I4 x) {
    IntLanes<T> l;
    StoreI4(l.v, x);
    return l;
}

TEST(Simd, FloatLanesDoTheLanesOperationsAndNoMore) {
    // Lane 2 of a is subnormal, so flushing it to zero would show in the product and quotient.
    // Lane 3 of b is a negative zero: 16 * -0 is -0 and 16 / -0 is minus infinity.
    const F4 a = Set(1.0f, -2.5f, 3.0e-39f, 16.0f), b = Set(0.1f, 0.3f, 7.0f, -0.0f);
    ExpectBits(Add(a, b), 1.0f + 0.1f, -2.5f + 0.3f, 3.0e-39f + 7.0f, 16.0f);
    ExpectBits(Sub(a, b), 1.0f - 0.1f, -2.5f - 0.3f, 3.0e-39f - 7.0f, 16.0f);
    ExpectBits(Mul(a, b), 1.0f * 0.1f, -2.5f * 0.3f, 3.0e-39f * 7.0f, -0.0f);
    ExpectBits(Div(a, b), 1.0f / 0.1f, -2.5f / 0.3f, 3.0e-39f / 7.0f,
               -std::numeric_limits<float>::infinity());
    ExpectBits(Sqrt(Set(2.0f, 0.0f, -0.0f, 1.0e-40f)), std::sqrt(2.0f), 0.0f, -0.0f,
               std::sqrt(1.0e-40f));
    EXPECT_EQ(First(a), 1.0f);
    ExpectBits(Splat(-0.0f), -0.0f, -0.0f, -0.0f, -0.0f);
    ExpectBits(Zero(), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(Simd, ComparisonsMasksAndSelection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const F4 a = Set(1.0f, 2.0f, nan, -1.0f), b = Set(2.0f, 2.0f, 0.0f, -2.0f);
    // Lane 0 is bit 0 of the mask. Only -1 > -2 in lane 3 holds; the equal pair and the NaN give
    // false here and in Less.
    EXPECT_EQ(SignMask(Greater(a, b)), 0b1000);
    EXPECT_EQ(SignMask(Less(a, b)), 0b0001);
    // The sign bit counts, not the value, so -0.0f and the negated NaN set bits 0 and 2.
    EXPECT_EQ(SignMask(Set(-0.0f, 0.0f, -nan, 1.0f)), 0b0101);
    const F4 mask = Greater(a, b);
    ExpectBits(Select(mask, a, b), 2.0f, 2.0f, 0.0f, -1.0f);
    // AndNot clears in its second operand the bits set in the first. Splat(-0.0f) has only sign
    // bits, so this takes the absolute value.
    ExpectBits(AndNot(Splat(-0.0f), Set(-3.0f, 3.0f, -0.0f, 0.5f)), 3.0f, 3.0f, 0.0f, 0.5f);
    ExpectBits(Or(And(Set(1, 2, 3, 4), AsF4(SetI32(-1, 0, -1, 0))), Set(0, 5, 0, 6)), 1, 5, 3, 6);
    // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216;
    // 2147483647 rounds up to 2^31.
    ExpectBits(ToF4(SetI32(-7, 0, 16777217, 2147483647)), -7.0f, 0.0f, 16777216.0f, 2147483648.0f);
}

TEST(Simd, ShufflesTransposeAndTheXyzTurn) {
    const F4 a = Set(0, 1, 2, 3), b = Set(4, 5, 6, 7);
    // The first two indices pick from a and the last two from b: a[3], a[0], b[1], b[2].
    ExpectBits(Shuffle<3, 0, 1, 2>(a, b), 3, 0, 5, 6);
    ExpectBits(SplatLane<2>(b), 6, 6, 6, 6);
    F4 r0 = Set(0, 1, 2, 3), r1 = Set(4, 5, 6, 7), r2 = Set(8, 9, 10, 11), r3 = Set(12, 13, 14, 15);
    Transpose4(r0, r1, r2, r3);
    ExpectBits(r0, 0, 4, 8, 12);
    ExpectBits(r1, 1, 5, 9, 13);
    ExpectBits(r2, 2, 6, 10, 14);
    ExpectBits(r3, 3, 7, 11, 15);

    float xyz[12];
    for (int i = 0; i < 12; ++i) xyz[i] = static_cast<float>(i);
    F4 x, y, z;
    LoadXyz4(xyz, x, y, z);
    ExpectBits(x, 0, 3, 6, 9);
    ExpectBits(y, 1, 4, 7, 10);
    ExpectBits(z, 2, 5, 8, 11);
    float back[12] = {};
    StoreXyz4(back, x, y, z);
    EXPECT_EQ(std::memcmp(back, xyz, sizeof xyz), 0);

    // The 99 stands guard: Store3 must leave the fourth float alone and not write the vector's 10
    // there.
    float three[4] = {-1, -1, -1, 99};
    Store3(three, Set(7, 8, 9, 10));
    EXPECT_EQ(three[2], 9.0f);
    EXPECT_EQ(three[3], 99.0f);
}

TEST(Simd, IntegerLanesWrapSaturateAndRoundAsSse2Does) {
    const I4 a = SetI32(INT32_MAX, -1, 5, 0), b = SetI32(1, 1, 7, 0);
    const auto sum = OutI<int32_t>(AddI32(a, b));
    EXPECT_EQ(sum.v[0], INT32_MIN);
    EXPECT_EQ(sum.v[1], 0);
    EXPECT_EQ(OutI<int32_t>(SubI32(a, b)).v[2], -2);
    // Each equal 32-bit lane gives four mask bits; lanes 0 and 2 match, hence 0x0F0F.
    EXPECT_EQ(ByteMask(EqualI32(a, SetI32(INT32_MAX, 0, 5, 1))), 0x0F0F);

    const I4 p = SetI16(-32768, 100, -3, 255, 300, -300, 0, 1);
    const auto narrow = OutI<uint8_t>(NarrowU8(p));
    const uint8_t want[8] = {0, 100, 0, 255, 255, 0, 0, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(narrow.v[i], want[i]);
        EXPECT_EQ(narrow.v[8 + i], want[i]);
    }
    const auto m = OutI<int16_t>(MaxI16(p, SplatI16(0)));
    EXPECT_EQ(m.v[0], 0);
    EXPECT_EQ(m.v[4], 300);
    EXPECT_EQ(OutI<int16_t>(GreaterI16(p, SplatI16(0))).v[3], -1);
    EXPECT_EQ(OutI<int16_t>(SubI16(SplatI16(-32768), SplatI16(1))).v[0], 32767);
    EXPECT_EQ(OutI<int16_t>(AddI16(SplatI16(32767), SplatI16(1))).v[0], -32768);
    // -32768 * -32768 twice wraps to INT32_MIN, as pmaddwd gives it.
    EXPECT_EQ(OutI<int32_t>(MulAddI16(SplatI16(-32768), SplatI16(-32768))).v[0], INT32_MIN);
    EXPECT_EQ(
        OutI<int32_t>(MulAddI16(SetI16(2, 3, 0, 0, 0, 0, 0, 0), SetI16(5, -7, 0, 0, 0, 0, 0, 0)))
            .v[0],
        10 - 21);

    uint8_t bytes[16];
    // The cast wraps past 255, so the bytes run 250 to 255 and then 0 to 9.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(250 + i);
    const I4 v = LoadI4(bytes);
    const auto add = OutI<uint8_t>(AddU8(v, SplatU8(10)));
    EXPECT_EQ(add.v[0], 4);
    EXPECT_EQ(OutI<uint8_t>(SubU8(SplatU8(0), SplatU8(1))).v[5], 255);
    // The average rounds up.
    EXPECT_EQ(OutI<uint8_t>(AverageU8(SplatU8(1), SplatU8(2))).v[0], 2);
    EXPECT_EQ(OutI<uint8_t>(AverageU8(SplatU8(255), SplatU8(255))).v[0], 255);
    // Each half of eight bytes is summed apart: 1516 for the low one, 44 for the high one. Both
    // exceed no 32-bit element, and elements 1 and 3 stay zero.
    const auto sums = OutI<uint32_t>(SumBytes(v));
    uint32_t low = 0, high = 0;
    for (int i = 0; i < 8; ++i) {
        low += bytes[i];
        high += bytes[8 + i];
    }
    EXPECT_EQ(sums.v[0], low);
    EXPECT_EQ(sums.v[1], 0u);
    EXPECT_EQ(sums.v[2], high);
    EXPECT_EQ(sums.v[3], 0u);
    const auto wideLow = OutI<uint16_t>(WidenLowU8(v)), wideHigh = OutI<uint16_t>(WidenHighU8(v));
    EXPECT_EQ(wideLow.v[7], bytes[7]);
    EXPECT_EQ(wideHigh.v[0], bytes[8]);
    // The lowest byte lands in lane 0, and two widenings spread the four bytes over four 32-bit
    // lanes as 1, 2, 3, 4.
    const auto words = OutI<uint32_t>(WidenLowU16(WidenLowU8(FromU32(0x04030201u))));
    EXPECT_EQ(words.v[0], 1u);
    EXPECT_EQ(words.v[3], 4u);
    EXPECT_EQ(LowU64(FromU64(0x1122334455667788u)), 0x1122334455667788u);
    EXPECT_EQ(OutI<uint64_t>(FromU64(1)).v[1], 0u);
    const I4 yes = SplatI32(7), no = SplatI32(9);
    const auto chosen = OutI<int32_t>(Select(SetI32(-1, 0, -1, 0), yes, no));
    EXPECT_EQ(chosen.v[0], 7);
    EXPECT_EQ(chosen.v[1], 9);
    EXPECT_EQ(OutI<uint32_t>(Xor(SplatI32(0x0F), SplatI32(0xFF))).v[0], 0xF0u);
    // ~0x0F & 0xFF is 0xF0; with the operands swapped the result would be 0, so this also fixes
    // which one is inverted.
    EXPECT_EQ(OutI<uint32_t>(AndNot(SplatI32(0x0F), SplatI32(0xFF))).v[0], 0xF0u);
    EXPECT_EQ(ByteMask(ZeroI4()), 0);
}

}  // namespace
