// The byte entries of the image readers against the file entries that Texture uses: the same
// pixels, sides, byte order and cause for every input, and the BMP tables handed on to Texture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/testdata.h"
#include "foundation/last_error.h"
#include "image/decoded_image.h"
#include "image/texture.h"
#include "image_files.h"

namespace {

using kx::graphics::Texture;
using kx::graphics::image::DecodedImage;
using kx::graphics::image::DecodeImage;
using kx::graphics::image::FormatOfName;
using kx::graphics::image::ImageFormat;
using kx::graphics::image::ReadImageFile;
using kx::io::LastError;
using namespace kx::test;
using Bytes = std::vector<uint8_t>;

// The name does two jobs: FormatOfName picks the format from it, and its last three characters
// become the extension of the temporary file, so it must end in an extension that FormatOfName
// knows.
struct Input {
    std::string name;  // the extension picks the reader
    Bytes bytes;
};

// Small files whose decode takes each path through the BMP and TGA sources: rows read in place
// or from a buffer, palettes, masks, run-length codes, colour maps, and their ends cut short.
std::vector<Input> BuiltInputs() {
    // Rows are padded to a multiple of four bytes: three pixels take 9 bytes, stored as 12, so two
    // rows need 24.
    const Bytes rgb24 = BmpFile({.width = 3, .height = 2, .pixelData = Bytes(24, 7)});
    // The negative height stores the top row first. At 32 bits a row of two pixels is 8 bytes and
    // needs no padding.
    const Bytes bgra32 =
        BmpFile({.width = 2,
                 .height = -2,
                 .bitCount = 32,
                 .pixelData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}});
    // Compression 3 means the file states its own channel masks, here 5-6-5. The first pixel is
    // the little-endian 0x8410, which splits into red 16, green 32 and blue 16; the second has
    // every bit set.
    const Bytes masked16 = BmpFile({.width = 2,
                                    .bitCount = 16,
                                    .compression = 3,
                                    .masks = {0xF800, 0x07E0, 0x001F},
                                    .pixelData = {0x10, 0x84, 0xFF, 0xFF}});
    // The run-length codes read as pairs: 2, 1 is two pixels of entry 1; 0, 3 announces the three
    // literal indices 1, 2, 0, followed by a pad byte to reach an even count; 4, 2 is four pixels
    // of entry 2; 0, 1 ends the bitmap.
    const Bytes rle8 = BmpFile({.width = 4,
                                .height = 2,
                                .bitCount = 8,
                                .compression = 1,
                                .colours = 3,
                                .palette = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}},
                                .pixelData = {2, 1, 0, 3, 1, 2, 0, 0, 4, 2, 0, 1}});
    // The two id bytes push the pixels back from the end of the header, and descriptor 0x30 sets
    // both origin bits: rows run right to left and top to bottom.
    const Bytes tga24 = TgaFile(
        {.id = "id", .width = 2, .height = 2, .descriptor = 0x30, .pixelData = Bytes(12, 5)});
    const Bytes tga32 = TgaFile({.width = 2, .depth = 32, .pixelData = {1, 2, 3, 4, 5, 6, 7, 8}});
    // In the packet byte 0x82 the high bit marks a run and the low seven bits hold the count less
    // one, so 2 + 1 = 3 pixels repeat the colour 9, 8, 7.
    const Bytes tgaRle = TgaFile({.imageType = 10, .width = 3, .pixelData = {0x82, 9, 8, 7}});
    // The map's first stored entry has index 1, not 0, so pixel index 2 means 4, 5, 6 and index 1
    // means 1, 2, 3. A reader that ignored mapFirst would look one entry too far.
    const Bytes tgaMapped = TgaFile({.colourMapType = 1,
                                     .imageType = 1,
                                     .width = 2,
                                     .depth = 8,
                                     .mapFirst = 1,
                                     .mapLength = 2,
                                     .mapEntryBits = 24,
                                     .colourMap = {1, 2, 3, 4, 5, 6},
                                     .pixelData = {2, 1}});
    std::vector<Input> inputs = {
        {"rgb24.bmp", rgb24},    {"bgra32.bmp", bgra32},    {"masked16.bmp", masked16},
        {"rle8.bmp", rle8},      {"tga24.tga", tga24},      {"tga32.tga", tga32},
        {"tga_rle.tga", tgaRle}, {"mapped.tga", tgaMapped}, {"empty.png", {}},
        {"bitmap.jpg", rgb24},
    };
    // Taken before the loop appends to the vector, so the cut files are not cut again and the loop
    // ends.
    const size_t whole = inputs.size();
    // Walks by index because push_back may move the elements, which would invalidate an iterator
    // or reference.
    for (size_t i = 0; i < whole; ++i) {
        // For the empty input, size() - 1 wraps round to the largest size_t; the comparison below
        // then drops it, as it drops 10 and 20.
        for (size_t keep : {size_t(10), size_t(20), inputs[i].bytes.size() - 1}) {
            if (keep < inputs[i].bytes.size())
                inputs.push_back({"cut_" + inputs[i].name, Truncated(inputs[i].bytes, keep)});
        }
    }
    return inputs;
}

