// The PNG reader's own row path (png_rows.h). libpng reverses the filters a byte at a time and
// zlib's adler32 is plain C; together they took three quarters of a decode. Here the chunks are
// checked with zlib's crc32, the stream is inflated raw with the adler32 computed by the SIMD
// function below and compared with the stream's trailer, and each filter works on whole pixels
// in SSE2 registers.
#include "image/png_rows.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kx::graphics::image {

namespace {

constexpr int kGrey = 0;
constexpr int kRgb = 2;
constexpr int kPalette = 3;
constexpr int kGreyAlpha = 4;
constexpr int kRgbAlpha = 6;

// libpng refuses a chunk longer than this (its IDAT limit is never lower); longer ones go to it.
constexpr uint32_t kMaxChunkLength = 8000000;
// Rows are inflated this many bytes at a time (at least one row), so they are still in the
// cache when the filters and the adler32 run over them.
constexpr size_t kBlockBytes = 128 * 1024;

constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIdat = ChunkType("IDAT");
constexpr uint32_t kIend = ChunkType("IEND");
constexpr uint32_t kIhdr = ChunkType("IHDR");

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
    uint32_t type = 0;
    uint32_t length = 0;
    int64_t data = 0;  // offset of the first data byte
    int64_t Next() const { return data + length + 4; }
};

// The chunk at `at`, when it lies inside the file, its length is one libpng takes, its name is
// four letters (libpng stops at anything else) and its CRC matches.
bool ReadChunk(io::ByteView file, int64_t at, Chunk& chunk) {
    if (!file.Holds(at, 12, 1))
        return false;
    const uint8_t* p = file.Data() + at;
    chunk.length = Be32(p);
    if (chunk.length > kMaxChunkLength || !file.Holds(at, 12 + int64_t(chunk.length), 1))
        return false;
    for (int i = 4; i < 8; ++i) {
        const uint8_t c = p[i] & 0xdf;  // upper case
        if (c < 'A' || c > 'Z')
            return false;
    }
    chunk.type = Be32(p + 4);
    chunk.data = at + 8;
    const uint32_t crc = uint32_t(crc32(0, p + 4, uInt(chunk.length) + 4));
    return crc == Be32(p + 8 + chunk.length);
}

struct Span {
    const uint8_t* data;
    size_t size;
};

// The image data: the run of IDAT chunks from idatAt, each checked, followed by chunks that
// libpng's png_read_end skips (checked too) up to an empty IEND.
bool CollectImageData(io::ByteView file, int64_t idatAt, std::vector<Span>& spans) {
    Chunk chunk;
    if (!ReadChunk(file, idatAt, chunk) || chunk.type != kIdat)
        return false;
    while (chunk.type == kIdat) {
        spans.push_back({file.Data() + chunk.data, chunk.length});
        if (!ReadChunk(file, chunk.Next(), chunk))
            return false;
    }
    while (chunk.type != kIend) {
        if (chunk.type == kIdat || chunk.type == kIhdr)
            return false;
        if (!ReadChunk(file, chunk.Next(), chunk))
            return false;
    }
    return chunk.length == 0;
}

// The IDAT payloads as one stream of bytes.
class ImageData {
  public:
    explicit ImageData(const std::vector<Span>& spans) : spans_(spans) {}

    // Makes bytes available; false when the stream is used up.
    bool Refill() {
        while (left_ == 0) {
            if (next_ == spans_.size())
                return false;
            at_ = spans_[next_].data;
            left_ = spans_[next_].size;
            ++next_;
        }
        return true;
    }
    bool Byte(uint8_t& b) {
        if (!Refill())
            return false;
        b = *at_++;
        --left_;
        return true;
    }
    // Hands every available byte to zlib.
    void Give(z_stream& z) {
        z.next_in = const_cast<Bytef*>(at_);
        z.avail_in = uInt(left_);
        left_ = 0;
    }
    // Takes back what zlib left of them.
    void TakeBack(const z_stream& z) {
        at_ = z.next_in;
        left_ = z.avail_in;
    }

