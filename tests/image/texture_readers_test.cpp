// BMP and TGA readers on files built field by field, and the shared pixel helpers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "foundation/last_error.h"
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

// Joins n copies of the bytes of one pixel, giving the expected picture of an image with a single
// colour; n of 0 gives an empty vector. The 2 x 2 TGA case below uses it with n = 4 for 16 bytes.
Pixels Repeat(const Pixels& pixel, int n) {
    Pixels out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// Entry i is {i, i + 1, i + 2, 0}, so neighbouring entries differ in each colour byte and a reader
// that is off by one entry or swaps channels shows up. The casts wrap past 255: entry 255 is {255,
// 0, 1, 0}. The fourth byte is 0, so an alpha of 255 in a decoded pixel cannot have come from the
// palette.
std::vector<std::array<uint8_t, 4>> Ramp(int n) {
    std::vector<std::array<uint8_t, 4>> palette;
    for (int i = 0; i < n; ++i) palette.push_back({uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0});
    return palette;
}

// B, G, R, 255 pixels of the given palette entries.
Pixels Entries(const std::vector<std::array<uint8_t, 4>>& palette,
               const std::vector<int>& indices) {
    Pixels out;
    // The indices are used unchecked, so each must lie inside the palette passed in. The palette's
    // fourth byte is dropped for 255: with Ramp(16), index 3 gives 3, 4, 5, 255. Cases that want
    // black for an index past the palette spell out 0, 0, 0, 255 themselves.
    for (int i : indices) out.insert(out.end(), {palette[i][0], palette[i][1], palette[i][2], 255});
    return out;
}

// One well-formed file and the pixels it must decode to. The fields use designated initialisers,
// so a case names just what matters to it and the rest keep the defaults of BmpFields. The
// expected bytes number width x |height| x 4, with no row padding.
struct BmpCase {
    const char* name;
    BmpFields fields;
    Pixels expected;  // B, G, R, A, bottom row first
};

// Each case goes through a real file and ReadBmp. Padding bytes are 0xEE in some cases, a value
// missing from their expected pixels, so a reader that takes padding for colour fails the
// comparison.
TEST(TextureBmp, DecodesEachDepthIntoBgraRows) {
    // Pixel bytes are little-endian: 0xFF, 0x7F is 0x7FFF, three channels of 31, hence white.
    // Narrow channels widen by repeating their top bits: 5-bit 16 becomes 16 << 3 | 16 >> 2 =
    // 0x84, and 6-bit 32 becomes 32 << 2 | 32 >> 4 = 0x82. Wide ones lose their low bits: 10-bit
    // 0x200 becomes 0x200 >> 2 = 0x80. A 1-bit row of width 10 fills 2 bytes and is padded to 4.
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
        {"16-bit with a zero blue mask: no blue is stored and it reads as 0",
         {.width = 2,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0},
          .pixelData = {0xFF, 0xFF, 0x1F, 0x00}},
         {0, 255, 255, 255, 0, 0, 0, 255}},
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
        {"1-bit: the high bit is the first pixel, rows padded to 4 bytes",
         {.width = 10,
          .bitCount = 1,
          .palette = {{1, 2, 3, 0}, {4, 5, 6, 0}},
          .pixelData = {0b10110000, 0b01000000, 0xEE, 0xEE}},
         Entries({{1, 2, 3, 0}, {4, 5, 6, 0}}, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1})},
        {"1-bit with one palette colour: index 1 is black",
         {.width = 2,
          .bitCount = 1,
          .colours = 1,
          .palette = {{7, 8, 9, 0}},
          .pixelData = {0b01000000, 0, 0, 0}},
         {7, 8, 9, 255, 0, 0, 0, 255}},
        {"OS/2 1.x core header: 3-byte palette entries",
         {.width = 2,
          .bitCount = 8,
          .headerSize = 12,
          .palette = {{1, 2, 3, 0}, {4, 5, 6, 0}},
          .pixelData = {1, 0, 0, 0}},
         {4, 5, 6, 255, 1, 2, 3, 255}},
        {"OS/2 1.x core header with 24-bit pixels",
         {.width = 1, .bitCount = 24, .headerSize = 12, .pixelData = {7, 8, 9, 0}},
         {7, 8, 9, 255}},
        {"OS/2 2.x header of 16 bytes: the palette ends where the pixels begin",
         {.width = 1,
          .bitCount = 8,
          .headerSize = 16,
          .palette = {{0, 0, 0, 0}, {10, 20, 30, 0}},
          .pixelData = {1, 0, 0, 0}},
         {10, 20, 30, 255}},
        {"OS/2 2.x header of 64 bytes with 8-bit run-length rows",
         {.width = 2,
          .bitCount = 8,
          .compression = 1,
          .colours = 2,
          .headerSize = 64,
          .palette = {{0, 0, 0, 0}, {10, 20, 30, 0}},
          .pixelData = {2, 1, 0, 1}},
         {10, 20, 30, 255, 10, 20, 30, 255}},
    };
    for (const auto& c : cases) {
        // The case name is attached to each failure inside the loop body, which is what tells the
        // cases apart, as they share the same assertions.
        SCOPED_TRACE(c.name);
        Texture t;
        // The same temporary name is written again for each case, so a case must be read before
        // the next one is written. A failed read ends the whole test here, since the checks below
        // need a decoded image.
        ASSERT_TRUE(t.ReadBmp(WriteTempFile("case.bmp", kx::test::BmpFile(c.fields))));
        EXPECT_EQ(t.width, c.fields.width);
        // A negative height in the file only states the row order; the texture holds the positive
        // count, so -2 is expected as 2.
        EXPECT_EQ(t.height, std::abs(c.fields.height));
        // The decoded bytes stay in blue, green, red order, and the flag must say so, or later
        // users of the pixels would swap red and blue.
        EXPECT_FALSE(t.redFirst);
        EXPECT_EQ(HeldPixels(t), c.expected);
    }
}

