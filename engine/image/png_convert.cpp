/*
 * Turns one PNG row at a time into 8-bit RGBA. ToRgba picks the conversion from the colour type
 * and bit depth in PngLayout; the helpers widen small samples, keep the high byte of 16-bit ones,
 * look up palette entries and make the keyed colour transparent. CorrectGamma works in place on
 * 8-bit RGBA, so it has to come after ToRgba.
 */
#include "image/png_convert.h"

#include <cstring>

namespace kx::graphics::image {

namespace {

void Put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// Samples below 8 bits, left pixel in the high bits, as libpng's expand scales them.
template <typename Write>
void ForEachPackedSample(const uint8_t* row, uint32_t width, int bits, Write&& write) {
    const unsigned mask = (1u << bits) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const size_t bit = size_t(x) * bits;
        // Depths 1, 2 and 4 divide 8, so a sample never crosses a byte. For 2 bits and x = 1, bit
        // is 2 and the shift is 4: the byte 0xB1 (10 11 00 01) gives 3.
        const unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
        write(x, v);
    }
}

// Grey samples below 8 bits, scaled to 8 as libpng's expand does.
void PackedGreyToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    // Each factor takes the largest sample to 255: 1 * 0xff, 3 * 0x55, 15 * 0x11.
    const unsigned scale = l.bitDepth == 1 ? 0xff : l.bitDepth == 2 ? 0x55 : 0x11;
    ForEachPackedSample(row, l.width, l.bitDepth, [&](uint32_t x, unsigned v) {
        const uint8_t g = uint8_t(v * scale);
        // The key is compared with the raw sample, before scaling: a 2-bit key of 2 matches v = 2,
        // not the grey 170 it becomes.
        Put(out + x * 4, g, g, g, l.keyed && v == l.key[0] ? 0 : 0xff);
    });
}

void Grey8ToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    for (uint32_t x = 0; x < l.width; ++x)
        Put(out + x * 4, row[x], row[x], row[x], l.keyed && row[x] == l.key[0] ? 0 : 0xff);
}

void Grey16ToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    for (uint32_t x = 0; x < l.width; ++x) {
        const uint8_t* p = row + x * 2;
        // The key is tested on all 16 bits though only the high byte is kept: with key 0x1234, a
        // sample of 0x1235 stays opaque, while both become grey 0x12.
        const bool clear = l.keyed && (p[0] << 8 | p[1]) == l.key[0];
        Put(out + x * 4, p[0], p[0], p[0], clear ? 0 : 0xff);
    }
}

bool GreyToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    if (l.bitDepth < 8)
        PackedGreyToRgba(l, row, out);
    else if (l.bitDepth == 8)
        Grey8ToRgba(l, row, out);
    else
        Grey16ToRgba(l, row, out);
    return true;
}

bool RgbToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    const uint32_t w = l.width;
    if (l.bitDepth == 8) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 3;
            const bool clear = l.keyed && p[0] == l.key[0] && p[1] == l.key[1] && p[2] == l.key[2];
            Put(out + x * 4, p[0], p[1], p[2], clear ? 0 : 0xff);
        }
    } else {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * 6;
            const bool clear = l.keyed && (p[0] << 8 | p[1]) == l.key[0] &&
                               (p[2] << 8 | p[3]) == l.key[1] && (p[4] << 8 | p[5]) == l.key[2];
            Put(out + x * 4, p[0], p[2], p[4], clear ? 0 : 0xff);
        }
    }
    return true;
}

bool PaletteToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    bool inside = true;
    auto put = [&](uint32_t x, unsigned index) {
        // One bad index makes the result false for the whole row, yet its entry is still copied,
        // so l.palette has to be readable at every index the bit depth can form.
        inside &= int(index) < l.paletteSize;
        std::memcpy(out + x * 4, l.palette[index], 4);
    };
    if (l.bitDepth == 8) {
        for (uint32_t x = 0; x < l.width; ++x) put(x, row[x]);
    } else {
        ForEachPackedSample(row, l.width, l.bitDepth, put);
    }
    // libpng reads an index past the palette as black, and only warns; such files go to it.
    return inside;
}

}  // namespace

bool ToRgba(const PngLayout& l, const uint8_t* row, uint8_t* out) {
    const uint32_t w = l.width;
    const bool wide = l.bitDepth == 16;  // libpng keeps the high byte of each sample
    switch (l.colourType) {
        case kPngGrey:
            return GreyToRgba(l, row, out);
        case kPngRgb:
            return RgbToRgba(l, row, out);
        case kPngPalette:
            return PaletteToRgba(l, row, out);
        case kPngGreyAlpha:
            for (uint32_t x = 0; x < w; ++x) {
                // A 16-bit pixel is grey high, grey low, alpha high, alpha low, so alpha is read
                // from byte 2; at 8 bits it is byte 1.
                const uint8_t* p = row + x * (wide ? 4 : 2);
                Put(out + x * 4, p[0], p[0], p[0], p[wide ? 2 : 1]);
            }
            return true;
        // Any colour type not listed above is taken as four samples a pixel.
        default:
            if (!wide) {
                std::memcpy(out, row, size_t(w) * 4);
                return true;
            }
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = row + x * 8;
                Put(out + x * 4, p[0], p[2], p[4], p[6]);
            }
            return true;
    }
}

// The fourth byte is left alone, as alpha is coverage and not light.
void CorrectGamma(const uint8_t table[256], uint8_t* rgba, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgba += 4) {
        rgba[0] = table[rgba[0]];
        rgba[1] = table[rgba[1]];
        rgba[2] = table[rgba[2]];
    }
}

}  // namespace kx::graphics::image
