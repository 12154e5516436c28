#include "image/png_unfilter.h"

#include <cstring>
#include <type_traits>

#include "foundation/simd.h"

namespace kx::graphics::image {

namespace {

using namespace simd;

// A pixel of S bytes in the low bytes of a register. The pieces are loaded and stored at their
// own sizes: a copy of 3 bytes through an 8-byte variable goes through the stack, and the
// 8-byte load then waits for the small stores before it.
template <int S>
I4 LoadPixel(const uint8_t* p) {
    uint64_t x = 0;
    if constexpr (S == 8) {
        std::memcpy(&x, p, 8);
    } else {
        int shift = 0;
        if constexpr ((S & 4) != 0) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            x = v;
            p += 4;
            shift = 32;
        }
        if constexpr ((S & 2) != 0) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            x |= uint64_t(v) << shift;
            p += 2;
            shift += 16;
        }
        if constexpr ((S & 1) != 0)
            x |= uint64_t(*p) << shift;
    }
    return FromU64(x);
}

template <int S>
void StorePixel(uint8_t* p, I4 v) {
    uint64_t x = LowU64(v);
    if constexpr (S == 8) {
        std::memcpy(p, &x, 8);
    } else {
        if constexpr ((S & 4) != 0) {
            const auto low = uint32_t(x);
            std::memcpy(p, &low, 4);
            p += 4;
            x >>= 32;
        }
        if constexpr ((S & 2) != 0) {
            const auto low = uint16_t(x);
            std::memcpy(p, &low, 2);
            p += 2;
            x >>= 16;
        }
        if constexpr ((S & 1) != 0)
            *p = uint8_t(x);
    }
}

I4 Abs16(I4 x) {
    return MaxI16(x, SubI16(ZeroI4(), x));
}

template <int S>
void UnfilterSub(const uint8_t* raw, uint8_t* out, size_t n) {
    I4 a = ZeroI4();
    for (size_t i = 0; i < n; i += S) {
        a = AddU8(a, LoadPixel<S>(raw + i));
        StorePixel<S>(out + i, a);
    }
}

void UnfilterUp(const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const I4 x = LoadI4(raw + i);
        const I4 b = LoadI4(prior + i);
        StoreI4(out + i, AddU8(x, b));
    }
    for (; i < n; ++i) out[i] = uint8_t(raw[i] + prior[i]);
}

template <int S>
void UnfilterAverage(const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    const I4 one = SplatU8(1);
    I4 a = ZeroI4();
    for (size_t i = 0; i < n; i += S) {
        const I4 b = LoadPixel<S>(prior + i);
        // pavgb rounds up; the filter's average rounds down.
        const I4 floor = SubU8(AverageU8(a, b), And(Xor(a, b), one));
        a = AddU8(LoadPixel<S>(raw + i), floor);
        StorePixel<S>(out + i, a);
    }
}

// One pixel at a time in 16-bit lanes: a is the pixel to the left, b above, c above left. Each
// pixel waits for the one before it, so only what involves a is left on that chain: the
// distances from p = a + b - c to a, b and c are |b - c|, |a - c| and |a + b - 2c|, and the
// three possible results, x + a, x + b and x + c (mod 256), are ready before the choice.
inline I4 PaethPixel(I4 a, I4 b, I4 c, I4 x) {
    const I4 zero = ZeroI4();
    const I4 low = SplatI16(0xff);
    const I4 pa = Abs16(SubI16(b, c));
    const I4 b2c = SubI16(SubI16(b, c), c);
    const I4 c2b = SubI16(zero, b2c);
    const I4 withB = And(AddI16(x, b), low);
    const I4 withC = And(AddI16(x, c), low);
    const I4 withA = And(AddI16(x, a), low);
    const I4 pb = MaxI16(SubI16(a, c), SubI16(c, a));
    const I4 pc = MaxI16(AddI16(a, b2c), SubI16(c2b, a));
    // Ties go to a, then b, then c.
    const I4 notA = Or(GreaterI16(pa, pb), GreaterI16(pa, pc));
    const I4 notAWith = Select(GreaterI16(pb, pc), withC, withB);
    return Select(notA, notAWith, withA);
}

template <int S>
I4 Widened(const uint8_t* p) {
    return WidenLowU8(LoadPixel<S>(p));
}

template <int S>
void StoreWidened(uint8_t* p, I4 v) {
    StorePixel<S>(p, NarrowU8(v));
}

template <int S>
void UnfilterPaeth(const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    I4 a = ZeroI4();
    I4 c = a;
    for (size_t i = 0; i < n; i += S) {
        const I4 b = Widened<S>(prior + i);
        a = PaethPixel(a, b, c, Widened<S>(raw + i));
        StoreWidened<S>(out + i, a);
        c = b;
    }
}

// Two Paeth rows at once, the second a pixel behind the first, whose pixels it takes as b and
// c straight from the registers: two chains that do not wait on each other.
template <int S>
void UnfilterPaethPair(const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prior,
                       uint8_t* out0, uint8_t* out1, size_t n) {
    I4 a0 = ZeroI4();
    I4 c0 = a0;
    I4 a1 = a0;
    I4 c1 = a0;  // the first row's pixel before a0
    for (size_t i = 0; i < n; i += S) {
        const I4 b0 = Widened<S>(prior + i);
        const I4 next0 = PaethPixel(a0, b0, c0, Widened<S>(raw0 + i));
        StoreWidened<S>(out0 + i, next0);
        c0 = b0;
        if (i > 0) {
            a1 = PaethPixel(a1, a0, c1, Widened<S>(raw1 + i - S));
            StoreWidened<S>(out1 + i - S, a1);
            c1 = a0;
        }
        a0 = next0;
    }
    a1 = PaethPixel(a1, a0, c1, Widened<S>(raw1 + n - S));
    StoreWidened<S>(out1 + n - S, a1);
}

template <int S>
bool UnfilterWith(int filter, const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    switch (filter) {
        case 0:
            if (out != raw)
                std::memcpy(out, raw, n);
            return true;
        case 1:
            UnfilterSub<S>(raw, out, n);
            return true;
        case 2:
            UnfilterUp(raw, prior, out, n);
            return true;
        case 3:
            UnfilterAverage<S>(raw, prior, out, n);
            return true;
        case 4:
            UnfilterPaeth<S>(raw, prior, out, n);
            return true;
        default:
            return false;
    }
}

// Runs run with the stride (1 to 8) as a compile-time constant.
template <typename Run>
auto WithStride(int stride, Run&& run) {
    switch (stride) {
        case 1:
            return run(std::integral_constant<int, 1>());
        case 2:
            return run(std::integral_constant<int, 2>());
        case 3:
            return run(std::integral_constant<int, 3>());
        case 4:
            return run(std::integral_constant<int, 4>());
        case 5:
            return run(std::integral_constant<int, 5>());
        case 6:
            return run(std::integral_constant<int, 6>());
        case 7:
            return run(std::integral_constant<int, 7>());
        default:
            return run(std::integral_constant<int, 8>());
    }
}

}  // namespace

bool UnfilterRow(int filter, int stride, const uint8_t* raw, const uint8_t* prior, uint8_t* out,
                 size_t n) {
    return WithStride(stride, [&](auto s) {
        return UnfilterWith<decltype(s)::value>(filter, raw, prior, out, n);
    });
}

void UnfilterPaethRows(int stride, const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prior,
                       uint8_t* out0, uint8_t* out1, size_t n) {
    WithStride(stride, [&](auto s) {
        UnfilterPaethPair<decltype(s)::value>(raw0, raw1, prior, out0, out1, n);
    });
}

}  // namespace kx::graphics::image
