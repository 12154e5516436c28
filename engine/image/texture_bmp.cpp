// BMP reading and writing.
#include <bit>
#include <cstring>
#include <vector>

#include "image/image_io.h"
#include "image/texture.h"

namespace kx::graphics {

namespace {

using namespace image;

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

// Every info header from 40 bytes up starts with the 40-byte layout read here. Shorter ones (the
// old core header, short OS/2 headers) hold other fields, or palette bytes, where it expects
// sizes and compression, so they are refused.
bool UsableHeaderSize(uint32_t size) {
    return size >= kInfoHeaderSize;
}

// Widens an n-bit channel value to 8 bits by repeating its bits. Wider channels keep their top
// eight bits: keeping the low ones would turn a smooth 10-bit ramp into a saw-tooth.
uint8_t Expand(uint32_t a, int n) {
    switch (n) {
        case 1:
            return a ? 255 : 0;
        case 2:
            return uint8_t(a * 85);
        case 3:
            return uint8_t(a << 5 | a << 2 | a >> 1);
        case 4:
            return uint8_t(a | a << 4);
        case 5:
            return uint8_t(a >> 2 | a << 3);
        case 6:
            return uint8_t(a >> 4 | a << 2);
        case 7:
            return uint8_t(a >> 6 | a << 1);
        default:
            return uint8_t(n > 8 ? a >> (n - 8) : a);
    }
}

// Each channel, blue included, is shifted down from the lowest set bit of its mask: taking blue
// to start at bit 0 would turn a blue-on-top layout (masks 0x001F, 0x07E0, 0xF800) to black.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m)
        : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
    uint8_t Of(uint32_t v) const { return Expand((v & mask) >> shift, bits); }
    // A mask must be one run of set bits; a gap would make the shifted value exceed its width.
    bool Contiguous() const { return mask != 0 && ((mask >> shift) & ((mask >> shift) + 1)) == 0; }
};

const char* CompressionName(uint32_t compression) {
    switch (compression) {
        case 1:
            return "8-bit run-length";
        case 2:
            return "4-bit run-length";
        case 4:
            return "embedded JPEG";
        case 5:
            return "embedded PNG";
        default:
            return "unknown";
    }
}

bool MasksUsable(uint32_t r, uint32_t g, uint32_t b, int bitCount) {
    const uint32_t all = bitCount == 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
    const Channel channels[] = {Channel(r), Channel(g), Channel(b)};
    for (const Channel& c : channels) {
        if (!c.Contiguous() || (c.mask & ~all) != 0)
            return false;
    }
    return (r & g) == 0 && (r & b) == 0 && (g & b) == 0;
}

// Turns one stored row into w pixels of B, G, R, 255; src may be out for 32-bit rows.
void DecodeRow(const uint8_t* src, uint8_t* out, int64_t w, int bitCount,
               const uint8_t (&palette)[256][4], const Channel (&bgr)[3]) {
    if (bitCount == 24) {
        ExpandRow(src, out, w);
        return;
    }
    const bool plain32 = bgr[0].mask == 0xFF && bgr[1].mask == 0xFF00 && bgr[2].mask == 0xFF0000;
    if (bitCount == 32 && plain32) {
        if (src != out)
            std::memcpy(out, src, size_t(w) * 4);
        for (int64_t x = 0; x < w; ++x) out[x * 4 + 3] = 255;
        return;
    }
    const ByteView row(src, size_t(w) * 4);
    for (int64_t x = 0; x < w; ++x, out += 4) {
        switch (bitCount) {
            case 8:
                std::memcpy(out, palette[src[x]], 3);
                break;
            case 4:
                std::memcpy(out, palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F], 3);
                break;
            default: {
                const uint32_t v = bitCount == 16 ? row.U16(x * 2) : row.U32(x * 4);
                for (int c = 0; c < 3; ++c) out[c] = bgr[c].Of(v);
            }
        }
        out[3] = 255;
    }
}

}  // namespace

bool Texture::ReadBmp(const std::string& path) {
    return ReadFile(path, &Texture::DecodeBmp);
}