// A damaged file as raw bytes instead of fields, because some faults, such as a cut in mid-header,
// cannot be stated through the fields. The BMP and TGA failure tests share it.
struct BadCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

// A well-formed 24-bit image to be damaged by the tests. Impossible sizes are not passed in here:
// they are set afterwards by an edit, so the pixel data keeps the size of the small image.
BmpFields Rgb24(int w, int h) {
    // Rounds the row up to a multiple of 4 bytes, as BMP rows need: width 1 gives 6 / 4 * 4 = 4,
    // width 2 gives 8, and width 4 gives 12 with no padding.
    const int row = (w * 3 + 3) / 4 * 4;
    return {.width = w, .height = h, .bitCount = 24, .pixelData = Pixels(size_t(row) * h, 9)};
}

std::vector<uint8_t> Bmp(BmpFields f) {
    return kx::test::BmpFile(f);
}

// Applies the edit to its own copy of the fields and only then builds the file. The edit changes
// what the header states while the pixel data stays as it was: Rgb24(1, 1) with a width of 20000
// still carries 4 bytes of pixels.
template <typename Edit>
std::vector<uint8_t> Bmp(BmpFields f, Edit edit) {
    edit(f);
    return kx::test::BmpFile(f);
}

// For each damaged file the read must return false, leave no pixels and zero sizes, and close the
// file it opened.
TEST(TextureBmp, BadFilesFailCleanly) {
    // A one-pixel 16-bit file that is well formed apart from the masks passed in, so a refusal
    // comes from the masks. One pixel takes 2 bytes, padded to a row of 4.
    const auto masks16 = [](std::vector<uint32_t> m) {
        return Bmp(
            {.width = 1, .bitCount = 16, .compression = 3, .masks = m, .pixelData = {0, 0, 0, 0}});
    };
    std::vector<uint8_t> notBm = Bmp(Rgb24(1, 1));
    // Byte 1 is the second letter of the BM signature.
    notBm[1] = 'A';
    std::vector<uint8_t> core = Bmp(Rgb24(1, 1));
    // Byte 14 is the low byte of the info header's size, right after the 14-byte file header. Read
    // as a core header, the width is the 16 bits at byte 18 and the height the 16 bits at byte 20.
    // Here those bytes are the two halves of the 32-bit width 1, so the height reads 0.
    core[14] = 12;
    std::vector<uint8_t> farOffset = Bmp(Rgb24(1, 1));
    farOffset[12] = 0x10;  // data offset 0x100036
    // Many cases sit just past a limit. Rgb24(4, 4) holds 4 rows of 12 bytes, so 40 bytes of
    // pixels are 8 short and a stated size of 47 is 1 short. Sides of 20000 pass the 32768 limit,
    // yet 20000 x 20000 x 4 = 1,600,000,000 bytes exceed 1 GiB. Masks 0xF800 and 0x0FE0 share bit
    // 11, 0x0015 has holes at bits 1 and 3, and cutting at 58 bytes leaves one of the three masks,
    // which start at byte 54.
    const BadCase cases[] = {
        {"empty file", {}},
        {"file header cut short", kx::test::Truncated(Bmp(Rgb24(1, 1)), 10)},
        {"info header cut short", kx::test::Truncated(Bmp(Rgb24(1, 1)), 30)},
        {"pixel rows cut short", kx::test::Truncated(Bmp(Rgb24(4, 4)), 54 + 40)},
        {"not BM", notBm},
        {"a 40-byte header relabelled as a 12-byte core header (its height reads 0)", core},
        {"a header of 20 bytes, neither OS/2 nor Windows",
         Bmp(Rgb24(1, 1), [](BmpFields& f) { f.headerSize = 20; })},
        {"run-length compression", Bmp(Rgb24(1, 1), [](BmpFields& f) { f.compression = 1; })},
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
        {"overlapping masks", masks16({0xF800, 0x0FE0, 0x001F})},
        {"mask with a gap", masks16({0xF800, 0x07E0, 0x0015})},
        {"mask beyond 16 bits", masks16({0xF8000, 0x07E0, 0x001F})},
        {"masks missing from the file", kx::test::Truncated(masks16({0xF800, 0x07E0, 0x001F}), 58)},
    };
    // Taken before the first read and compared after the last, so a file left open on a single
    // failure path raises the count.
    const int descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        // A fresh texture might hold width 0 already; the 5 makes the check below prove that the
        // failed read reset it.
        t.width = 5;
        EXPECT_FALSE(t.ReadBmp(WriteTempFile("bad.bmp", c.bytes)));
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
    }
    // No test here writes this name, so this covers the failure to open a file at all. It comes
    // before the descriptor comparison so that the path is counted too.
    EXPECT_FALSE(Texture().ReadBmp(kx::test::TempPath("missing.bmp")));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A read writes only the tables its kind of image states: an image with a palette the entries