// Every image of the shared test data, whole and cut in half (the name's last three characters
// stay those of the file).
std::vector<Input> RealInputs() {
    std::vector<Input> inputs;
    for (const char* folder : {"bmp", "png", "jpeg", "tga"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(TestDataPath(folder))) {
            const std::string path = entry.path().string();
            if (!entry.is_regular_file() || !FormatOfName(path))
                continue;
            Bytes bytes = ReadFileBytes(path);
            // The half must be made first, since the next line moves the bytes away.
            inputs.push_back({"half of " + path, Truncated(bytes, bytes.size() / 2)});
            inputs.push_back({path, std::move(bytes)});
        }
    }
    return inputs;
}

TEST(DecodedImage, TheByteEntryGivesWhatTheFileEntryGives) {
    KX_NEEDS_TESTDATA();
    std::vector<Input> inputs = BuiltInputs();
    for (Input& real : RealInputs()) inputs.push_back(std::move(real));
    // BuiltInputs gives at most 37 inputs, so this floor fails the test when the shared images are
    // largely absent instead of letting it pass on the small files alone.
    ASSERT_GT(inputs.size(), 300u);
    // One result serves every input, so that nothing of an earlier decode survives into a later
    // one.
    DecodedImage decoded;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::optional<ImageFormat> format = FormatOfName(input.name);
        ASSERT_TRUE(format);
        const std::string path =
            WriteTempFile("input." + input.name.substr(input.name.size() - 3), input.bytes);
        // Unlike the shared result, the texture is new for each input, so after a failure the
        // sides compared below are those a fresh texture is left with.
        Texture texture;
        kx::io::SetLastError("an earlier cause");
        const bool fromFile = texture.LoadImage(path);
        const std::string fileCause = LastError();
        // Set again so that the byte entry starts from the same cause as the file entry did.
        // Otherwise a byte entry that failed without setting a cause would still show the one left
        // by LoadImage and match it.
        kx::io::SetLastError("an earlier cause");
        const bool fromBytes =
            DecodeImage(kx::io::ByteView(input.bytes.data(), input.bytes.size()), *format, decoded);
        ASSERT_EQ(fromBytes, fromFile);
        EXPECT_EQ(LastError(), fileCause);
        // On failure this also requires the pixels of the previous input to be gone.
        EXPECT_EQ(decoded.pixels != nullptr, fromBytes);
        EXPECT_EQ(decoded.width, texture.width);
        EXPECT_EQ(decoded.height, texture.height);
        if (!fromBytes)
            continue;
        EXPECT_EQ(decoded.redFirst, texture.redFirst);
        // The cast comes first so that the whole product, at four bytes a pixel, is computed in
        // size_t.
        const size_t size = size_t(decoded.width) * decoded.height * 4;
        EXPECT_EQ(std::memcmp(decoded.pixels.get(), texture.pixels.get(), size), 0);
    }
}

// A budget handed to a decode bounds that decode alone: each format refuses a 3 x 2 image from its
// header when 5 pixels are left of a mesh's texture budget, with the cause that names that
// budget, and reads it with 6 left or with no budget of its own.
TEST(DecodedImage, AMeshBudgetBoundsTheDecodeItIsHandedTo) {
    using kx::graphics::image::ImageBudget;
    for (const char* extension : {"bmp", "tga", "png", "jpg"}) {
        SCOPED_TRACE(extension);
        Texture source;
        source.width = 3;
        source.height = 2;
        source.pixels.reset(new uint8_t[3 * 2 * 4]());
        const std::string path = kx::test::TempPath(std::string("budget.") + extension);
        ASSERT_TRUE(source.SaveImage(path));
        const ImageFormat format = *FormatOfName(path);
        DecodedImage decoded;
        EXPECT_FALSE(ReadImageFile(path, format, ImageBudget::ForMesh(5), decoded));
        // Matching the text, number included, tells this refusal from a failure for another
        // reason, such as an unreadable file.
        EXPECT_NE(std::string(LastError()).find("more than the 5 left of the mesh texture budget"),
                  std::string::npos)
            << LastError();
        EXPECT_EQ(decoded.pixels, nullptr);
        EXPECT_TRUE(ReadImageFile(path, format, ImageBudget::ForMesh(6), decoded));
        EXPECT_TRUE(ReadImageFile(path, format, ImageBudget{}, decoded));
        Texture texture;
        EXPECT_FALSE(texture.LoadImage(path, ImageBudget::ForMesh(5)));
        EXPECT_EQ(texture.pixels, nullptr);
        // Loads into the texture that has just been refused, so a refusal must leave it usable.
        EXPECT_TRUE(texture.LoadImage(path, ImageBudget::ForMesh(6)));
        EXPECT_EQ(texture.width, 3);
    }
}

