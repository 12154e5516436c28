// The BMP decoder: Windows and OS/2 headers; 1-, 4- and 8-bit palette images, plain or (4 and 8
// bits) run-length encoded; 16- and 32-bit images with channel masks; 24-bit images.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_io.h"

namespace kx::graphics::image {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderSize = 12;      // OS/2 1.x: 16-bit sides, 3-byte palette entries
constexpr uint32_t kOs2ShortHeaderSize = 16;  // OS/2 2.x with only sides, planes and bit count
constexpr uint32_t kOs2HeaderSize = 64;       // OS/2 2.x in full; no Windows header has 64 bytes
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
// A run-length code of two bytes gives at most 255 pixels; the end-of-line, delta and
// end-of-bitmap codes skip pixels without paying for them. An image larger than the bytes could
// give without skipping is allowed up to the engine's cap for counts a file does not back.
constexpr int64_t kMaxRunPixelsPerByte = 128;

// The fields of every info header layout that the reader needs, in the 40-byte header's terms,
// and the pixel data offset of the file header.
struct BmpInfo {
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t storedHeight = 0;
    int bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t imageSize = 0;
    uint32_t colours = 0;
    bool os2 = false;  // OS/2 2.x: compressions 3 and 4 mean Huffman 1D and 24-bit run-length
    int paletteEntryBytes = 4;
};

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
    // A mask of 0 stores no channel, which then reads as 0.
    bool Contiguous() const { return ((mask >> shift) & ((mask >> shift) + 1)) == 0; }
};