// it reads (an 8-bit one all 256, those past its palette black), a 16-bit image the masks.
// Everything else a Texture held before the read stays as it was.
TEST(TextureBmp, AReadWritesOnlyThePaletteEntriesAndMasksItsImageStates) {
    // Filler that none of the cases can produce: their palette bytes stay below 18 and their masks
    // differ from kOldMask. An entry or mask that still holds its filler was therefore not
    // written.
    const uint8_t kOld = 0xA5;
    const uint32_t kOldMask = 0x12345678;
    // States the expected effect on the tables separately from the file's fields, because the two
    // can differ: an 8-bit file with 16 colours writes 256 entries.
    struct Case {
        const char* name;
        BmpFields fields;
        int paletteWrites;            // entries from 0 that the read writes
        std::vector<uint32_t> masks;  // red, green, blue after the read; empty: left alone
    };
    // The two bit-field cases differ on purpose. The 32-bit file contains masks, but the texture's
    // mask members must keep their old values, while a 16-bit file stores them. A 16-bit file
    // without masks stores the 5-5-5 defaults 0x7C00, 0x03E0 and 0x001F.
    const Case cases[] = {
        {"24-bit", Rgb24(1, 1), 0, {}},
        {"32-bit", {.width = 1, .bitCount = 32, .pixelData = {1, 2, 3, 4}}, 0, {}},
        {"32-bit bit fields",
         {.width = 1,
          .bitCount = 32,
          .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF},
          .pixelData = {1, 2, 3, 4}},
         0,
         {}},
        {"16-bit",
         {.width = 1, .bitCount = 16, .pixelData = {0, 0, 0, 0}},
         0,
         {0x7C00, 0x03E0, 0x001F}},
        {"16-bit bit fields",
         {.width = 1,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixelData = {0, 0, 0, 0}},
         0,
         {0xF800, 0x07E0, 0x001F}},
        {"4-bit with 16 colours",
         {.width = 1, .bitCount = 4, .palette = Ramp(16), .pixelData = {0, 0, 0, 0}},
         16,
         {}},
        {"1-bit with 2 colours",
         {.width = 1, .bitCount = 1, .palette = Ramp(2), .pixelData = {0, 0, 0, 0}},
         2,
         {}},
        {"8-bit with 16 colours",
         {.width = 1, .bitCount = 8, .colours = 16, .palette = Ramp(16), .pixelData = {0, 0, 0, 0}},
         256,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        // The filler must go in before the read; memset repeats the one byte over all entries, so
        // each untouched entry reads as four times 0xA5.
        std::memset(t.palette, kOld, sizeof t.palette);
        t.redMask = t.greenMask = t.blueMask = kOldMask;
        ASSERT_TRUE(t.ReadBmp(WriteTempFile("tables.bmp", kx::test::BmpFile(c.fields))))
            << kx::io::LastError();
        // Walks the whole table through up to three zones: entries from the file, zeroed entries,
        // and untouched filler. With 8 bits and 16 colours, 0 to 15 come from the file and 16 to
        // 255 are zero. With 4 bits and 16 colours, 16 to 255 keep the filler.
        for (int i = 0; i < 256; ++i) {
            std::array<uint8_t, 4> expected = {kOld, kOld, kOld, kOld};
            if (i < static_cast<int>(c.fields.palette.size()) && i < c.paletteWrites)
                expected = c.fields.palette[static_cast<size_t>(i)];
            else if (i < c.paletteWrites)
                expected = {0, 0, 0, 0};
            // std::to_array copies the built-in array into a std::array, which compares by value.
            // The assertion is a fatal one, so a wrong table reports its first bad entry and not
            // up to 256 of them.
            ASSERT_EQ(std::to_array(t.palette[i]), expected) << "entry " << i;
        }
        const std::vector<uint32_t> masks =
            c.masks.empty() ? std::vector<uint32_t>{kOldMask, kOldMask, kOldMask} : c.masks;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::vector<uint32_t>{t.redMask, t.greenMask, t.blueMask}), masks);
    }
}