bool Texture::DecodeBmp(std::FILE* f, int64_t fileSize) {
    uint8_t headers[kFileHeaderSize + kInfoHeaderSize];
    const ByteView head(headers, sizeof headers);
    if (!ReadExact(f, headers, kFileHeaderSize))
        return io::Fail("BMP: the file ends inside the file header");
    if (headers[0] != 'B' || headers[1] != 'M')
        return io::Fail("BMP: not a BMP file (no BM signature)");
    if (!ReadExact(f, headers + kFileHeaderSize, 4))
        return io::Fail("BMP: the file ends inside the info header");
    const uint32_t headerSize = head.U32(kFileHeaderSize);
    if (!UsableHeaderSize(headerSize))
        return io::Fail("BMP: info headers of %u bytes are not supported (40 or more needed)",
                        headerSize);
    if (!ReadExact(f, headers + kFileHeaderSize + 4, kInfoHeaderSize - 4))
        return io::Fail("BMP: the file ends inside the info header");
    const int64_t info = kFileHeaderSize;
    const int64_t w = head.I32(info + 4);
    const int64_t storedHeight = head.I32(info + 8);
    const int bitCount = head.U16(info + 14);
    const uint32_t compression = head.U32(info + 16);
    const uint32_t imageSize = head.U32(info + 20);
    const uint32_t colours = head.U32(info + 32);
    const uint32_t dataOffset = head.U32(10);

    // A negative height marks top-down rows; they are stored bottom row first below like
    // every other BMP, so that the picture is not drawn upside down.
    const bool topDown = storedHeight < 0;
    const int64_t h = topDown ? -storedHeight : storedHeight;
    if (compression != kRgb && compression != kBitFields)
        return io::Fail("BMP: compression %u (%s) is not supported", compression,
                        CompressionName(compression));
    if (bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return io::Fail("BMP: %d-bit images are not supported", bitCount);
    }
    if (!CheckImageSize("BMP", w, h))
        return false;

    // Masks follow a 40-byte header and sit at the same place inside the longer headers.
    const int64_t masksAt = kFileHeaderSize + kInfoHeaderSize;
    if (bitCount == 16 || bitCount == 32) {
        if (compression == kBitFields) {
            uint8_t m[12];
            if (std::fseek(f, long(masksAt), SEEK_SET) != 0 || !ReadExact(f, m, sizeof m)) {
                return io::Fail("BMP: the file ends inside the colour masks");
            }
            const ByteView masks(m, sizeof m);
            redMask = masks.U32(0);
            greenMask = masks.U32(4);
            blueMask = masks.U32(8);
        } else if (bitCount == 16) {
            redMask = 0x7C00;
            greenMask = 0x03E0;
            blueMask = 0x001F;
        } else {
            redMask = 0x00FF0000;
            greenMask = 0x0000FF00;
            blueMask = 0x000000FF;
        }
        if (!MasksUsable(redMask, greenMask, blueMask, bitCount))
            return io::Fail(
                "BMP: colour masks 0x%X, 0x%X, 0x%X do not fit %d-bit pixels "
                "(each one run of bits, no overlaps)",
                redMask, greenMask, blueMask, bitCount);
    }

    std::memset(palette, 0, sizeof palette);
    if (bitCount < 16) {
        const uint32_t count = colours ? colours : 1u << bitCount;
        if (count > 256)
            return io::Fail("BMP: a palette of %u colours is more than 256", count);
        const int64_t paletteAt = kFileHeaderSize + int64_t(headerSize);
        if (std::fseek(f, long(paletteAt), SEEK_SET) != 0 ||
            !ReadExact(f, palette, size_t(count) * 4)) {
            return io::Fail("BMP: the file ends inside the palette of %u colours", count);
        }
    }

    const int64_t rowBytes = (int64_t(bitCount) * w + 31) / 32 * 4;
    const int64_t needed = rowBytes * h;
    const int64_t dataSize = imageSize ? int64_t(imageSize) : needed;
    // The stated size must cover the rows, and the file must hold what it states.
    if (dataSize < needed)
        return io::Fail(
            "BMP: a stated image size of %lld bytes is less than the %lld bytes of rows",
            static_cast<long long>(dataSize), static_cast<long long>(needed));
    if (fileSize < 0 || dataOffset > fileSize || !io::FitsIn(dataSize, 1, fileSize - dataOffset)) {
        return io::Fail(
            "BMP: %lld bytes of pixels at offset %u need more than the file's %lld bytes",
            static_cast<long long>(dataSize), dataOffset, static_cast<long long>(fileSize));
    }
    // 32-bit rows have no padding and decode in place; other depths go through a buffer.
    std::vector<uint8_t> data;
    if (!AllocatePixels(w, h))
        return false;
    uint8_t* stored = pixels.get();
    if (bitCount != 32) {
        data.resize(static_cast<size_t>(needed));
        stored = data.data();
    }
    if (std::fseek(f, long(dataOffset), SEEK_SET) != 0 ||
        !ReadExact(f, stored, static_cast<size_t>(needed))) {
        return io::Fail("BMP: the file ends inside the pixel rows");
    }

    const Channel channels[3] = {Channel(blueMask), Channel(greenMask), Channel(redMask)};
    for (int64_t y = 0; y < h; ++y) {
        DecodeRow(stored + y * rowBytes, pixels.get() + y * w * 4, w, bitCount, palette, channels);
    }
    if (topDown)
        FlipRows(pixels.get(), width, height);
    redFirst = false;
    return true;
}

bool Texture::WriteBmp(const std::string& path) {
    const uint32_t pixelBytes = uint32_t(int64_t(width) * height * 4);
    uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, pixelBytes + sizeof header);
    PutLe32(header + 10, sizeof header);
    uint8_t* info = header + kFileHeaderSize;
    PutLe32(info, kInfoHeaderSize);
    PutLe32(info + 4, uint32_t(width));
    PutLe32(info + 8, uint32_t(height));
    PutLe16(info + 12, 1);
    PutLe16(info + 14, 32);
    PutLe32(info + 20, pixelBytes);
    return WriteImageFile(*this, path, false, [&](OutputFile& out) {
        return out.Write(header, sizeof header) && out.Write(pixels.get(), pixelBytes);
    });
}

}  // namespace kx::graphics
