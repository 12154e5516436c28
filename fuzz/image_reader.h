// One image decoder under fuzzing, fed the input as bytes in memory: it either fails cleanly
// (false, no pixels, sides of 0) or yields pixels within the image limits, every byte of which
// is read here so that a short allocation shows.
#pragma once

#include <cstdint>
#include <utility>

#include "image/decoded_image.h"
#include "image/image_io.h"

namespace kxfuzz {

using ImageDecoder = bool (*)(kx::io::ByteView bytes, kx::graphics::image::DecodedImage& out);

inline int FuzzImageDecoder(ImageDecoder decode, const uint8_t* data, size_t size) {
    kx::graphics::image::DecodedImage image;
    const bool decoded = decode(kx::io::ByteView(data, size), image);
    if (decoded != (image.pixels != nullptr))
        __builtin_trap();
    if (!decoded) {
        if (image.width != 0 || image.height != 0)
            __builtin_trap();
        return 0;
    }
    if (!kx::graphics::image::ImageSizeAllowed(image.width, image.height))
        __builtin_trap();
    uint8_t* p = image.pixels.get();
    for (int64_t i = 0, n = int64_t(image.width) * image.height; i < n; ++i, p += 4)
        std::swap(p[0], p[2]);
    return 0;
}

}  // namespace kxfuzz