  private:
    const std::vector<Span>& spans_;
    size_t next_ = 0;
    const uint8_t* at_ = nullptr;
    size_t left_ = 0;
};

class RawInflate {
  public:
    RawInflate() { ok_ = inflateInit2(&z_, -15) == Z_OK; }
    ~RawInflate() {
        if (ok_)
            inflateEnd(&z_);
    }
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    bool Ok() const { return ok_; }
    z_stream& Stream() { return z_; }

  private:
    z_stream z_{};
    bool ok_ = false;
};

enum class Inflated { kFull, kEnded, kFailed };

// Inflates n bytes into out; kEnded when the stream ended at the same time.
Inflated InflateInto(RawInflate& inflater, ImageData& data, uint8_t* out, size_t n) {
    z_stream& z = inflater.Stream();
    z.next_out = out;
    z.avail_out = uInt(n);
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            if (!data.Refill())
                return Inflated::kFailed;
            data.Give(z);
        }
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            return z.avail_out == 0 ? Inflated::kEnded : Inflated::kFailed;
        if (result != Z_OK)
            return Inflated::kFailed;
    }
    return Inflated::kFull;
}

// After every row: the stream must end without another byte of output.
bool StreamEndsHere(RawInflate& inflater, ImageData& data) {
    z_stream& z = inflater.Stream();
    uint8_t extra = 0;
    for (;;) {
        if (z.avail_in == 0) {
            if (!data.Refill())
                return false;
            data.Give(z);
        }
        z.next_out = &extra;
        z.avail_out = 1;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0)
            return false;
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK)
            return false;
    }
}

// The zlib header (RFC 1950) as libpng and zlib take it: deflate, a window of at most 32 KiB,
// no preset dictionary. A smaller window than 32 KiB is taken only when it holds the whole
// image, where it cannot change which distances zlib accepts.
bool ZlibHeaderFits(ImageData& data, uint64_t rawBytes) {
    uint8_t cmf = 0;
    uint8_t flags = 0;
    if (!data.Byte(cmf) || !data.Byte(flags))
        return false;
    const int window = cmf >> 4;
    if ((cmf & 0x0f) != 8 || window > 7 || (cmf * 256 + flags) % 31 != 0 || (flags & 0x20))
        return false;
    return window == 7 || (uint64_t(1) << (window + 8)) >= rawBytes;
}

bool TrailerMatches(ImageData& data, uint32_t adler) {
    uint8_t b[4];
    for (uint8_t& x : b) {
        if (!data.Byte(x))
            return false;
    }
    return Be32(b) == adler && !data.Refill();
}

int Channels(int colourType) {
    switch (colourType) {
        case kGrey:
            return 1;
        case kRgb:
            return 3;
        case kPalette:
            return 1;
        case kGreyAlpha:
            return 2;
        default:
            return 4;
    }
}

size_t RowBytes(const PngLayout& layout) {
    return (size_t(layout.width) * Channels(layout.colourType) * layout.bitDepth + 7) / 8;
}

// --- Filters ------------------------------------------------------------------------------

// A pixel of S bytes in the low bytes of a register. The pieces are loaded and stored at their
// own sizes: a copy of 3 bytes through an 8-byte variable goes through the stack, and the
// 8-byte load then waits for the small stores before it.
template <int S>
__m128i LoadPixel(const uint8_t* p) {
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
    return _mm_cvtsi64_si128(int64_t(x));
}

template <int S>
void StorePixel(uint8_t* p, __m128i v) {
    auto x = uint64_t(_mm_cvtsi128_si64(v));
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

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

__m128i Abs16(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

template <int S>
void UnfilterSub(const uint8_t* raw, uint8_t* out, size_t n) {
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += S) {
        a = _mm_add_epi8(a, LoadPixel<S>(raw + i));
        StorePixel<S>(out + i, a);
    }
}

void UnfilterUp(const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
    }
    for (; i < n; ++i) out[i] = uint8_t(raw[i] + prior[i]);
}

