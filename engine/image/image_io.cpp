#include "image/image_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx::graphics::image {

bool CheckImageSize(const char* format, int64_t w, int64_t h) {
    if (ImageSizeAllowed(w, h))
        return true;
    return io::Fail(
        "%s: image size %lldx%lld is outside the limits (sides 1 to %lld, at most %lld "
        "MiB of pixels)",
        format, static_cast<long long>(w), static_cast<long long>(h),
        static_cast<long long>(kMaxSide), static_cast<long long>(kMaxImageBytes >> 20));
}

void ExpandRow(const uint8_t* source, uint8_t* out, int64_t n) {
    for (int64_t x = 0; x < n; ++x, source += 3, out += 4) {
        out[0] = source[0];
        out[1] = source[1];
        out[2] = source[2];
        out[3] = 255;
    }
}

void FlipRows(uint8_t* pixels, int32_t width, int32_t height) {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> scratch(row);
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels + size_t(top) * row;
        uint8_t* b = pixels + size_t(bottom) * row;
        std::memcpy(scratch.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, scratch.data(), row);
    }
}

void MirrorRows(uint8_t* pixels, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * width * 4;
        for (int32_t l = 0, r = width - 1; l < r; ++l, --r) {
            std::swap_ranges(row + size_t(l) * 4, row + size_t(l) * 4 + 4, row + size_t(r) * 4);
        }
    }
}

}  // namespace kx::graphics::image
