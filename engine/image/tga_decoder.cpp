// The TGA decoder: true colour (15, 16, 24 or 32 bits), grayscale (8 bits, or 16 with alpha) and
// colour-mapped images (8- or 16-bit indices into 15-, 16-, 24- or 32-bit colours), each
// uncompressed or run-length encoded.
#include <cstring>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_io.h"

namespace kx::graphics::image {

namespace {

constexpr int kHeaderSize = 18;
constexpr int kColourMapped = 1;
constexpr int kTrueColour = 2;
constexpr int kGrayscale = 3;
constexpr int kRunLength = 8;  // added to one of the three kinds above
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;
constexpr uint8_t kAlphaBits = 0x0F;
// A packet holds a count byte and at least one pixel, and gives at most this many pixels.
constexpr int64_t kMaxPacketPixels = 128;

const char* ImageTypeName(int type) {
    switch (type) {
        case 0:
            return "no image data";
        case 1:
            return "colour-mapped";
        case 3:
            return "grayscale";
        case 9:
            return "run-length colour-mapped";
        case 10:
            return "run-length true colour";
        case 11:
            return "run-length grayscale";
        case 32:
        case 33:
            return "Huffman-compressed colour-mapped";
        default:
            return "unknown";
    }
}

bool TypeUsable(int type) {
    const int kind = type & ~kRunLength;
    return kind >= kColourMapped && kind <= kGrayscale;
}

bool DepthUsable(int kind, int bits) {
    if (kind == kTrueColour)
        return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    return bits == 8 || bits == 16;
}

bool MapEntryUsable(int bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Widens 5 bits to 8 by repeating the top bits, as 5-bit BMP channels are widened.
uint8_t Widen5(uint32_t v) {
    return uint8_t(v << 3 | v >> 2);
}

// One stored colour of 15, 16, 24 or 32 bits into B, G, R, A. A 16-bit colour's top bit is its
// alpha only when the file says it has one alpha bit.
void ColourOf(const uint8_t* v, int bits, bool alphaBit, uint8_t* out) {
    if (bits > 16) {
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
        out[3] = bits == 32 ? v[3] : 255;
        return;
    }
    const uint32_t c = uint32_t(v[0]) | uint32_t(v[1]) << 8;
    out[0] = Widen5(c & 0x1F);
    out[1] = Widen5(c >> 5 & 0x1F);
    out[2] = Widen5(c >> 10 & 0x1F);
    out[3] = alphaBit && bits == 16 && !(c & 0x8000) ? 0 : 255;
}

// Turns the stored values of one file (colours, gray levels or colour indices) into B, G, R, A.
struct TgaValues {
    int kind = kTrueColour;    // image type without the run-length flag
    int bits = 0;              // bits per stored value
    int bytes = 0;             // bytes per stored value
    bool alphaBit = false;     // 16-bit colours carry one alpha bit
    int mapFirst = 0;          // index of the first colour map entry
    std::vector<uint8_t> map;  // the colour map's entries in B, G, R, A

    int64_t MapEntries() const { return int64_t(map.size() / 4); }

    // False, with the cause, for a colour index outside the colour map.
    bool MapColour(const uint8_t* v, uint8_t* out) const {
        const int index = bits == 8 ? v[0] : v[0] | v[1] << 8;
        const int64_t entry = int64_t(index) - mapFirst;
        if (entry < 0 || entry >= MapEntries())
            return io::Fail("TGA: colour index %d is outside the colour map (entries %d to %lld)",
                            index, mapFirst, static_cast<long long>(mapFirst + MapEntries() - 1));
        std::memcpy(out, &map[size_t(entry) * 4], 4);
        return true;
    }

    void Grey(const uint8_t* v, uint8_t* out) const {
        out[0] = out[1] = out[2] = v[0];
        out[3] = bits == 16 ? v[1] : 255;
    }

    // One stored value into B, G, R, A. False, with the cause, for a colour index outside the
    // colour map.
    bool Decode(const uint8_t* v, uint8_t* out) const {
        switch (kind) {
            case kTrueColour:
                ColourOf(v, bits, alphaBit, out);
                return true;
            case kGrayscale:
                Grey(v, out);
                return true;
            default:
                return MapColour(v, out);
        }
    }

    // n stored values, the kind chosen once for them all.
    bool DecodeMany(const uint8_t* v, int64_t n, uint8_t* out) const {
        switch (kind) {
            case kTrueColour:
                for (int64_t i = 0; i < n; ++i, v += bytes, out += 4)
                    ColourOf(v, bits, alphaBit, out);
                return true;
            case kGrayscale:
                for (int64_t i = 0; i < n; ++i, v += bytes, out += 4) Grey(v, out);
                return true;
            default:
                for (int64_t i = 0; i < n; ++i, v += bytes, out += 4) {
                    if (!MapColour(v, out))
                        return false;
                }
                return true;
        }
    }
};

// Run-length packets: a count byte whose top bit marks a run of one value repeated, else that
// many values follow. Packets may run on from one row into the next, as older writers let them,
// but never past the last pixel.
bool DecodePackets(const ByteView& data, const TgaValues& values, int64_t total, uint8_t* out) {
    const auto ended = [total](int64_t done) {
        return io::Fail("TGA: the run-length data ends after %lld of %lld pixels",
                        static_cast<long long>(done), static_cast<long long>(total));
    };
    int64_t at = 0;
    for (int64_t done = 0; done < total;) {
        if (!data.Holds(at, 1, 1))
            return ended(done);
        const int head = data.U8(at++);
        const int64_t n = (head & 0x7F) + 1;
        if (done + n > total)
            return io::Fail(
                "TGA: a packet of %lld pixels at pixel %lld crosses the end of the "
                "%lld-pixel image",
                static_cast<long long>(n), static_cast<long long>(done),
                static_cast<long long>(total));
        const bool run = head & 0x80;
        const int64_t stored = run ? 1 : n;
        if (!data.Holds(at, stored, values.bytes))
            return ended(done);
        uint8_t* first = out + done * 4;
        // A run's one value is decoded in place; a packet of many goes through DecodeMany.
        const bool decoded = run ? values.Decode(data.Data() + at, first)
                                 : values.DecodeMany(data.Data() + at, stored, first);
        if (!decoded)
            return false;
        for (int64_t i = stored; i < n; ++i) std::memcpy(first + i * 4, first, 4);
        at += stored * values.bytes;
        done += n;
    }
    return true;
}

// The file must hold the stored values, or enough run-length packets to give every pixel.
bool PixelDataFits(const TgaValues& values, int64_t w, int64_t rows, bool runLength, int64_t left) {
    const int64_t count = w * rows;
    const long long shownLeft = left < 0 ? 0 : left;
    if (runLength) {
        const int64_t packets = (count + kMaxPacketPixels - 1) / kMaxPacketPixels;
        const int64_t least = packets * (1 + values.bytes);
        if (left >= least)
            return true;
        return io::Fail(
            "TGA: %lldx%lld run-length pixels of %d bits need at least %lld bytes, the file has "
            "%lld left",
            static_cast<long long>(w), static_cast<long long>(rows), values.bits,
            static_cast<long long>(least), shownLeft);
    }
    if (left >= 0 && io::FitsIn(count, uint64_t(values.bytes), uint64_t(left)))
        return true;
    return io::Fail("TGA: %lldx%lld pixels of %d bits need %lld bytes, the file has %lld left",
                    static_cast<long long>(w), static_cast<long long>(rows), values.bits,
                    static_cast<long long>(count * values.bytes), shownLeft);
}

bool DecodeStored(const ByteView& data, const TgaValues& values, bool runLength, int64_t count,
                  uint8_t* out) {
    if (runLength)
        return DecodePackets(data, values, count, out);
    if (values.kind == kTrueColour && values.bits == 24) {
        ExpandRow(data.Data(), out, count);
        return true;
    }
    return values.DecodeMany(data.Data(), count, out);
}

// Checks the colour map fields and reads the map (which a true-colour or grayscale image may
// carry and not use). The map starts at offset at, which it moves past; left counts the bytes
// from there to the end.
bool ReadColourMap(ImageSource& source, const ByteView& h, int64_t& at, int64_t& left,
                   TgaValues& values) {
    const int mapType = h.U8(1);
    const int first = h.U16(3);
    const int length = h.U16(5);
    const int entryBits = h.U8(7);
    if (mapType > 1)
        return io::Fail("TGA: colour map type %d is not supported (0 or 1 needed)", mapType);
    if (values.kind == kColourMapped && (mapType == 0 || length == 0))
        return io::Fail("TGA: a colour-mapped image (type %d) without a colour map", h.U8(2));
    if (mapType == 0)
        return true;
    if (!MapEntryUsable(entryBits))
        return io::Fail(
            "TGA: colour map entries of %d bits are not supported (15, 16, 24 or 32 needed)",
            entryBits);
    const int entryBytes = (entryBits + 7) / 8;
    const int64_t mapBytes = int64_t(length) * entryBytes;
    if (left < mapBytes)
        return io::Fail("TGA: a colour map of %d entries needs %lld bytes, the file has %lld left",
                        length, static_cast<long long>(mapBytes),
                        static_cast<long long>(left < 0 ? 0 : left));
    std::vector<uint8_t> scratch;
    ByteView stored;
    if (!source.View(at, static_cast<size_t>(mapBytes), scratch, stored))
        return io::Fail("TGA: the file ends inside the colour map");
    at += mapBytes;
    left -= mapBytes;
    if (values.kind != kColourMapped)
        return true;
    values.mapFirst = first;
    values.map.resize(size_t(length) * 4);
    for (int i = 0; i < length; ++i)
        ColourOf(stored.Data() + size_t(i) * entryBytes, entryBits, values.alphaBit,
                 &values.map[size_t(i) * 4]);
    return true;
}

// Many writers state one alpha bit for 16-bit colours and leave it 0 everywhere; such a picture
// is taken as opaque rather than as wholly transparent.
bool AllTransparent(const uint8_t* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        if (pixels[i * 4 + 3] != 0)
            return false;
    }
    return true;
}

void SetOpaque(uint8_t* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
}

// What the 18-byte header says, with the kinds of image and value it names checked.
struct TgaHeader {
    uint8_t bytes[kHeaderSize];
    bool runLength = false;
    int64_t width = 0;
    int64_t rows = 0;
    uint8_t descriptor = 0;