template <int S>
void UnfilterAverage(const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += S) {
        const __m128i b = LoadPixel<S>(prior + i);
        // pavgb rounds up; the filter's average rounds down.
        const __m128i floor =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<S>(raw + i), floor);
        StorePixel<S>(out + i, a);
    }
}

// One pixel at a time in 16-bit lanes: a is the pixel to the left, b above, c above left. Each
// pixel waits for the one before it, so only what involves a is left on that chain: the
// distances from p = a + b - c to a, b and c are |b - c|, |a - c| and |a + b - 2c|, and the
// three possible results, x + a, x + b and x + c (mod 256), are ready before the choice.
inline __m128i PaethPixel(__m128i a, __m128i b, __m128i c, __m128i x) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xff);
    const __m128i pa = Abs16(_mm_sub_epi16(b, c));
    const __m128i b2c = _mm_sub_epi16(_mm_sub_epi16(b, c), c);
    const __m128i c2b = _mm_sub_epi16(zero, b2c);
    const __m128i withB = _mm_and_si128(_mm_add_epi16(x, b), low);
    const __m128i withC = _mm_and_si128(_mm_add_epi16(x, c), low);
    const __m128i withA = _mm_and_si128(_mm_add_epi16(x, a), low);
    const __m128i pb = _mm_max_epi16(_mm_sub_epi16(a, c), _mm_sub_epi16(c, a));
    const __m128i pc = _mm_max_epi16(_mm_add_epi16(a, b2c), _mm_sub_epi16(c2b, a));
    // Ties go to a, then b, then c.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notAWith = Select(_mm_cmpgt_epi16(pb, pc), withC, withB);
    return Select(notA, notAWith, withA);
}

template <int S>
__m128i Widened(const uint8_t* p) {
    return _mm_unpacklo_epi8(LoadPixel<S>(p), _mm_setzero_si128());
}

template <int S>
void StoreWidened(uint8_t* p, __m128i v) {
    StorePixel<S>(p, _mm_packus_epi16(v, v));
}

template <int S>
void UnfilterPaeth(const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n) {
    __m128i a = _mm_setzero_si128();
    __m128i c = a;
    for (size_t i = 0; i < n; i += S) {
        const __m128i b = Widened<S>(prior + i);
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
    __m128i a0 = _mm_setzero_si128();
    __m128i c0 = a0;
    __m128i a1 = a0;
    __m128i c1 = a0;  // the first row's pixel before a0
    for (size_t i = 0; i < n; i += S) {
        const __m128i b0 = Widened<S>(prior + i);
        const __m128i next0 = PaethPixel(a0, b0, c0, Widened<S>(raw0 + i));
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

// --- Rows to RGBA -------------------------------------------------------------------------

void Put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// Samples below 8 bits, left pixel in the high bits, as libpng's expand scales them.
template <typename Write>
void ForEachPackedSample(const uint8_t* row, uint32_t width, int bits, Write&& write) {
    const unsigned mask = (1u << bits) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const size_t bit = size_t(x) * bits;
        const unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
        write(x, v);
    }
}

bool GreyToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    const uint32_t w = l.width;
    if (l.bitDepth < 8) {
        const unsigned scale = l.bitDepth == 1 ? 0xff : l.bitDepth == 2 ? 0x55 : 0x11;
        ForEachPackedSample(row, w, l.bitDepth, [&](uint32_t x, unsigned v) {
            const uint8_t g = uint8_t(v * scale);
            Put(out + x * 4, g, g, g, l.keyed && v == l.key[0] ? 0 : 0xff);
        });
    } else if (l.bitDepth == 8) {
        for (uint32_t x = 0; x < w; ++x)
            Put(out + x * 4, row[x], row[x], row[x], l.keyed && row[x] == l.key[0] ? 0 : 0xff);
    } else {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 2;
            const bool clear = l.keyed && (p[0] << 8 | p[1]) == l.key[0];
            Put(out + x * 4, p[0], p[0], p[0], clear ? 0 : 0xff);
        }
    }
    return true;
}