const char* CompressionName(uint32_t compression, bool os2) {
    switch (compression) {
        case kRle8:
            return "8-bit run-length";
        case kRle4:
            return "4-bit run-length";
        case 3:
            return "OS/2 Huffman 1D";
        case 4:
            return os2 ? "OS/2 24-bit run-length" : "embedded JPEG";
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

// Reads the info header that follows the file header, whichever of its layouts the file uses.
bool ReadInfoHeader(ImageSource& source, BmpInfo& info) {
    uint8_t bytes[kInfoHeaderSize] = {};
    const ByteView head(bytes, sizeof bytes);
    if (!source.Copy(kFileHeaderSize, 4, bytes))
        return io::Fail("BMP: the file ends inside the info header");
    info.headerSize = head.U32(0);
    const uint32_t size = info.headerSize;
    if (size != kCoreHeaderSize && size != kOs2ShortHeaderSize && size < kInfoHeaderSize)
        return io::Fail(
            "BMP: info headers of %u bytes are not supported (12, 16, or 40 or more needed)", size);
    const uint32_t fields = size < kInfoHeaderSize ? size : kInfoHeaderSize;
    if (!source.Copy(kFileHeaderSize + 4, fields - 4, bytes + 4))
        return io::Fail("BMP: the file ends inside the info header");
    if (size == kCoreHeaderSize) {
        info.width = head.U16(4);
        info.storedHeight = head.U16(6);
        info.bitCount = head.U16(10);
        info.paletteEntryBytes = 3;
        return true;
    }
    // The short OS/2 2.x header ends after the bit count; the fields it leaves out are 0.
    info.width = head.I32(4);
    info.storedHeight = head.I32(8);
    info.bitCount = head.U16(14);
    info.compression = head.U32(16);
    info.imageSize = head.U32(20);
    info.colours = head.U32(32);
    info.os2 = size == kOs2ShortHeaderSize || size == kOs2HeaderSize;
    return true;
}

bool CompressionFits(const BmpInfo& info) {
    switch (info.compression) {
        case kRgb:
            return true;
        case kRle8:
            return info.bitCount == 8;
        case kRle4:
            return info.bitCount == 4;
        case kBitFields:
            return !info.os2;
        default:
            return false;
    }
}

// Palette entries follow the info header: 4 bytes each (B, G, R, unused), 3 in the OS/2 1.x
// core layout. Entries the file leaves out stay black; count is the number read.
bool ReadPalette(ImageSource& source, const BmpInfo& info, uint32_t dataOffset,
                 uint8_t (&palette)[256][4], uint32_t& read) {
    uint32_t count = info.colours ? info.colours : 1u << info.bitCount;
    if (count > 256)
        return io::Fail("BMP: a palette of %u colours is more than 256", count);
    const int64_t paletteAt = kFileHeaderSize + int64_t(info.headerSize);
    const int entryBytes = info.paletteEntryBytes;
    // The OS/2 headers below 40 bytes state no colour count; files with fewer entries than the
    // bit count allows end their palette where the pixels begin.
    if (info.headerSize < kInfoHeaderSize && dataOffset >= paletteAt)
        count = std::min<uint32_t>(count, uint32_t((dataOffset - paletteAt) / entryBytes));
    uint8_t entries[256 * 4];
    if (!source.Copy(paletteAt, size_t(count) * entryBytes, entries))
        return io::Fail("BMP: the file ends inside the palette of %u colours", count);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(palette[i], entries + i * entryBytes, entryBytes);
    read = count;
    return true;
}

bool DataInFile(uint32_t dataOffset, int64_t dataSize, int64_t fileSize) {
    if (fileSize < 0 || dataOffset > fileSize || !io::FitsIn(dataSize, 1, fileSize - dataOffset)) {
        return io::Fail(
            "BMP: %lld bytes of pixels at offset %u need more than the file's %lld bytes",
            static_cast<long long>(dataSize), dataOffset, static_cast<long long>(fileSize));
    }
    return true;
}

// Reads the run-length codes: the stated image size, or the rest of the file when it states 0.
// They stay in the source when it is a block in memory, else they are read into scratch.
bool ReadRunLengthData(ImageSource& source, const BmpInfo& info, uint32_t dataOffset,
                       std::vector<uint8_t>& scratch, ByteView& codes) {
    const int64_t fileSize = source.Size();
    const int64_t dataSize = info.imageSize          ? int64_t(info.imageSize)
                             : fileSize > dataOffset ? fileSize - dataOffset
                                                     : 0;
    if (!DataInFile(dataOffset, dataSize, fileSize))
        return false;
    const int64_t count = info.width * info.storedHeight;
    if (count > io::kMaxUnbackedCount && count / kMaxRunPixelsPerByte > dataSize)
        return io::Fail("BMP: %lldx%lld pixels cannot come from %lld bytes of run-length data",
                        static_cast<long long>(info.width),
                        static_cast<long long>(info.storedHeight),
                        static_cast<long long>(dataSize));
    if (!source.View(dataOffset, static_cast<size_t>(dataSize), scratch, codes))
        return io::Fail("BMP: the file ends inside the pixel rows");
    return true;
}

// Rows of 1-, 4- or 8-bit palette indices, the leftmost pixel in the high bits.
void DecodePaletteRow(const uint8_t* src, uint8_t* out, int64_t w, int bitCount,
                      const uint8_t (&palette)[256][4]) {
    for (int64_t x = 0; x < w; ++x, out += 4) {
        switch (bitCount) {
            case 8:
                std::memcpy(out, palette[src[x]], 3);
                break;
            case 4:
                std::memcpy(out, palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F], 3);
                break;
            default:
                std::memcpy(out, palette[(src[x / 8] >> (7 - x % 8)) & 1], 3);
        }
        out[3] = 255;
    }
}

// Rows of 16- or 32-bit little-endian values, each channel under its mask.
void DecodeMaskedRow(const uint8_t* src, uint8_t* out, int64_t w, int bitCount,
                     const Channel (&bgr)[3]) {
    const ByteView row(src, size_t(w) * 4);
    for (int64_t x = 0; x < w; ++x, out += 4) {
        const uint32_t v = bitCount == 16 ? row.U16(x * 2) : row.U32(x * 4);
        for (int c = 0; c < 3; ++c) out[c] = bgr[c].Of(v);
        out[3] = 255;
    }
}

// 32-bit rows stored as B, G, R and an unused byte.
void DecodePlain32Row(const uint8_t* src, uint8_t* out, int64_t w) {
    if (src != out)
        std::memcpy(out, src, size_t(w) * 4);
    for (int64_t x = 0; x < w; ++x) out[x * 4 + 3] = 255;
}

// Turns one stored row into w pixels of B, G, R, 255; src may be out for 32-bit rows.
void DecodeRow(const uint8_t* src, uint8_t* out, int64_t w, int bitCount,
               const uint8_t (&palette)[256][4], const Channel (&bgr)[3]) {
    const bool plain32 = bgr[0].mask == 0xFF && bgr[1].mask == 0xFF00 && bgr[2].mask == 0xFF0000;
    if (bitCount == 24)
        ExpandRow(src, out, w);
    else if (bitCount == 32 && plain32)
        DecodePlain32Row(src, out, w);
    else if (bitCount <= 8)
        DecodePaletteRow(src, out, w, bitCount, palette);
    else
        DecodeMaskedRow(src, out, w, bitCount, bgr);
}

// Rows from a file come in blocks of about this many bytes, read into scratch that stays in the
// cache rather than into a copy of every row in memory the process has never touched.
constexpr int64_t kRowBlockBytes = int64_t(64) << 10;

// Decodes the h stored rows of rowBytes each at dataOffset, bottom row first, into w pixels
// each. The rows of a block in memory are decoded where they lie.
bool DecodeRowBlocks(ImageSource& source, uint32_t dataOffset, int64_t rowBytes, int64_t w,
                     int64_t h, int bitCount, const uint8_t (&palette)[256][4],
                     const Channel (&bgr)[3], uint8_t* pixels) {
    const int64_t rowsPerBlock = std::max<int64_t>(1, kRowBlockBytes / rowBytes);
    std::vector<uint8_t> scratch;
    for (int64_t y = 0; y < h; y += rowsPerBlock) {
        const int64_t rows = std::min(rowsPerBlock, h - y);
        ByteView block;
        if (!source.View(dataOffset + y * rowBytes, static_cast<size_t>(rows * rowBytes), scratch,
                         block))
            return io::Fail("BMP: the file ends inside the pixel rows");
        for (int64_t r = 0; r < rows; ++r)
            DecodeRow(block.Data() + r * rowBytes, pixels + (y + r) * w * 4, w, bitCount, palette,
                      bgr);
    }
    return true;
}

// Run-length rows of 4- or 8-bit palette indices, bottom row first. Pixels the codes skip keep
// palette entry 0. Writers such as ImageMagick code each row up to its padded length (a 61-pixel
// row of 8-bit indices as 64 pixels), so codes may reach into the row's padding, whose pixels
// are dropped, as common decoders do. Every code is checked against the bytes left and the image:
// a run or a literal that would cross the end of its padded row, a delta that leaves the image,
// and data that ends before the end-of-bitmap code (with rows still to fill) all fail.
class RleDecoder {
    ByteView data;
    int bits;
    int64_t w;
    int64_t h;
    int64_t coded;  // pixels a row may code: w rounded up to whole 32-bit words of indices
    const uint8_t (&palette)[256][4];
    uint8_t* out;
    int64_t at = 0;  // next code
    int64_t x = 0;   // next pixel
    int64_t y = 0;

  public:
    RleDecoder(const ByteView& data, int bits, int64_t w, int64_t h,
               const uint8_t (&palette)[256][4], uint8_t* out)
        : data(data),
          bits(bits),
          w(w),
          h(h),
          coded((w * bits + 31) / 32 * 32 / bits),
          palette(palette),
          out(out) {}

    bool Run() {
        for (int64_t i = 0, n = w * h; i < n; ++i) Put(i, 0);
        Step step = Step::kGoOn;
        while (step == Step::kGoOn) step = Next();
        return step == Step::kDone;
    }

  private:
    enum class Step { kGoOn, kDone, kFailed };

    static Step GoOnIf(bool ok) { return ok ? Step::kGoOn : Step::kFailed; }

    // One code: a run of one value, or an escape.
    Step Next() {
        if (!data.Holds(at, 2, 1))
            return Ended() ? Step::kDone : Step::kFailed;
        const int count = data.U8(at);
        const int value = data.U8(at + 1);
        at += 2;
        if (count == 0)
            return Escape(value);
        if (!Fits(count, "run"))
            return Step::kFailed;
        for (int i = 0; i < count; ++i) PutInRow(IndexIn(value, i));
        return Step::kGoOn;
    }

    Step Escape(int value) {
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                return Step::kGoOn;
            case 1:  // end of bitmap
                return Step::kDone;
            case 2:
                return GoOnIf(Delta());
            default:
                return GoOnIf(Literal(value));
        }
    }

    // The i-th index of a code's byte: the byte itself, or its high then low nibble.
    int IndexIn(int byte, int i) const {
        return bits == 8 ? byte : (i % 2 ? byte & 0x0F : byte >> 4);
    }

    void Put(int64_t pixel, int index) {
        std::memcpy(out + pixel * 4, palette[index], 3);
        out[pixel * 4 + 3] = 255;
    }

    // The next pixel of the row; one in the row's padding is dropped.
    void PutInRow(int index) {
        if (x < w)
            Put(y * w + x, index);
        ++x;
    }

    bool Fits(int count, const char* what) const {
        if (y >= h)
            return io::Fail("BMP: a %s of %d pixel%s comes after the last row", what, count,
                            count == 1 ? "" : "s");
        if (x + count > coded)
            return io::Fail(
                "BMP: a %s of %d pixel%s at column %lld crosses the end of row %lld (%lld pixels "
                "wide, coded up to %lld)",
                what, count, count == 1 ? "" : "s", static_cast<long long>(x),
                static_cast<long long>(y), static_cast<long long>(w),
                static_cast<long long>(coded));
        return true;
    }

    bool Delta() {
        if (!data.Holds(at, 2, 1))
            return Ended();
        const int dx = data.U8(at);
        const int dy = data.U8(at + 1);
        at += 2;
        if (x + dx > w || y + dy >= h)
            return io::Fail(
                "BMP: a delta of (%d, %d) from column %lld of row %lld leaves the %lldx%lld image",
                dx, dy, static_cast<long long>(x), static_cast<long long>(y),
                static_cast<long long>(w), static_cast<long long>(h));
        x += dx;
        y += dy;
        return true;
    }

    // Literal indices, padded to a whole number of 16-bit words.
    bool Literal(int count) {
        const int64_t bytes = bits == 8 ? count : (count + 1) / 2;
        const int64_t padded = (bytes + 1) / 2 * 2;
        if (!data.Holds(at, padded, 1))
            return Ended();
        if (!Fits(count, "literal"))
            return false;
        for (int i = 0; i < count; ++i) PutInRow(IndexIn(data.U8(at + (bits == 8 ? i : i / 2)), i));
        at += padded;
        return true;
    }

    // Data that stops once every row is done lacks only its end-of-bitmap code.
    bool Ended() const {
        if (y >= h)
            return true;
        return io::Fail("BMP: the run-length data ends after %lld bytes, at row %lld of %lld",
                        static_cast<long long>(data.Size()), static_cast<long long>(y),
                        static_cast<long long>(h));
    }
};