    ByteView View() const { return ByteView(bytes, sizeof bytes); }
    int MapEntryBits() const { return bytes[7]; }
};

bool DepthRefused(int kind, int depth) {
    if (kind == kTrueColour)
        return io::Fail("TGA: %d-bit pixels are not supported (15, 16, 24 or 32 needed)", depth);
    return io::Fail("TGA: %d-bit %s are not supported (8 or 16 needed)", depth,
                    kind == kGrayscale ? "gray levels" : "colour indices");
}

bool ReadHeader(ImageSource& source, TgaHeader& header, TgaValues& values) {
    if (!source.Copy(0, kHeaderSize, header.bytes))
        return io::Fail("TGA: the file ends inside the %d-byte header", kHeaderSize);
    const ByteView h = header.View();
    const int imageType = h.U8(2);
    if (!TypeUsable(imageType))
        return io::Fail("TGA: image type %d (%s) is not supported", imageType,
                        ImageTypeName(imageType));
    values.kind = imageType & ~kRunLength;
    header.runLength = imageType & kRunLength;
    header.width = h.U16(12);
    header.rows = h.U16(14);
    header.descriptor = h.U8(17);
    const int depth = h.U8(16);
    if (!DepthUsable(values.kind, depth))
        return DepthRefused(values.kind, depth);
    values.bits = depth;
    values.bytes = (depth + 7) / 8;
    values.alphaBit = (header.descriptor & kAlphaBits) == 1;
    return true;
}

// Reads the stored values at `at` (left bytes from there to the end) into the pixels. 32-bit
// true colour is already B, G, R, A and goes straight into them.
bool DecodePixels(ImageSource& source, const TgaHeader& header, const TgaValues& values, int64_t at,
                  int64_t left, const ImageBudget& budget, DecodedImage& out) {
    const int64_t count = header.width * header.rows;
    const bool runLength = header.runLength;
    const bool direct = !runLength && values.kind == kTrueColour && values.bits == 32;
    std::vector<uint8_t> scratch;
    ByteView data;
    if (!source.View(at, direct ? 0 : size_t(runLength ? left : count * values.bytes), scratch,
                     data))
        return io::Fail("TGA: the file ends inside the pixel data");
    if (!AllocateImage(out, header.width, header.rows, budget))
        return false;
    uint8_t* pixels = out.pixels.get();
    if (direct && !source.Copy(at, size_t(count) * 4, pixels))
        return io::Fail("TGA: the file ends inside the pixel data");
    return direct || DecodeStored(data, values, runLength, count, pixels);
}

// A picture whose 16-bit colours state an alpha bit that is 0 everywhere is made opaque.
void KeepVisible(const TgaHeader& header, const TgaValues& values, uint8_t* pixels) {
    const int64_t count = header.width * header.rows;
    const bool sixteenBit = values.kind == kTrueColour
                                ? values.bits == 16
                                : values.kind == kColourMapped && header.MapEntryBits() == 16;
    if (sixteenBit && values.alphaBit && AllTransparent(pixels, count))
        SetOpaque(pixels, count);
}

// The descriptor says where the first stored pixel sits. Rows are kept bottom row first and
// left to right whatever the file's origin, so no picture comes out flipped.
void Orient(uint8_t descriptor, DecodedImage& out) {
    if (descriptor & kTopToBottom)
        FlipRows(out.pixels.get(), out.width, out.height);
    if (descriptor & kRightToLeft)
        MirrorRows(out.pixels.get(), out.width, out.height);
}

bool DecodeTgaFrom(ImageSource& source, const ImageBudget& budget, DecodedImage& out) {
    TgaHeader header;
    TgaValues values;
    if (!ReadHeader(source, header, values) ||
        !CheckImageSize("TGA", header.width, header.rows, budget))
        return false;
    // The colour map and the pixels follow the header and the identification field; a file
    // that cannot seek has size -1 and fails on the first bound.
    int64_t at = kHeaderSize + header.bytes[0];
    int64_t left = source.Size() - at;
    if (!ReadColourMap(source, header.View(), at, left, values) ||
        !PixelDataFits(values, header.width, header.rows, header.runLength, left) ||
        !DecodePixels(source, header, values, at, left, budget, out))
        return false;
    KeepVisible(header, values, out.pixels.get());
    Orient(header.descriptor, out);
    out.redFirst = false;
    return true;
}

}  // namespace

bool DecodeTga(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out) {
    return DecodeBytes("TGA", bytes, budget, out, DecodeTgaFrom);
}

bool ReadTgaFile(const std::string& path, const ImageBudget& budget, DecodedImage& out) {
    return DecodeFile(path, budget, out, DecodeTgaFrom);
}

}  // namespace kx::graphics::image