bool RgbToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    const uint32_t w = l.width;
    if (l.bitDepth == 8) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 3;
            const bool clear = l.keyed && p[0] == l.key[0] && p[1] == l.key[1] && p[2] == l.key[2];
            Put(out + x * 4, p[0], p[1], p[2], clear ? 0 : 0xff);
        }
    } else {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 6;
            const bool clear = l.keyed && (p[0] << 8 | p[1]) == l.key[0] &&
                               (p[2] << 8 | p[3]) == l.key[1] && (p[4] << 8 | p[5]) == l.key[2];
            Put(out + x * 4, p[0], p[2], p[4], clear ? 0 : 0xff);
        }
    }
    return true;
}

bool PaletteToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    bool inside = true;
    auto put = [&](uint32_t x, unsigned index) {
        inside &= int(index) < l.paletteSize;
        std::memcpy(out + x * 4, l.palette[index], 4);
    };
    if (l.bitDepth == 8) {
        for (uint32_t x = 0; x < l.width; ++x) put(x, row[x]);
    } else {
        ForEachPackedSample(row, l.width, l.bitDepth, put);
    }
    // libpng reads an index past the palette as black, and only warns; such files go to it.
    return inside;
}

bool ToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    const uint32_t w = l.width;
    const bool wide = l.bitDepth == 16;  // libpng keeps the high byte of each sample
    switch (l.colourType) {
        case kGrey:
            return GreyToRgba(l, row, out);
        case kRgb:
            return RgbToRgba(l, row, out);
        case kPalette:
            return PaletteToRgba(l, row, out);
        case kGreyAlpha:
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = row + x * (wide ? 4 : 2);
                Put(out + x * 4, p[0], p[0], p[0], p[wide ? 2 : 1]);
            }
            return true;
        default:
            if (!wide) {
                std::memcpy(out, row, size_t(w) * 4);
                return true;
            }
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = row + x * 8;
                Put(out + x * 4, p[0], p[2], p[4], p[6]);
            }
            return true;
    }
}

// libpng's gamma step: the colours through the table, alpha as it is.
void CorrectGamma(const uint8_t table[256], uint8_t* rgba, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgba += 4) {
        rgba[0] = table[rgba[0]];
        rgba[1] = table[rgba[1]];
        rgba[2] = table[rgba[2]];
    }
}

}  // namespace

int FilterStride(const PngLayout& layout) {
    return std::max(1, Channels(layout.colourType) * layout.bitDepth / 8);
}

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

uint32_t Adler32(uint32_t adler, const uint8_t* bytes, size_t n) {
    constexpr uint32_t kBase = 65521;
    // The most whole 32-byte blocks before the sums must be reduced (zlib's NMAX is 5552).
    constexpr size_t kRun = 5536;
    uint32_t s1 = adler & 0xffff;
    uint32_t s2 = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    // Each byte of a 32-byte block adds its value times the bytes left in the block to s2.
    const __m128i w0 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
    const __m128i w1 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i w3 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 32) {
        const size_t run = std::min(n, kRun) & ~size_t(31);
        __m128i sum = zero;        // s1 gained in this run
        __m128i sumBefore = zero;  // s1 gained before each block, summed over the blocks
        __m128i weighted = zero;
        for (size_t i = 0; i < run; i += 32) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
            sumBefore = _mm_add_epi32(sumBefore, sum);
            sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(lo, zero), _mm_sad_epu8(hi, zero)));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w0));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w1));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w2));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w3));
        }
        alignas(16) uint32_t lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sum);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), sumBefore);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
        const uint64_t gained = uint64_t(lanes[0][0]) + lanes[0][2];
        const uint64_t before = uint64_t(lanes[1][0]) + lanes[1][2];
        const uint64_t w = uint64_t(lanes[2][0]) + lanes[2][1] + lanes[2][2] + lanes[2][3];
        s2 = uint32_t((s2 + uint64_t(s1) * run + 32 * before + w) % kBase);
        s1 = uint32_t((s1 + gained) % kBase);
        bytes += run;
        n -= run;
    }
    for (size_t i = 0; i < n; ++i) {
        s1 += bytes[i];
        s2 += s1;
    }
    return (s2 % kBase) << 16 | (s1 % kBase);
}