// The file header's signature and pixel data offset, then the info header.
bool ReadHeaders(ImageSource& source, BmpInfo& info) {
    uint8_t fileHeader[kFileHeaderSize];
    if (!source.Copy(0, kFileHeaderSize, fileHeader))
        return io::Fail("BMP: the file ends inside the file header");
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return io::Fail("BMP: not a BMP file (no BM signature)");
    info.dataOffset = ByteView(fileHeader, sizeof fileHeader).U32(10);
    return ReadInfoHeader(source, info);
}

bool RunLength(const BmpInfo& info) {
    return info.compression == kRle8 || info.compression == kRle4;
}

// A negative height marks top-down rows; they are stored bottom row first like every other
// BMP, so that the picture is not drawn upside down.
bool TopDown(const BmpInfo& info) {
    return info.storedHeight < 0;
}

int64_t Height(const BmpInfo& info) {
    return TopDown(info) ? -info.storedHeight : info.storedHeight;
}

bool BitCountUsable(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

// What the headers describe must be a kind of image the decoder reads, of a size it may read.
bool CheckInfo(const BmpInfo& info, const ImageBudget& budget) {
    if (!CompressionFits(info))
        return io::Fail("BMP: compression %u (%s) is not supported", info.compression,
                        CompressionName(info.compression, info.os2));
    if (!BitCountUsable(info.bitCount))
        return io::Fail("BMP: %d-bit images are not supported", info.bitCount);
    if (RunLength(info) && TopDown(info))
        return io::Fail("BMP: run-length images cannot be stored top-down (negative height)");
    return CheckImageSize("BMP", info.width, Height(info), budget);
}

// The channel masks of 16- and 32-bit images: stated after a 40-byte header (and at the same
// place inside the longer headers) under compression 3, else the defaults of the bit count.
bool ReadMasks(ImageSource& source, const BmpInfo& info, BmpTables& tables) {
    const int bitCount = info.bitCount;
    tables.masksSet = bitCount == 16;
    if (info.compression == kBitFields) {
        uint8_t m[12];
        if (!source.Copy(kFileHeaderSize + kInfoHeaderSize, sizeof m, m))
            return io::Fail("BMP: the file ends inside the colour masks");
        const ByteView masks(m, sizeof m);
        tables.redMask = masks.U32(0);
        tables.greenMask = masks.U32(4);
        tables.blueMask = masks.U32(8);
    } else if (bitCount == 16) {
        tables.redMask = 0x7C00;
        tables.greenMask = 0x03E0;
        tables.blueMask = 0x001F;
    } else {
        tables.redMask = 0x00FF0000;
        tables.greenMask = 0x0000FF00;
        tables.blueMask = 0x000000FF;
    }
    if (!MasksUsable(tables.redMask, tables.greenMask, tables.blueMask, bitCount))
        return io::Fail(
            "BMP: colour masks 0x%X, 0x%X, 0x%X do not fit %d-bit pixels "
            "(each one run of bits, no overlaps)",
            tables.redMask, tables.greenMask, tables.blueMask, bitCount);
    return true;
}

// The masks of a 16- or 32-bit image, the palette of an image below 16 bits.
bool ReadTables(ImageSource& source, const BmpInfo& info, BmpTables& tables) {
    if (info.bitCount == 16 || info.bitCount == 32) {
        if (!ReadMasks(source, info, tables))
            return false;
    }
    std::memset(tables.palette, 0, sizeof tables.palette);
    if (info.bitCount >= 16)
        return true;
    if (!ReadPalette(source, info, info.dataOffset, tables.palette, tables.paletteEntries))
        return false;
    if (info.bitCount == 8)
        tables.paletteEntries = 256;
    return true;
}

bool DecodeRunLength(ImageSource& source, const BmpInfo& info, const ImageBudget& budget,
                     DecodedImage& out) {
    std::vector<uint8_t> scratch;
    ByteView codes;
    const int64_t w = info.width;
    const int64_t h = Height(info);
    if (!ReadRunLengthData(source, info, info.dataOffset, scratch, codes) ||
        !AllocateImage(out, w, h, budget))
        return false;
    return RleDecoder(codes, info.bitCount, w, h, out.bmp.palette, out.pixels.get()).Run();
}

// The stated size must cover the rows, and the file must hold what it states.
bool RowsInFile(const BmpInfo& info, int64_t rowBytes, int64_t fileSize) {
    const int64_t needed = rowBytes * Height(info);
    const int64_t dataSize = info.imageSize ? int64_t(info.imageSize) : needed;
    if (dataSize < needed)
        return io::Fail(
            "BMP: a stated image size of %lld bytes is less than the %lld bytes of rows",
            static_cast<long long>(dataSize), static_cast<long long>(needed));
    return DataInFile(info.dataOffset, dataSize, fileSize);
}

// 32-bit rows have no padding: they are read straight into the pixels and decode there.
bool DecodeRowsInPlace(ImageSource& source, const BmpInfo& info, const BmpTables& tables,
                       const Channel (&channels)[3], uint8_t* pixels) {
    const int64_t w = info.width;
    const int64_t rowBytes = w * 4;
    const int64_t h = Height(info);
    if (!source.Copy(info.dataOffset, static_cast<size_t>(rowBytes * h), pixels))
        return io::Fail("BMP: the file ends inside the pixel rows");
    for (int64_t y = 0; y < h; ++y)
        DecodeRow(pixels + y * rowBytes, pixels + y * w * 4, w, info.bitCount, tables.palette,
                  channels);
    return true;
}

bool DecodeRows(ImageSource& source, const BmpInfo& info, const ImageBudget& budget,
                DecodedImage& out) {
    const int64_t w = info.width;
    const int64_t h = Height(info);
    const int64_t rowBytes = (int64_t(info.bitCount) * w + 31) / 32 * 4;
    if (!RowsInFile(info, rowBytes, source.Size()) || !AllocateImage(out, w, h, budget))
        return false;
    uint8_t* pixels = out.pixels.get();
    const BmpTables& tables = out.bmp;
    const Channel channels[3] = {Channel(tables.blueMask), Channel(tables.greenMask),
                                 Channel(tables.redMask)};
    if (info.bitCount == 32) {
        if (!DecodeRowsInPlace(source, info, tables, channels, pixels))
            return false;
    } else if (!DecodeRowBlocks(source, info.dataOffset, rowBytes, w, h, info.bitCount,
                                tables.palette, channels, pixels)) {
        return false;
    }
    if (TopDown(info))
        FlipRows(pixels, out.width, out.height);
    return true;
}

bool DecodeBmpFrom(ImageSource& source, const ImageBudget& budget, DecodedImage& out) {
    BmpInfo info;
    if (!ReadHeaders(source, info) || !CheckInfo(info, budget) ||
        !ReadTables(source, info, out.bmp))
        return false;
    const bool decoded = RunLength(info) ? DecodeRunLength(source, info, budget, out)
                                         : DecodeRows(source, info, budget, out);
    if (!decoded)
        return false;
    out.redFirst = false;
    return true;
}

}  // namespace

bool DecodeBmp(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out) {
    return DecodeBytes("BMP", bytes, budget, out, DecodeBmpFrom);
}

bool ReadBmpFile(const std::string& path, const ImageBudget& budget, DecodedImage& out) {
    return DecodeFile(path, budget, out, DecodeBmpFrom);
}

}  // namespace kx::graphics::image