// The same texture takes both reads, so a null pointer at the end shows that the second one
// released the first one's pixels.
TEST(TextureBmp, AFailedReadDropsThePreviousImage) {
    Texture t;
    ASSERT_TRUE(t.ReadBmp(WriteTempFile("good.bmp", Bmp(Rgb24(2, 2)))));
    // The full file has 54 bytes of headers and 2 rows of 8 bytes, 70 in all. Cut at 60, its
    // headers are complete and only pixel data is lacking.
    EXPECT_FALSE(t.ReadBmp(WriteTempFile("bad.bmp", kx::test::Truncated(Bmp(Rgb24(2, 2)), 60))));
    EXPECT_EQ(t.pixels, nullptr);
}

// Run-length data is pairs of bytes: a count and a value, or a 0 followed by a code, where 0 ends
// the line, 1 ends the bitmap, 2 is a delta and 3 or more is the length of a literal.
TEST(TextureBmp, DecodesRunLengthRowsWithinTheImage) {
    const auto palette = Ramp(16);
    // The first case traced: {1, 1} puts entry 1, the literal {0, 3, 2, 3, 1, 0} adds 2, 3, 1 and
    // a pad byte, and {0, 0} moves to row 1. The delta {0, 2, 2, 1} goes from column 0 of row 1 to
    // column 2 of row 2, where {2, 3} writes two pixels. Row 1 and the first two pixels of row 2
    // were skipped and take entry 0.
    struct Case {
        const char* name;
        BmpFields fields;
        Pixels expected;
    } cases[] = {
        {"8-bit runs, a padded literal, end of line, a delta and end of bitmap; skipped pixels "
         "take entry 0",
         {.width = 4,
          .height = 3,
          .bitCount = 8,
          .compression = 1,
          .colours = 16,
          .palette = palette,
          .pixelData = {1, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1}},
         Entries(palette, {1, 2, 3, 1, 0, 0, 0, 0, 0, 0, 3, 3})},
        {"4-bit runs alternate their two entries; literals hold two per byte",
         {.width = 6,
          .bitCount = 4,
          .compression = 2,
          .palette = palette,
          .pixelData = {3, 0x12, 0, 3, 0x34, 0x50, 0, 1}},
         Entries(palette, {1, 2, 1, 3, 4, 5})},
        {"rows coded up to their padded length, as ImageMagick writes them, drop the padding's "
         "pixels",
         {.width = 3,
          .height = 2,
          .bitCount = 8,
          .compression = 1,
          .colours = 16,
          .palette = palette,
          .pixelData = {4, 1, 0, 0, 3, 2, 1, 3, 0, 0, 0, 1}},
         Entries(palette, {1, 1, 1, 2, 2, 2})},
        {"4-bit rows coded up to their padded length",
         {.width = 5,
          .bitCount = 4,
          .compression = 2,
          .palette = palette,
          .pixelData = {0, 8, 0x12, 0x34, 0x56, 0x70, 0, 1}},
         Entries(palette, {1, 2, 3, 4, 5})},
        {"data that stops after the last row lacks only its end-of-bitmap code",
         {.width = 2,
          .bitCount = 8,
          .compression = 1,
          .colours = 16,
          .palette = palette,
          .pixelData = {2, 5, 0, 0}},
         Entries(palette, {5, 5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        // Printing the reader's own cause tells which code of the stream it refused.
        ASSERT_TRUE(t.ReadBmp(WriteTempFile("rle.bmp", kx::test::BmpFile(c.fields))))
            << kx::io::LastError();
        EXPECT_FALSE(t.redFirst);
        // Where a row is coded to its padded length, the surplus must vanish and not spill into
        // the next row: at width 3, a run of 4 gives three pixels of entry 1, and row 1 starts
        // clean with entry 2.
        EXPECT_EQ(HeldPixels(t), c.expected);
    }
}

// Besides the failure itself, these cases check the reported cause, so that a file refused for
// some other reason does not pass.
TEST(TextureBmp, RunLengthCodesThatLeaveTheImageOrEndEarlyFail) {
    // Builds a run-length file from bare codes. The depth picks the matching compression, 1 for 8
    // bits and 2 for 4 bits; mismatched pairs are built without this helper. The height is signed
    // so that a top-down image can be asked for.
    const auto rle = [](int32_t w, int32_t h, Pixels codes, uint16_t bits = 8) {
        return Bmp({.width = w,
                    .height = h,
                    .bitCount = bits,
                    .compression = bits == 8 ? 1u : 2u,
                    .colours = 4,
                    .palette = Ramp(4),
                    .pixelData = codes});
    };
    // Rows may be coded up to their length padded to 4 bytes: width 2 allows 4 pixels at 8 bits
    // and 8 pixels at 4 bits, and width 61 allows 64, so a run of 4 from column 61 ends at 65. The
    // offsets in the texts follow from the layout: 14 + 40 + 4 palette entries of 4 bytes = 70,
    // and 54 + 2 x 4 = 62 for the 1-bit file.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* cause;  // a part of the cause
    } cases[] = {
        {"a run crossing the end of its padded row", rle(2, 1, {5, 1, 0, 1}),
         "a run of 5 pixels at column 0 crosses the end of row 0 (2 pixels wide, coded up to 4)"},
        {"a run starting in the padding and crossing its end", rle(61, 1, {61, 1, 4, 1, 0, 1}),
         "a run of 4 pixels at column 61 crosses the end of row 0 (61 pixels wide, coded up to "
         "64)"},
        {"a literal crossing the end of its padded row",
         rle(2, 1, {0, 9, 0x12, 0x30, 0, 0, 0, 0, 0, 1}, 4),
         "a literal of 9 pixels at column 0 crosses the end of row 0 (2 pixels wide, coded up to "
         "8)"},
        {"a delta past the last row", rle(2, 2, {0, 2, 0, 2, 0, 1}),
         "a delta of (0, 2) from column 0 of row 0 leaves the 2x2 image"},
        {"a delta past the end of the row", rle(2, 2, {0, 2, 3, 0, 0, 1}),
         "a delta of (3, 0) from column 0 of row 0 leaves"},
        {"a run after the last row", rle(1, 1, {1, 1, 0, 0, 1, 1, 0, 1}),
         "a run of 1 pixel comes after the last row"},
        {"data ending before the last row", rle(2, 2, {2, 1}),
         "the run-length data ends after 2 bytes, at row 0 of 2"},
        {"a literal cut short", rle(4, 1, {0, 4, 1, 2}), "the run-length data ends after 4 bytes"},
        {"a delta cut short", rle(4, 2, {0, 2, 1}), "the run-length data ends after 3 bytes"},
        {"run-length rows stored top-down", rle(2, -1, {2, 1, 0, 1}),
         "run-length images cannot be stored top-down"},
        {"8-bit run-length codes for 4-bit pixels",
         Bmp({.width = 2,
              .bitCount = 4,
              .compression = 1,
              .palette = Ramp(16),
              .pixelData = {2, 1}}),
         "compression 1 (8-bit run-length) is not supported"},
        {"millions of pixels from four bytes of codes", rle(4096, 4096, {0, 1, 0, 1}),
         "4096x4096 pixels cannot come from 4 bytes of run-length data"},
        {"a stated size of codes past the end of the file",
         Bmp({.width = 2,
              .bitCount = 8,
              .compression = 1,
              .imageSize = 400,
              .colours = 4,
              .palette = Ramp(4),
              .pixelData = {2, 1, 0, 1}}),
         "400 bytes of pixels at offset 70 need more than the file's 74 bytes"},
        {"an OS/2 2.x header with Huffman 1D compression",
         Bmp({.width = 8,
              .bitCount = 1,
              .compression = 3,
              .headerSize = 64,
              .palette = Ramp(2),
              .pixelData = {0, 0, 0, 0}}),
         "compression 3 (OS/2 Huffman 1D) is not supported"},
        {"an OS/2 1.x palette cut short",
         kx::test::Truncated(Bmp({.width = 1,
                                  .bitCount = 8,
                                  .headerSize = 12,
                                  .palette = Ramp(4),
                                  .pixelData = {0}}),
                             30),
         "the file ends inside the palette of 4 colours"},
        {"1-bit rows cut short",
         kx::test::Truncated(Bmp({.width = 8,
                                  .height = 4,
                                  .bitCount = 1,
                                  .palette = Ramp(2),
                                  .pixelData = Pixels(16)}),
                             70),
         "16 bytes of pixels at offset 62 need more than the file's 70 bytes"},
    };
    const int descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        EXPECT_FALSE(t.ReadBmp(WriteTempFile("bad.bmp", c.bytes)));
        // A substring search, since some of the listed causes are just the telling part of a
        // longer message. It must follow the read directly, before another read can set a new
        // cause.
        EXPECT_NE(std::string(kx::io::LastError()).find(c.cause), std::string::npos)
            << kx::io::LastError();
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.width, 0);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// TGA rows have no padding, so the data is exactly w x h x 3 bytes. The cast comes first so that
// the product is computed as size_t and not as int. Each byte is 7, a value the run-length failure
// case below relies on.
TgaFields Tga24(uint16_t w, uint16_t h) {
    return {.width = w, .height = h, .depth = 24, .pixelData = Pixels(size_t(w) * h * 3, 7)};
}

// The TGA counterpart of BmpCase. Expected pixels are B, G, R, A with the bottom row first and the
// left pixel first, whatever origin the file states.
struct TgaCase {
    const char* name;
    TgaFields fields;
    Pixels expected;
};

// Shared by the two tests of readable files. A fatal assertion needs a void function and returns
// from this helper alone, not from the calling test; both callers have nothing left to do after
// the call.
void ExpectTgaCasesRead(std::span<const TgaCase> cases) {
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

TEST(TextureTga, ReadsTrueColourWithTheOriginApplied) {
    // Descriptor bit 0x20 puts the origin at the top and 0x10 at the right; the low four bits
    // count the alpha bits. In the case filled with 7, each pixel is 0x0707: blue 7, green 24, red
    // 1, which widen to 0x39, 0xC6 and 0x08. Its 12 bytes exceed the 8 that 2 x 2 pixels need, and
    // the rest is ignored.
    const TgaCase cases[] = {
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
        {"16 bits: 5-5-5 colours, opaque without an alpha bit",
         {.width = 2, .height = 2, .depth = 16, .pixelData = Pixels(12, 7)},
         Repeat({0x39, 0xC6, 0x08, 255}, 4)},
        {"16 bits: 0x7FFF is white and 0x001F pure blue",
         {.width = 2, .depth = 16, .pixelData = {0xFF, 0x7F, 0x1F, 0x00}},
         {255, 255, 255, 255, 255, 0, 0, 255}},
        {"16 bits with one alpha bit stated: the top bit is alpha",
         {.width = 2, .depth = 16, .descriptor = 1, .pixelData = {0x00, 0x80, 0x1F, 0x00}},
         {0, 0, 0, 255, 255, 0, 0, 0}},
        {"16 bits stating an alpha bit that no pixel sets are opaque",
         {.width = 1, .depth = 16, .descriptor = 1, .pixelData = {0x1F, 0x00}},
         {255, 0, 0, 255}},
        {"15 bits: each channel widens by repeating its bits",
         {.width = 1, .depth = 15, .pixelData = {0x10, 0x42}},
         {0x84, 0x84, 0x84, 255}},
        {"true colour skips a colour map it does not use",
         {.colourMapType = 1,
          .mapLength = 2,
          .mapEntryBits = 24,
          .colourMap = {9, 9, 9, 9, 9, 9},
          .pixelData = {1, 2, 3}},
         {1, 2, 3, 255}},
    };
    ExpectTgaCasesRead(cases);
}

TEST(TextureTga, ReadsGrayscaleColourMappedAndRunLengthImages) {
    // The base for the colour-mapped cases. Its map starts at index 2, so pixel 3 means the second
    // stored entry {4, 5, 6} and pixel 2 the first, {1, 2, 3}.
    const TgaFields mapped = {.colourMapType = 1,
                              .imageType = 1,
                              .width = 2,
                              .depth = 8,
                              .mapFirst = 2,
                              .mapLength = 2,
                              .mapEntryBits = 24,
                              .colourMap = {1, 2, 3, 4, 5, 6},
                              .pixelData = {3, 2}};
    // Takes the fields by value, so each edit starts from an unchanged base and the cases do not
    // affect one another.
    const auto with = [](TgaFields f, auto edit) {
        edit(f);
        return f;
    };
    const TgaCase cases[] = {
        {"grayscale",
         {.imageType = 3, .width = 2, .depth = 8, .pixelData = {7, 200}},
         {7, 7, 7, 255, 200, 200, 200, 255}},
        {"grayscale with alpha", {.imageType = 3, .depth = 16, .pixelData = {7, 9}}, {7, 7, 7, 9}},
        {"colour-mapped: indices count from the first entry", mapped, {4, 5, 6, 255, 1, 2, 3, 255}},
        {"16-bit indices into 32-bit entries, which keep their alpha",
         with(mapped,
              [](TgaFields& f) {
                  f.width = 1;
                  // An index now takes two bytes, so the two zero bytes of pixel data are one
                  // pixel, which selects the single 4-byte entry.
                  f.depth = 16;
                  f.mapFirst = 0;
                  f.mapLength = 1;
                  f.mapEntryBits = 32;
                  f.colourMap = {1, 2, 3, 4};
                  f.pixelData = {0, 0};
              }),
         {1, 2, 3, 4}},
        {"16-bit colour map entries",
         with(mapped,
              [](TgaFields& f) {
                  f.mapEntryBits = 16;
                  // Two little-endian entries, 0x001F for blue and 0x03E0 for green. The pixels 3
                  // and 2 pick them in reverse, so green is expected first.
                  f.colourMap = {0x1F, 0x00, 0xE0, 0x03};
              }),
         {0, 255, 0, 255, 255, 0, 0, 255}},
        {"run-length true colour: a run, then a raw packet running on into the next row",
         {.imageType = 10,
          .width = 2,
          .height = 2,
          .depth = 24,
          .pixelData = {0x82, 1, 2, 3, 0x00, 4, 5, 6}},
         {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"run-length 32 bits keep their alpha",
         {.imageType = 10, .width = 2, .depth = 32, .pixelData = {0x81, 1, 2, 3, 4}},
         {1, 2, 3, 4, 1, 2, 3, 4}},
        {"run-length grayscale",
         {.imageType = 11, .width = 3, .depth = 8, .pixelData = {0x81, 9, 0x00, 5}},
         {9, 9, 9, 255, 9, 9, 9, 255, 5, 5, 5, 255}},
        {"run-length colour-mapped from the top: rows are stored bottom row first",
         with(mapped,
              [](TgaFields& f) {
                  f.imageType = 9;
                  f.width = 1;
                  f.height = 2;
                  f.descriptor = 0x20;
                  // Packet byte 0x01 is a raw packet of 0x01 + 1 = 2 pixels. Index 2 belongs to
                  // the top row and index 3 to the bottom one, so entry {4, 5, 6} is stored first.
                  f.pixelData = {0x01, 2, 3};
              }),
         {4, 5, 6, 255, 1, 2, 3, 255}},
    };
    // For the run-length cases, a set high bit marks a run and the low seven bits hold the count
    // less one: 0x82 repeats its pixel 3 times. In a 2 x 2 image that run fills row 0 and half of
    // row 1, so packets must be allowed to cross rows.
    ExpectTgaCasesRead(cases);
}

// Covers refusals by outcome alone; the next test also checks the wording of the cause.
TEST(TextureTga, OtherKindsAndBadFilesFailCleanly) {
    const auto tga = [](auto edit) {
        TgaFields f = Tga24(2, 2);
        edit(f);
        return kx::test::TgaFile(f);
    };
    // In the first case the data bytes of 7 are read as packets: 0x07 is a raw packet of 8 pixels,
    // and the image has 4. The cuts are one byte short: 17 of the 18 header bytes, and 11 of the
    // 12 pixel bytes. The sides of 40000 fit the 16-bit fields but exceed the 32768 limit.
    const BadCase cases[] = {
        {"a run-length packet crossing the end of the image",
         tga([](TgaFields& f) { f.imageType = 10; })},
        {"colour-mapped without a colour map", tga([](TgaFields& f) {
             f.imageType = 1;
             f.depth = 8;
         })},
        {"a colour map with entries of 0 bits", tga([](TgaFields& f) { f.colourMapType = 1; })},
        {"8-bit true colour", tga([](TgaFields& f) { f.depth = 8; })},
        {"zero width", tga([](TgaFields& f) { f.width = 0; })},
        {"zero height", tga([](TgaFields& f) { f.height = 0; })},
        {"sides above 32768", tga([](TgaFields& f) { f.width = f.height = 40000; })},
        {"header cut short", kx::test::Truncated(kx::test::TgaFile(Tga24(2, 2)), 17)},
        {"pixels cut short", kx::test::Truncated(kx::test::TgaFile(Tga24(2, 2)), 18 + 11)},
        {"identification field past the end",
         kx::test::Truncated(kx::test::TgaFile({.id = std::string(200, 'x')}), 30)},
    };
    // As in the BMP tests, an equal count after the loop shows that each failed read closed its
    // file.
    const int descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        EXPECT_FALSE(t.ReadTga(WriteTempFile("bad.tga", c.bytes)));
        EXPECT_EQ(t.pixels, nullptr);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Here the whole message is compared, so a change to the reader's wording or to the numbers in it
// has to be made here as well.
TEST(TextureTga, DamagedPacketsAndColourMapsFailWithTheirCause) {
    const auto tga = [](auto edit) {
        TgaFields f = Tga24(2, 2);
        edit(f);
        return kx::test::TgaFile(f);
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* cause;
    } cases[] = {
        {"run-length data ending before the last pixel", tga([](TgaFields& f) {
             f.imageType = 10;
             // 0x81 is a run of 2 pixels; the data then stops, with 2 of the 4 pixels decoded.
             f.pixelData = {0x81, 1, 2, 3};
         }),
         "TGA: the run-length data ends after 2 of 4 pixels"},
        {"a raw packet cut inside its pixels", tga([](TgaFields& f) {
             f.imageType = 10;
             f.width = 1;
             // 0x01 announces 2 raw pixels, which need 6 bytes, but 5 follow. The count in the
             // message is 0, as a packet that is cut short adds none of its pixels.
             f.pixelData = {0x01, 1, 2, 3, 4, 5};
         }),
         "TGA: the run-length data ends after 0 of 2 pixels"},
        {"a large run-length image from four bytes", tga([](TgaFields& f) {
             f.imageType = 10;
             f.width = f.height = 1000;
             // A packet covers at most 128 pixels, so 1,000,000 pixels need at least 7813 packets
             // of 1 + 3 bytes, or 31252 bytes. Comparing that minimum with the 4 bytes left
             // refuses the file from its header, without decoding a packet.
             f.pixelData = {0xFF, 1, 2, 3};
         }),
         "TGA: 1000x1000 run-length pixels of 24 bits need at least 31252 bytes, the file has 4 "
         "left"},
        {"a colour index outside the colour map", tga([](TgaFields& f) {
             // Assigning a whole new value drops the 2 x 2 image of Tga24; members not named
             // return to their defaults. The map covers indices 2 and 3, so index 0 lies below its
             // first entry.
             f = {.colourMapType = 1,
                  .imageType = 1,
                  .depth = 8,
                  .mapFirst = 2,
                  .mapLength = 2,
                  .mapEntryBits = 24,
                  .colourMap = Pixels(6, 1),
                  .pixelData = {0}};
         }),
         "TGA: colour index 0 is outside the colour map (entries 2 to 3)"},
        {"a colour map cut short", tga([](TgaFields& f) {
             // 256 entries of 3 bytes need 768 bytes, and just one entry is present.
             f = {.colourMapType = 1,
                  .imageType = 1,
                  .depth = 8,
                  .mapLength = 256,
                  .mapEntryBits = 24,
                  .colourMap = Pixels(3, 1)};
         }),
         "TGA: a colour map of 256 entries needs 768 bytes, the file has 3 left"},
        {"a colour-mapped image with an empty colour map", tga([](TgaFields& f) {
             // The colour map type is 1 but no map length is given, so the map has no entries and
             // counts as absent.
             f = {.colourMapType = 1,
                  .imageType = 1,
                  .depth = 8,
                  .mapEntryBits = 24,
                  .pixelData = {0}};
         }),
         "TGA: a colour-mapped image (type 1) without a colour map"},
        {"colour map type 2", tga([](TgaFields& f) { f.colourMapType = 2; }),
         "TGA: colour map type 2 is not supported (0 or 1 needed)"},
        {"24-bit gray levels", tga([](TgaFields& f) { f.imageType = 3; }),
         "TGA: 24-bit gray levels are not supported (8 or 16 needed)"},
        {"24-bit colour indices", tga([](TgaFields& f) {
             // The map itself is complete, so the one fault left is the 24-bit depth kept from
             // Tga24.
             f.colourMapType = 1;
             f.imageType = 1;
             f.mapLength = 1;
             f.mapEntryBits = 24;
             f.colourMap = {1, 2, 3};
         }),
         "TGA: 24-bit colour indices are not supported (8 or 16 needed)"},
        {"Huffman-compressed colour-mapped", tga([](TgaFields& f) { f.imageType = 32; }),
         "TGA: image type 32 (Huffman-compressed colour-mapped) is not supported"},
    };
    const int descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        EXPECT_FALSE(t.ReadTga(WriteTempFile("bad.tga", c.bytes)));
        // STREQ compares the characters; a plain EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(kx::io::LastError(), c.cause);
        EXPECT_EQ(t.pixels, nullptr);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// One texture goes through all the loads in turn, so the checks also show what a load leaves
// behind for the next one. The upper and mixed case names show that the comparison ignores case.
TEST(TextureImage, LoadImageChoosesTheReaderByTheLastThreeCharacters) {
    const std::string bmp = WriteTempFile("upper.BMP", Bmp(Rgb24(1, 1)));
    const std::string tga = WriteTempFile("x.TgA", kx::test::TgaFile(Tga24(1, 1)));
    // The content is a readable BMP, but the last three characters are "peg", which select no
    // reader. The name decides, not the bytes.
    const std::string asJpeg = WriteTempFile("bitmap.jpeg", Bmp(Rgb24(1, 1)));
    Texture t;
    EXPECT_TRUE(t.LoadImage(bmp));
    EXPECT_EQ(t.fileName, bmp);
    EXPECT_TRUE(t.LoadImage(tga));
    EXPECT_FALSE(t.LoadImage(asJpeg));
    // The TGA loaded just before is gone: a refused name also drops the previous image.
    EXPECT_EQ(t.pixels, nullptr);
    // A name shorter than three characters must be refused without reading before its start. The
    // check below shows that fileName is set even when the load fails.
    EXPECT_FALSE(t.LoadImage("mp"));
    EXPECT_EQ(t.fileName, "mp");
    // A BMP under a PNG name goes to the PNG reader, which refuses it.
    EXPECT_FALSE(t.LoadImage(WriteTempFile("bitmap.png", Bmp(Rgb24(1, 1)))));
    // The name is set by hand, without a load, to show that LoadFromFileName takes its path from
    // this member.
    t.fileName = bmp;
    EXPECT_TRUE(t.LoadFromFileName());
}

TEST(TextureImage, PixelHelpers) {
    Texture t;
    // ExpandPixels is given no dimensions, so the size and a buffer of 2 x 2 x 4 = 16 bytes must
    // be in place before the call.
    t.width = 2;
    t.height = 2;
    t.pixels.reset(new uint8_t[16]);
    // Two rows of two 3-byte pixels, each followed by one padding byte 0xEE. The 1 passed below is
    // that padding, and no 0xEE may reach the result.
    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE};
    t.ExpandPixels(source, 1);
    EXPECT_EQ(HeldPixels(t), (Pixels{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
    // The final pixels show one exchange of the first and third bytes over these two calls, 1, 2,
    // 3 becoming 3, 2, 1. Swapping on both calls would bring back 1, 2, 3.
    EXPECT_FALSE(t.SetOrder(true));
    EXPECT_TRUE(t.SetOrder(false));
    EXPECT_FALSE(t.redFirst);
    // Replaces the 255 that ExpandPixels stored in each fourth byte and leaves the colour bytes
    // alone.
    t.SetAlpha(9);
    EXPECT_EQ(HeldPixels(t), (Pixels{3, 2, 1, 9, 6, 5, 4, 9, 9, 8, 7, 9, 12, 11, 10, 9}));
}

}  // namespace
