// Helpers the image readers and writers share: file handles that close themselves, field
// decoding, row conversion, the size limits every reader checks before it allocates and the
// frame every writer runs in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "foundation/byte_view.h"
#include "foundation/file_handle.h"
#include "foundation/output_file.h"
#include "image/pixel_order.h"
#include "image/texture.h"

namespace kx::graphics::image {

// No side may exceed this, and no decoded image may exceed kMaxImageBytes.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// True when a w x h image of 4-byte pixels is within the limits (both sides positive).
inline bool ImageSizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h * 4 <= kMaxImageBytes;
}

using io::File;
using io::OpenFile;

// Bytes from the current position to the end of the file; -1 when the file cannot seek.
int64_t BytesLeft(std::FILE* f);

inline bool ReadBytes(std::FILE* f, void* out, size_t n) {
    return n == 0 || std::fread(out, 1, n, f) == n;
}
inline bool WriteBytes(std::FILE* f, const void* data, size_t n) {
    return n == 0 || std::fwrite(data, 1, n, f) == n;
}

inline uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
using io::PutLe16;
using io::PutLe32;
using io::OutputFile;

// Widens n pixels of 3 bytes to 4, with the fourth byte 255 (opaque).
void ExpandRow(const uint8_t* source, uint8_t* out, int64_t n);

// Reverses the order of the rows of a width x height image of 4-byte pixels.
void FlipRows(uint8_t* pixels, int32_t width, int32_t height);

// Reverses the order of the pixels within each row.
void MirrorRows(uint8_t* pixels, int32_t width, int32_t height);

// Runs write on a new file at path with the texture's pixels in the byte order the format stores
// (red first or blue first), and restores the caller's order afterwards. The file is kept only
// when write and the final flush succeed. No pixels, a file that cannot be made, or an exception
// give false.
template <typename Write>
bool WriteImageFile(Texture& texture, const std::string& path, bool redFirst, Write&& write) {
    if (!texture.pixels)
        return false;
    try {
        OutputFile out(path);
        if (!out)
            return false;
        const PixelOrder order(texture, redFirst);
        return write(out) && out.Commit();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kx::graphics::image
