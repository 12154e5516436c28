// What the PNG decoder learns from the header chunks through libpng, in the terms the own row
// path reads the rows with (png_rows.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kx::graphics::image {

// PNG colour types (PNG_COLOR_TYPE_*).
constexpr int kPngGrey = 0;
constexpr int kPngRgb = 2;
constexpr int kPngPalette = 3;
constexpr int kPngGreyAlpha = 4;
constexpr int kPngRgbAlpha = 6;

// What the header chunks say, as libpng read them.
struct PngLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 8;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int paletteSize = 0;
    uint8_t palette[256][4] = {};  // R, G, B, A (A from tRNS, else 255)
    bool keyed = false;            // grey or RGB image with a tRNS colour that is transparent
    uint16_t key[3] = {};          // that colour: grey in key[0], or red, green, blue
    // libpng's gamma table for the colours of 8-bit samples, taken to the rows when
    // gammaCorrected (a palette holds corrected colours already); the identity otherwise.
    bool gammaCorrected = false;
    uint8_t gamma[256] = {};
};

// Samples a pixel of the colour type holds.
inline int Channels(int colourType) {
    switch (colourType) {
        case kPngGrey:
            return 1;
        case kPngRgb:
            return 3;
        case kPngPalette:
            return 1;
        case kPngGreyAlpha:
            return 2;
        default:
            return 4;
    }
}

// Bytes of a filtered row, without its filter byte.
inline size_t RowBytes(const PngLayout& layout) {
    return (size_t(layout.width) * Channels(layout.colourType) * layout.bitDepth + 7) / 8;
}

// Bytes between one pixel and the one before it that the filters use (1 below 8 bits a pixel).
inline int FilterStride(const PngLayout& layout) {
    return std::max(1, Channels(layout.colourType) * layout.bitDepth / 8);
}

}  // namespace kx::graphics::image
