// The PNG reader's own row path: it walks the chunks from the first IDAT to IEND checking every
// CRC, inflates the image data checking its adler32, reverses the row filters with SSE2 and
// turns the rows into RGBA, the way libpng's transforms set up in texture_png.cpp would. It
// covers non-interlaced images, and of those with 16-bit samples only the ones whose gamma libpng
// leaves alone; libpng reads everything else.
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

namespace kx::graphics::image {

enum class PngRowReader { kOwn, kLibpng };

// DecodePngFrom with the rows read by `rows`: kOwn (what DecodePngFrom does) takes the own rows
// where they cover the image and libpng's everywhere else, kLibpng takes libpng's for every
// image. used, when given, says which read the rows of a decode that got that far.
bool DecodePngFrom(ImageSource& source, DecodedImage& out, PngRowReader rows, PngRowReader* used);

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

// Reads the image of a non-interlaced PNG whose first IDAT chunk starts at idatAt into
// width * height RGBA pixels, top row first. False, with pixels partly written and no cause,
// when the file is not one it can vouch for.
bool ReadPngRows(io::ByteView file, int64_t idatAt, const PngLayout& layout, uint8_t* pixels);

// Bytes between one pixel and the one before it that the filters use (1 below 8 bits a pixel).
int FilterStride(const PngLayout& layout);

// Reverses filter (0 none, 1 Sub, 2 Up, 3 Average, 4 Paeth) on a row of n bytes with stride
// bytes a pixel (1 to 8): out[i] from raw[i], out[i - stride] and prior[i], prior[i - stride]
// (prior is the row above, unfiltered; zeros above the first). out may be raw. False for a
// filter past 4.
bool UnfilterRow(int filter, int stride, const uint8_t* raw, const uint8_t* prior, uint8_t* out,
                 size_t n);

// Reverses Paeth on two rows at once, the second below the first: what UnfilterRow does for
// each, faster. out0 may be raw0 and out1 raw1.
void UnfilterPaethRows(int stride, const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prior,
                       uint8_t* out0, uint8_t* out1, size_t n);

// zlib's adler32 (RFC 1950), with SSE2.
uint32_t Adler32(uint32_t adler, const uint8_t* bytes, size_t n);

}  // namespace kx::graphics::image
