// TGA reading and writing: uncompressed true colour only.
#include <vector>

#include "image/image_io.h"
#include "image/texture.h"

namespace kx::graphics {

namespace {

using namespace image;

constexpr int kHeaderSize = 18;
constexpr uint8_t kTrueColour = 2;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;

// Names a refused type for the error message; type 2 has no case because DecodeTga asks only about
// other types.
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
        default:
            return "unknown";
    }
}

}  // namespace

bool Texture::ReadTga(const std::string& path) {
    return ReadFile(path, &Texture::DecodeTga);
}

// A size the file cannot back is refused before any pixel buffer is allocated. The result has four
// bytes per pixel.
bool Texture::DecodeTga(std::FILE* f, int64_t fileSize) {
    uint8_t header[kHeaderSize];
    if (!ReadExact(f, header, sizeof header))
        return io::Fail("TGA: the file ends inside the %d-byte header", kHeaderSize);
    const ByteView h(header, sizeof header);
    const int idLength = h.U8(0);
    const int colourMapType = h.U8(1);
    const int imageType = h.U8(2);
    if (imageType != kTrueColour)
        return io::Fail("TGA: image type %d (%s) is not supported", imageType,
                        ImageTypeName(imageType));
    if (colourMapType != 0)
        return io::Fail("TGA: images with a colour map (type %d) are not supported", colourMapType);
    const int64_t w = h.U16(12);
    const int64_t rows = h.U16(14);
    const int depth = h.U8(16);
    const uint8_t descriptor = h.U8(17);
    if (depth != 24 && depth != 32)
        return io::Fail("TGA: %d-bit pixels are not supported (24 or 32 needed)", depth);
    if (!CheckImageSize("TGA", w, rows))
        return false;
    // The field is 0 to 255 bytes long. fseek can succeed past the end of a file, so a field that
    // is cut short is caught by the byte count below.
    if (std::fseek(f, idLength, SEEK_CUR) != 0)
        return io::Fail("TGA: the file ends inside the identification field");
    // The pixels follow the header and the identification field; a file that cannot seek has
    // size -1 and fails here as well.
    const int64_t pixelBytes = depth / 8;
    const int64_t dataSize = w * rows * pixelBytes;
    // With a 10-byte identification field, a 100x50 image of 24 bits needs 15000 bytes here, so
    // the file must have at least 15028.
    const int64_t left = fileSize - (kHeaderSize + idLength);
    // The sign is tested first because a negative count cast to uint64_t would become huge and
    // pass.
    if (left < 0 || !io::FitsIn(w * rows, uint64_t(pixelBytes), uint64_t(left))) {
        return io::Fail("TGA: %lldx%lld pixels of %d bits need %lld bytes, the file has %lld left",
                        static_cast<long long>(w), static_cast<long long>(rows), depth,
                        static_cast<long long>(dataSize),
                        static_cast<long long>(left < 0 ? 0 : left));
    }

    if (depth == 24) {
        // Three stored bytes do not match the four kept per pixel, so they go through a buffer and
        // are widened from there.
        std::vector<uint8_t> data(static_cast<size_t>(dataSize));
        if (!ReadExact(f, data.data(), data.size()))
            return io::Fail("TGA: the file ends inside the pixel data");
        if (!AllocatePixels(w, rows))
            return false;
        ExpandPixels(data.data(), 0);
    } else {
        // 32-bit pixels already have the kept layout and are read straight into place, so the
        // allocation must come first.
        if (!AllocatePixels(w, rows))
            return false;
        if (!ReadExact(f, pixels.get(), size_t(dataSize)))
            return io::Fail("TGA: the file ends inside the pixel data");
    }
    // The descriptor says where the first stored pixel sits. Rows are kept bottom row first
    // and left to right whatever the file's origin, so no picture comes out flipped.
    if (descriptor & kTopToBottom)
        FlipRows(pixels.get(), width, height);
    // The two bits are independent: 0x20 only flips, while 0x30 flips and mirrors, a half turn.
    if (descriptor & kRightToLeft)
        MirrorRows(pixels.get(), width, height);
    // TGA stores blue first.
    redFirst = false;
    return true;
}

bool Texture::WriteTga(const std::string& path) {
    // The zeroed fields mean no identification field, no colour map and a bottom-left origin,
    // which matches the kept row order, so the pixels are written as they stand.
    uint8_t h[kHeaderSize] = {};
    h[2] = kTrueColour;
    PutLe16(h + 12, uint32_t(width));
    PutLe16(h + 14, uint32_t(height));
    h[16] = 32;
    return WriteImageFile(*this, path, false, [&](OutputFile& out) {
        return out.Write(h, sizeof h) && out.Write(pixels.get(), size_t(width) * height * 4);
    });
}

}  // namespace kx::graphics
