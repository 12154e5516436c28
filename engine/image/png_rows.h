// The PNG reader's own row path: it walks the chunks from the first IDAT to IEND checking every
// CRC, inflates the image data checking its adler32 (png_inflate.h), reverses the row filters
// with SSE2 (png_unfilter.h) and turns the rows into RGBA (png_convert.h), the way libpng's
// transforms set up in png_decoder.cpp would. It covers non-interlaced images, and of those with
// 16-bit samples only the ones whose gamma libpng leaves alone; libpng reads everything else.
//
// It succeeds only on files libpng reads without an error and gives libpng's very pixels; on any
// doubt (a bad CRC, a damaged or short stream, data past the image, a palette index past the
// palette, a chunk libpng would stop at) it returns false without a cause, and the caller reads
// the file again through libpng, which gives the result and the cause it always gave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_view.h"
#include "image/image_io.h"
#include "image/png_inflate.h"
#include "image/png_layout.h"
#include "image/png_unfilter.h"

namespace kx::graphics::image {

enum class PngRowReader { kOwn, kLibpng };

// The PNG decoder, within the pixel budget alone, with the rows read by `rows`: kOwn (what
// DecodePng does) takes the own rows where they cover the image and libpng's everywhere else,
// kLibpng takes libpng's for every image. used, when given, says which read the rows of a
// decode that got that far.
bool DecodePngFrom(ImageSource& source, DecodedImage& out, PngRowReader rows, PngRowReader* used);

// Reads the image of a non-interlaced PNG whose first IDAT chunk starts at idatAt into
// width * height RGBA pixels, top row first. False, with pixels partly written and no cause,
// when the file is not one it can vouch for.
bool ReadPngRows(io::ByteView file, int64_t idatAt, const PngLayout& layout, uint8_t* pixels);

}  // namespace kx::graphics::image
