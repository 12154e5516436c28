#include "image/png_inflate.h"

#include <algorithm>

#include "foundation/simd.h"

namespace kx::graphics::image {

namespace {

// libpng refuses a chunk longer than this (its IDAT limit is never lower); longer ones go to it.
constexpr uint32_t kMaxChunkLength = 8000000;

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

}  // namespace

bool PngImageStream::Open(io::ByteView file, int64_t idatAt, uint64_t rawBytes) {
    return CollectImageData(file, idatAt, spans_) && ZlibHeaderFits(data_, rawBytes) &&
           inflater_.Ok();
}

Inflated PngImageStream::Inflate(uint8_t* out, size_t n) {
    const Inflated got = InflateInto(inflater_, data_, out, n);
    if (got != Inflated::kFailed)
        adler_ = Adler32(adler_, out, n);
    return got;
}

bool PngImageStream::Finish(bool ended) {
    if (!ended && !StreamEndsHere(inflater_, data_))
        return false;
    data_.TakeBack(inflater_.Stream());
    return TrailerMatches(data_, adler_);
}

uint32_t Adler32(uint32_t adler, const uint8_t* bytes, size_t n) {
    constexpr uint32_t kBase = 65521;
    // The most whole 32-byte blocks before the sums must be reduced (zlib's NMAX is 5552).
    constexpr size_t kRun = 5536;
    uint32_t s1 = adler & 0xffff;
    uint32_t s2 = adler >> 16;
    using namespace simd;
    const I4 zero = ZeroI4();
    // Each byte of a 32-byte block adds its value times the bytes left in the block to s2.
    const I4 w0 = SetI16(32, 31, 30, 29, 28, 27, 26, 25);
    const I4 w1 = SetI16(24, 23, 22, 21, 20, 19, 18, 17);
    const I4 w2 = SetI16(16, 15, 14, 13, 12, 11, 10, 9);
    const I4 w3 = SetI16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 32) {
        const size_t run = std::min(n, kRun) & ~size_t(31);
        I4 sum = zero;        // s1 gained in this run
        I4 sumBefore = zero;  // s1 gained before each block, summed over the blocks
        I4 weighted = zero;
        for (size_t i = 0; i < run; i += 32) {
            const I4 lo = LoadI4(bytes + i);
            const I4 hi = LoadI4(bytes + i + 16);
            sumBefore = AddI32(sumBefore, sum);
            sum = AddI32(sum, AddI32(SumBytes(lo), SumBytes(hi)));
            weighted = AddI32(weighted, MulAddI16(WidenLowU8(lo), w0));
            weighted = AddI32(weighted, MulAddI16(WidenHighU8(lo), w1));
            weighted = AddI32(weighted, MulAddI16(WidenLowU8(hi), w2));
            weighted = AddI32(weighted, MulAddI16(WidenHighU8(hi), w3));
        }
        alignas(16) uint32_t lanes[3][4];
        StoreI4(lanes[0], sum);
        StoreI4(lanes[1], sumBefore);
        StoreI4(lanes[2], weighted);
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

}  // namespace kx::graphics::image
