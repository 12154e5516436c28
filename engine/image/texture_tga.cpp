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

}  // namespace

bool Texture::ReadTga(const std::string& path) {
    return ReadFile(path, &Texture::DecodeTga);
}

bool Texture::DecodeTga(std::FILE* f, int64_t fileSize) {
    uint8_t h[kHeaderSize];
    if (!ReadBytes(f, h, sizeof h) || h[1] != 0 || h[2] != kTrueColour)
        return false;
    const int64_t w = Le16(h + 12);
    const int64_t rows = Le16(h + 14);
    const int depth = h[16];
    const uint8_t descriptor = h[17];
    if ((depth != 24 && depth != 32) || !ImageSizeAllowed(w, rows))
        return false;
    if (std::fseek(f, h[0], SEEK_CUR) != 0)
        return false;
    // The pixels follow the header and the identification field; a file that cannot seek has
    // size -1 and fails here as well.
    const int64_t dataSize = w * rows * (depth / 8);
    if (dataSize > fileSize - (kHeaderSize + h[0]))
        return false;

    if (depth == 24) {
        std::vector<uint8_t> data(static_cast<size_t>(dataSize));
        if (!ReadBytes(f, data.data(), data.size()) || !AllocatePixels(w, rows)) {
            return false;
        }
        ExpandPixels(data.data(), 0);
    } else if (!AllocatePixels(w, rows) || !ReadBytes(f, pixels.get(), size_t(dataSize))) {
        return false;
    }
    // The descriptor says where the first stored pixel sits. Rows are kept bottom row first
    // and left to right whatever the file's origin, so no picture comes out flipped.
    if (descriptor & kTopToBottom)
        FlipRows(pixels.get(), width, height);
    if (descriptor & kRightToLeft)
        MirrorRows(pixels.get(), width, height);
    redFirst = false;
    return true;
}

bool Texture::WriteTga(const std::string& path) {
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
