// Unfiltered PNG rows into 8-bit RGBA pixels, the way libpng's transforms set up by the PNG
// decoder would turn them.
#pragma once

#include <cstdint>

#include "image/png_layout.h"

namespace kx::graphics::image {

// Turns one unfiltered row of the layout's samples into width RGBA pixels: grey to R = G = B,
// samples below 8 bits scaled, 16-bit samples cut to their high byte, a transparent key colour
// to alpha 0, palette indices to the palette's entries. False for an index past the palette,
// which libpng reads as black after a warning.
bool ToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out);

// libpng's gamma step: the colours through the table, alpha as it is.
void CorrectGamma(const uint8_t table[256], uint8_t* rgba, uint32_t width);

}  // namespace kx::graphics::image