struct Tables {
    uint32_t masks[3];
    std::vector<std::array<uint8_t, 4>> palette;  // entries first; the rest of the 256 are 0
};

// Checks all 256 entries, not just the expected ones, so that colours left over from an earlier
// step show up.
void ExpectTables(const Texture& t, const Tables& expected) {
    EXPECT_EQ(t.redMask, expected.masks[0]);
    EXPECT_EQ(t.greenMask, expected.masks[1]);
    EXPECT_EQ(t.blueMask, expected.masks[2]);
    for (size_t i = 0; i < 256; ++i) {
        const std::array<uint8_t, 4> entry =
            i < expected.palette.size() ? expected.palette[i] : std::array<uint8_t, 4>{};
        EXPECT_EQ(std::memcmp(t.palette[i], entry.data(), 4), 0) << "palette entry " << i;
    }
}

TEST(DecodedImage, TextureKeepsTheBmpPaletteAndMasksAsFarAsEachReadSetsThem) {
    KX_NEEDS_TESTDATA();
    // Palette entries are stored blue, green, red, then a spare byte, so the 200 is the red
    // channel.
    const std::array<uint8_t, 4> red = {0, 0, 200, 0};
    const std::array<uint8_t, 4> grey = {90, 90, 90, 0};
    // The steps depend on their order, as each expected state builds on the one before. The 4-bit
    // step, for example, writes only entry 0, and the grey expected in entry 1 is still that of
    // the 8-bit step; the last step then clears it to zeros.
    const struct {
        const char* what;
        const char* name;
        Bytes bytes;
        Tables after;
    } steps[] = {
        {"a 16-bit image states its masks",
         "a.bmp",
         BmpFile({.width = 1,
                  .bitCount = 16,
                  .compression = 3,
                  .masks = {0xF800, 0x07E0, 0x001F},
                  .pixelData = {0, 0, 0, 0}}),
         {{0xF800, 0x07E0, 0x001F}, {}}},
        {"an 8-bit image fills its palette and leaves the masks",
         "b.bmp",
         BmpFile({.width = 1,
                  .bitCount = 8,
                  .colours = 2,
                  .palette = {red, grey},
                  .pixelData = {1, 0, 0, 0}}),
         {{0xF800, 0x07E0, 0x001F}, {red, grey}}},
        {"a PNG leaves both",
         "c.png",
         ReadFileBytes(TestDataPath("png/basn2c08.png")),
         {{0xF800, 0x07E0, 0x001F}, {red, grey}}},
        {"a 24-bit image leaves both",
         "d.bmp",
         BmpFile({.width = 1, .pixelData = {1, 2, 3, 0}}),
         {{0xF800, 0x07E0, 0x001F}, {red, grey}}},
        {"a 32-bit image without bit fields leaves both",
         "e.bmp",
         BmpFile({.width = 1, .bitCount = 32, .pixelData = {1, 2, 3, 4}}),
         {{0xF800, 0x07E0, 0x001F}, {red, grey}}},
        {"a 4-bit image writes the entries it reads",
         "f.bmp",
         BmpFile({.width = 1,
                  .bitCount = 4,
                  .colours = 1,
                  .palette = {grey},
                  .pixelData = {0, 0, 0, 0}}),
         {{0xF800, 0x07E0, 0x001F}, {grey, grey}}},
        {"a 16-bit image without bit fields takes 5-5-5",
         "g.bmp",
         BmpFile({.width = 1, .bitCount = 16, .pixelData = {0, 0, 0, 0}}),
         {{0x7C00, 0x03E0, 0x001F}, {grey, grey}}},
        {"an 8-bit image writes all 256 entries, those past its palette black",
         "h.bmp",
         BmpFile({.width = 1,
                  .bitCount = 8,
                  .colours = 1,
                  .palette = {red},
                  .pixelData = {0, 0, 0, 0}}),
         {{0x7C00, 0x03E0, 0x001F}, {red}}},
    };
    // Declared outside the loop because what a load leaves untouched can only be seen on a texture
    // that already holds tables.
    Texture t;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(t.LoadImage(WriteTempFile(step.name, step.bytes))) << LastError();
        ExpectTables(t, step.after);
    }
}

}  // namespace
