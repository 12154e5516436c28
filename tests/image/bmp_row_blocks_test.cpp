// BMP rows read from a file in blocks: images larger than one block decode from the file exactly
// as from the same bytes in memory (which decode where they lie), whatever the row size, depth
// and row order, and every pixel is written.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image_files.h"

namespace {

using kx::graphics::image::DecodeBmp;
using kx::graphics::image::DecodedImage;
using kx::graphics::image::ReadBmpFile;
using kx::test::BmpFields;
using Pixels = std::vector<uint8_t>;

struct RowBlockCase {
    const char* name;
    int32_t width;
    int32_t height;  // negative: top row first
    uint16_t bitCount;
};

// Stored row y (as the file holds it, padding included) of a picture whose every byte differs
// from its neighbours', so a row taken from the wrong block or offset shows.
BmpFields Picture(const RowBlockCase& c) {
    BmpFields f{.width = c.width, .height = c.height, .bitCount = c.bitCount};
    const int64_t rows = c.height < 0 ? -int64_t(c.height) : c.height;
    const int64_t rowBytes = (int64_t(c.bitCount) * c.width + 31) / 32 * 4;
    for (int64_t i = 0; i < rows * rowBytes; ++i) f.pixelData.push_back(uint8_t(i % 251));
    if (c.bitCount == 8) {
        for (int i = 0; i < 256; ++i)
            f.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    }
    return f;
}

// The B, G, R, 255 pixels the rows stand for, bottom row first.
Pixels Expected(const RowBlockCase& c, const BmpFields& f) {
    const int64_t rows = c.height < 0 ? -int64_t(c.height) : c.height;
    const int64_t rowBytes = (int64_t(c.bitCount) * c.width + 31) / 32 * 4;
    Pixels out;
    for (int64_t y = 0; y < rows; ++y) {
        const int64_t stored = c.height < 0 ? rows - 1 - y : y;
        const uint8_t* row = f.pixelData.data() + stored * rowBytes;
        for (int64_t x = 0; x < c.width; ++x) {
            if (c.bitCount == 8) {
                const auto& e = f.palette[row[x]];
                out.insert(out.end(), {e[0], e[1], e[2], 255});
            } else {
                const uint8_t* p = row + x * (c.bitCount / 8);
                out.insert(out.end(), {p[0], p[1], p[2], 255});
            }
        }
    }
    return out;
}

TEST(BmpRowBlocks, LargeImagesDecodeFromTheFileAsFromMemory) {
    const RowBlockCase cases[] = {
        {"24-bit rows of 3004 bytes that do not divide a block", 1001, 70, 24},
        {"24-bit top-down rows flipped after several blocks", 999, -90, 24},
        {"8-bit palette rows, one short last block", 3001, 50, 8},
        {"24-bit rows wider than a block, one row a block", 30000, 3, 24},
        {"32-bit rows read in place", 700, 40, 32},
    };
    for (const RowBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpFields fields = Picture(c);
        const std::vector<uint8_t> file = kx::test::BmpFile(fields);
        const Pixels expected = Expected(c, fields);
        DecodedImage fromFile, fromMemory;
        ASSERT_TRUE(ReadBmpFile(kx::test::WriteTempFile("blocks.bmp", file), fromFile));
        ASSERT_TRUE(DecodeBmp({file.data(), file.size()}, fromMemory));
        for (const DecodedImage* image : {&fromFile, &fromMemory}) {
            ASSERT_EQ(image->width, c.width);
            const Pixels held(image->pixels.get(), image->pixels.get() + expected.size());
            EXPECT_TRUE(held == expected);
        }
    }
}

}  // namespace