bool ReadPngRows(io::ByteView file, int64_t idatAt, const PngLayout& layout, uint8_t* pixels) {
    std::vector<Span> spans;
    if (!CollectImageData(file, idatAt, spans))
        return false;
    const size_t rowBytes = RowBytes(layout);
    const size_t rowSize = rowBytes + 1;  // the filter byte first
    const uint32_t height = layout.height;
    ImageData data(spans);
    if (!ZlibHeaderFits(data, uint64_t(rowSize) * height))
        return false;
    RawInflate inflater;
    if (!inflater.Ok())
        return false;

    const int stride = FilterStride(layout);
    const size_t outRow = size_t(layout.width) * 4;
    const bool correct = layout.gammaCorrected && layout.colourType != kPalette;
    // 8-bit RGBA rows are the pixels: they are unfiltered straight into place, unless the gamma
    // step is to change them (the row below needs them as they were).
    const bool direct = layout.colourType == kRgbAlpha && layout.bitDepth == 8 && !correct;
    const size_t blockRows = std::min<size_t>(height, std::max<size_t>(1, kBlockBytes / rowSize));
    std::vector<uint8_t> block(blockRows * rowSize);
    std::vector<uint8_t> prior(rowBytes, 0);  // the row above the block, unfiltered
    uint32_t adler = 1;
    bool ended = false;
    for (uint32_t y = 0; y < height;) {
        const size_t rows = std::min<size_t>(blockRows, height - y);
        const Inflated got = InflateInto(inflater, data, block.data(), rows * rowSize);
        if (got == Inflated::kFailed || (got == Inflated::kEnded && y + rows < height))
            return false;
        ended = got == Inflated::kEnded;
        adler = Adler32(adler, block.data(), rows * rowSize);
        for (size_t i = 0; i < rows;) {
            uint8_t* raw = block.data() + i * rowSize;
            uint8_t* out = pixels + size_t(y) * outRow;
            const uint8_t* above = direct ? (y == 0 ? prior.data() : out - outRow)
                                          : (i == 0 ? prior.data() : raw + 1 - rowSize);
            uint8_t* unfiltered = direct ? out : raw + 1;
            const size_t next = direct ? outRow : rowSize;
            const bool pair = i + 1 < rows && raw[0] == 4 && raw[rowSize] == 4;
            if (pair) {
                UnfilterPaethRows(stride, raw + 1, raw + 1 + rowSize, above, unfiltered,
                                  unfiltered + next, rowBytes);
            } else if (!UnfilterRow(raw[0], stride, raw + 1, above, unfiltered, rowBytes)) {
                return false;
            }
            const size_t done = pair ? 2 : 1;
            for (size_t k = 0; k < done; ++k) {
                if (!direct && !ToRgba(layout, unfiltered + k * next, out + k * outRow))
                    return false;
                if (correct)
                    CorrectGamma(layout.gamma, out + k * outRow, layout.width);
            }
            i += done;
            y += uint32_t(done);
        }
        if (!direct)
            std::memcpy(prior.data(), block.data() + (rows - 1) * rowSize + 1, rowBytes);
    }
    if (!ended && !StreamEndsHere(inflater, data))
        return false;
    data.TakeBack(inflater.Stream());
    return TrailerMatches(data, adler);
}

}  // namespace kx::graphics::image
