// BMP and TGA readers on files built field by field, and the shared pixel helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/texture.h"
#include "image_files.h"

namespace {

using kx::graphics::Texture;
using kx::test::BmpFields;
using kx::test::HeldPixels;
using kx::test::OpenDescriptors;
using kx::test::TgaFields;
using kx::test::WriteTempFile;
using Pixels = std::vector<uint8_t>;

std::vector<std::array<uint8_t, 4>> Ramp(int n) {
    std::vector<std::array<uint8_t, 4>> palette;
    for (int i = 0; i < n; ++i) palette.push_back({uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0});
    return palette;
}

struct BmpCase {
    const char* name;
    BmpFields fields;
    Pixels expected;  // B, G, R, A, bottom row first
};

TEST(TextureBmp, DecodesEachDepthIntoBgraRows) {
    const BmpCase cases[] = {
        {"24-bit width 3 skips the 3 padding bytes of each 12-byte row",
         {.width = 3, .height = 2, .bitCount = 24, .pixelData = {1,  2,  3,  4,    5,    6,
                                                                 7,  8,  9,  0xEE, 0xEE, 0xEE,  //
                                                                 10, 11, 12, 13,   14,   15,
                                                                 16, 17, 18, 0xEE, 0xEE, 0xEE}},
         {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
          10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}},
        {"32-bit keeps B, G, R and sets alpha 255",
         {.width = 2, .bitCount = 32, .pixelData = {1, 2, 3, 7, 4, 5, 6, 0}},
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"16-bit default masks are 5-5-5",
         {.width = 2, .bitCount = 16, .pixelData = {0xFF, 0x7F, 0x1F, 0x00}},
         {255, 255, 255, 255, 255, 0, 0, 255}},
        {"16-bit 5-6-5 bit fields: 0xFFFF is white and 0x001F pure blue",
         {.width = 2,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixelData = {0xFF, 0xFF, 0x1F, 0x00}},
         {255, 255, 255, 255, 255, 0, 0, 255}},
        {"16-bit 5-6-5: each channel expands by repeating its bits",
         {.width = 1,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixelData = {0x10, 0x84, 0, 0}},  // 0x8410: r = 16, g = 32, b = 16
         {0x84, 0x82, 0x84, 255}},
        {"16-bit with blue on top: every mask is shifted down, blue too",
         {.width = 2,
          .bitCount = 16,
          .compression = 3,
          .masks = {0x001F, 0x07E0, 0xF800},
          .pixelData = {0x00, 0xF8, 0x1F, 0x00}},
         {255, 0, 0, 255, 0, 0, 255, 255}},
        {"8-bit with 16 colours: indices past the palette are black",
         {.width = 2,
          .bitCount = 8,
          .colours = 16,
          .palette = Ramp(16),
          .pixelData = {3, 200, 0, 0}},
         {3, 4, 5, 255, 0, 0, 0, 255}},
        {"8-bit with colour count 0 reads all 256 entries",
         {.width = 1, .bitCount = 8, .palette = Ramp(256), .pixelData = {250, 0, 0, 0}},
         {250, 251, 252, 255}},
        {"4-bit pixel pair 0x12 gives entries 1 then 2",
         {.width = 2, .bitCount = 4, .palette = Ramp(16), .pixelData = {0x12, 0, 0, 0}},
         {1, 2, 3, 255, 2, 3, 4, 255}},
        {"negative height: top-down rows are stored bottom row first",
         {.width = 1, .height = -2, .bitCount = 24, .pixelData = {1, 1, 1, 0, 2, 2, 2, 0}},
         {2, 2, 2, 255, 1, 1, 1, 255}},
        {"a v5 header: the palette follows the 124-byte header, not byte 54",
         {.width = 1,
          .bitCount = 8,
          .colours = 2,
          .headerSize = 124,
          .palette = {{0, 0, 0, 0}, {10, 20, 30, 0}},
          .pixelData = {1, 0, 0, 0}},
         {10, 20, 30, 255}},
        {"a header of a size no version uses: the palette still follows it",
         {.width = 1,
          .bitCount = 8,
          .colours = 2,
          .headerSize = 66,
          .palette = {{0, 0, 0, 0}, {10, 20, 30, 0}},
          .pixelData = {1, 0, 0, 0}},
         {10, 20, 30, 255}},
        {"8-bit with compression 3: the palette follows the header, no masks come first",
         {.width = 1,
          .bitCount = 8,
          .compression = 3,
          .colours = 2,
          .palette = {{0, 0, 0, 0}, {10, 20, 30, 0}},
          .pixelData = {1, 0, 0, 0}},
         {10, 20, 30, 255}},
        {"32-bit bit fields in an unusual order are honoured",
         {.width = 1,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
          .pixelData = {30, 20, 10, 0}},
         {10, 20, 30, 255}},
        {"channels wider than 8 bits keep their top 8 bits",
         {.width = 1,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
          .pixelData = {0xFF, 0x03, 0x00, 0x20}},  // r = 0x200, g = 0, b = 0x3FF
         {255, 0, 0x80, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        ASSERT_TRUE(t.ReadBmp(WriteTempFile("case.bmp", kx::test::BmpFile(c.fields))));
        EXPECT_EQ(t.width, c.fields.width);
        EXPECT_EQ(t.height, std::abs(c.fields.height));
        EXPECT_FALSE(t.redFirst);
        EXPECT_EQ(HeldPixels(t), c.expected);
    }
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

BmpFields Rgb24(int w, int h) {
    const int row = (w * 3 + 3) / 4 * 4;
    return {.width = w, .height = h, .bitCount = 24, .pixelData = Pixels(size_t(row) * h, 9)};
}

std::vector<uint8_t> Bmp(BmpFields f) {
    return kx::test::BmpFile(f);
}

template <typename Edit>
std::vector<uint8_t> Bmp(BmpFields f, Edit edit) {
    edit(f);
    return kx::test::BmpFile(f);
}

TEST(TextureBmp, BadFilesFailCleanly) {
    const auto masks16 = [](std::vector<uint32_t> m) {
        return Bmp(
            {.width = 1, .bitCount = 16, .compression = 3, .masks = m, .pixelData = {0, 0, 0, 0}});
    };
    std::vector<uint8_t> notBm = Bmp(Rgb24(1, 1));
    notBm[1] = 'A';
    std::vector<uint8_t> core = Bmp(Rgb24(1, 1));
    core[14] = 12;
    std::vector<uint8_t> farOffset = Bmp(Rgb24(1, 1));
    farOffset[12] = 0x10;  // data offset 0x100036
    const BadCase cases[] = {
        {"empty file", {}},
        {"file header cut short", kx::test::Truncated(Bmp(Rgb24(1, 1)), 10)},
        {"info header cut short", kx::test::Truncated(Bmp(Rgb24(1, 1)), 30)},
        {"pixel rows cut short", kx::test::Truncated(Bmp(Rgb24(4, 4)), 54 + 40)},
        {"not BM", notBm},
        {"old core header", core},
        {"header shorter than 40 bytes", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.headerSize = 16; })},
        {"run-length compression", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.compression = 1; })},
        {"1 bit per pixel",
         Bmp({.width = 8, .bitCount = 1, .palette = Ramp(2), .pixelData = {0, 0, 0, 0}})},
        {"2 bits per pixel",
         Bmp({.width = 4, .bitCount = 2, .palette = Ramp(4), .pixelData = {0, 0, 0, 0}})},
        {"zero width", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.width = 0; })},
        {"negative width", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.width = -1; })},
        {"zero height", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.height = 0; })},
        {"most negative height", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.height = INT32_MIN; })},
        {"side above 32768", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.width = 32769; })},
        {"more than 1 GiB of pixels",
         Bmp(Rgb24(1, 1), [](BmpFields& f) { f.width = f.height = 20000; })},
        {"palette count above 256", Bmp({.width = 1,
                                         .bitCount = 8,
                                         .colours = 257,
                                         .palette = Ramp(257),
                                         .pixelData = {0, 0, 0, 0}})},
        {"stated image size smaller than the rows",
         Bmp(Rgb24(4, 4), [](BmpFields& f) { f.imageSize = 47; })},
        {"stated image size past the end of the file",
         Bmp(Rgb24(4, 4), [](BmpFields& f) { f.imageSize = 1u << 31; })},
        {"data offset past the end of the file", farOffset},
        {"zero blue mask", masks16({0xF800, 0x07E0, 0})},
        {"overlapping masks", masks16({0xF800, 0x0FE0, 0x001F})},
        {"mask with a gap", masks16({0xF800, 0x07E0, 0x0015})},
        {"mask beyond 16 bits", masks16({0xF8000, 0x07E0, 0x001F})},
        {"masks missing from the file", kx::test::Truncated(masks16({0xF800, 0x07E0, 0x001F}), 58)},
    };
    const int descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        t.width = 5;
        EXPECT_FALSE(t.ReadBmp(WriteTempFile("bad.bmp", c.bytes)));
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
    }
    EXPECT_FALSE(Texture().ReadBmp(kx::test::TempPath("missing.bmp")));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(TextureBmp, AFailedReadDropsThePreviousImage) {
    Texture t;
    ASSERT_TRUE(t.ReadBmp(WriteTempFile("good.bmp", Bmp(Rgb24(2, 2)))));
    EXPECT_FALSE(t.ReadBmp(WriteTempFile("bad.bmp", kx::test::Truncated(Bmp(Rgb24(2, 2)), 60))));
    EXPECT_EQ(t.pixels, nullptr);
}

TgaFields Tga24(uint16_t w, uint16_t h) {
    return {.width = w, .height = h, .depth = 24, .pixelData = Pixels(size_t(w) * h * 3, 7)};
}

TEST(TextureTga, ReadsTrueColourWithTheOriginApplied) {
    struct Case {
        const char* name;
        TgaFields fields;
        Pixels expected;
    } cases[] = {
        {"24-bit after an identification field",
         {.id = "hello", .width = 2, .depth = 24, .pixelData = {1, 2, 3, 4, 5, 6}},
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"32-bit keeps the file's alpha",
         {.width = 1, .height = 2, .depth = 32, .pixelData = {1, 2, 3, 4, 5, 6, 7, 8}},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"origin at the top: rows are stored bottom row first",
         {.width = 1,
          .height = 2,
          .depth = 32,
          .descriptor = 0x28,
          .pixelData = {1, 2, 3, 4, 5, 6, 7, 8}},
         {5, 6, 7, 8, 1, 2, 3, 4}},
        {"origin at the right: pixels are stored left to right",
         {.width = 2, .depth = 24, .descriptor = 0x10, .pixelData = {1, 2, 3, 4, 5, 6}},
         {4, 5, 6, 255, 1, 2, 3, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        ASSERT_TRUE(t.ReadTga(WriteTempFile("case.tga", kx::test::TgaFile(c.fields))));
        EXPECT_EQ(t.width, c.fields.width);
        EXPECT_EQ(t.height, c.fields.height);
        EXPECT_FALSE(t.redFirst);
        EXPECT_EQ(HeldPixels(t), c.expected);
    }
}

TEST(TextureTga, OtherKindsAndBadFilesFailCleanly) {
    const auto tga = [](auto edit) {
        TgaFields f = Tga24(2, 2);
        edit(f);
        return kx::test::TgaFile(f);
    };
    const BadCase cases[] = {
        {"run-length encoded", tga([](TgaFields& f) { f.imageType = 10; })},
        {"colour-mapped", tga([](TgaFields& f) { f.imageType = 1; })},
        {"colour map present", tga([](TgaFields& f) { f.colourMapType = 1; })},
        {"16 bits", tga([](TgaFields& f) { f.depth = 16; })},
        {"8 bits", tga([](TgaFields& f) { f.depth = 8; })},
        {"zero width", tga([](TgaFields& f) { f.width = 0; })},
        {"zero height", tga([](TgaFields& f) { f.height = 0; })},
        {"sides above 32768", tga([](TgaFields& f) { f.width = f.height = 40000; })},
        {"header cut short", kx::test::Truncated(kx::test::TgaFile(Tga24(2, 2)), 17)},
        {"pixels cut short", kx::test::Truncated(kx::test::TgaFile(Tga24(2, 2)), 18 + 11)},
        {"identification field past the end",
         kx::test::Truncated(kx::test::TgaFile({.id = std::string(200, 'x')}), 30)},
    };
    const int descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        EXPECT_FALSE(t.ReadTga(WriteTempFile("bad.tga", c.bytes)));
        EXPECT_EQ(t.pixels, nullptr);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(TextureImage, LoadImageChoosesTheReaderByTheLastThreeCharacters) {
    const std::string bmp = WriteTempFile("upper.BMP", Bmp(Rgb24(1, 1)));
    const std::string tga = WriteTempFile("x.TgA", kx::test::TgaFile(Tga24(1, 1)));
    const std::string asJpeg = WriteTempFile("bitmap.jpeg", Bmp(Rgb24(1, 1)));
    Texture t;
    EXPECT_TRUE(t.LoadImage(bmp));
    EXPECT_EQ(t.fileName, bmp);
    EXPECT_TRUE(t.LoadImage(tga));
    EXPECT_FALSE(t.LoadImage(asJpeg));
    EXPECT_EQ(t.pixels, nullptr);
    EXPECT_FALSE(t.LoadImage("mp"));
    EXPECT_EQ(t.fileName, "mp");
    // A BMP under a PNG name goes to the PNG reader, which refuses it.
    EXPECT_FALSE(t.LoadImage(WriteTempFile("bitmap.png", Bmp(Rgb24(1, 1)))));
    t.fileName = bmp;
    EXPECT_TRUE(t.LoadFromFileName());
}

TEST(TextureImage, PixelHelpers) {
    Texture t;
    t.width = 2;
    t.height = 2;
    t.pixels.reset(new uint8_t[16]);
    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE};
    t.ExpandPixels(source, 1);
    EXPECT_EQ(HeldPixels(t), (Pixels{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    EXPECT_FALSE(t.SetOrder(true));
    EXPECT_TRUE(t.SetOrder(false));
    EXPECT_FALSE(t.redFirst);
    t.SetAlpha(9);
    EXPECT_EQ(HeldPixels(t), (Pixels{3, 2, 1, 9, 6, 5, 4, 9, 9, 8, 7, 9, 12, 11, 10, 9}));
}

}  // namespace
