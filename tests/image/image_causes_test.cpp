// Every failing image read or write leaves one line saying why, and a successful one clears it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testdata.h"
#include "foundation/last_error.h"
#include "image/texture.h"
#include "image_files.h"

namespace {

using kx::graphics::Texture;
using kx::io::LastError;
using namespace kx::test;
using Bytes = std::vector<uint8_t>;

// Each row of w * 3 colour bytes is rounded up to a multiple of 4, as BMP stores rows: w = 1 gives
// 6 / 4 * 4 = 4 bytes and w = 4 gives 12, so a 4x4 picture carries 48 pixel bytes.
Bytes Bmp24(int32_t w, int32_t h) {
    return BmpFile({.width = w, .height = h, .pixelData = Bytes(size_t(w * 3 + 3) / 4 * 4 * h, 9)});
}

Bytes Tga(TgaFields fields) {
    // Pixel data set by the caller is kept, which lets a case bring its own packets. Otherwise the
    // picture is filled with depth / 8 bytes a pixel, so the 8-bit case gets one byte for each.
    if (fields.pixelData.empty())
        fields.pixelData = Bytes(size_t(fields.width) * fields.height * (fields.depth / 8), 7);
    return TgaFile(fields);
}

Bytes FromFile(const std::string& relative, size_t keep = SIZE_MAX) {
    return Truncated(ReadFileBytes(TestDataPath(relative)), keep);
}

struct CauseCase {
    const char* what;
    const char* fileName;  // the extension picks the reader
    Bytes bytes;
    const char* cause;
};

// "...tail" expects a cause that ends with tail (it starts with a temporary path).
void ExpectCause(const std::string& expected) {
    const std::string cause = LastError();
    // The temporary path is not known to the table, so such a cause cannot be compared whole;
    // substr(3) drops the dots and leaves the tail. Other causes must match to the last character.
    if (expected.starts_with("..."))
        EXPECT_TRUE(cause.ends_with(expected.substr(3))) << cause;
    else
        EXPECT_EQ(cause, expected);
}

TEST(ImageCauses, EachReaderSaysWhyItFailed) {
    // Stands before the table because the FromFile entries read their files while the table is
    // being built.
    KX_NEEDS_TESTDATA();
    Bytes notBm = Bmp24(1, 1);
    // Turns BM into BX and leaves the other bytes alone, so the signature is the one thing wrong.
    notBm[1] = 'X';
    // The numbers in a cause follow from the bytes of its case. Keeping 54 + 40 bytes of the 4x4
    // BMP leaves 40 of its 48 pixel bytes, hence the 94. The TGA packet byte 0x07 announces 7 + 1
    // = 8 pixels where 2x2 has room for 4. The BMP code {5, 0} sets 5 pixels in a row 2 wide.
    const CauseCase cases[] = {
        {"BMP cut inside the file header", "a.bmp", Truncated(Bmp24(1, 1), 9),
         "BMP: the file ends inside the file header"},
        {"not a BMP", "a.bmp", notBm, "BMP: not a BMP file (no BM signature)"},
        {"BMP 2-bit", "a.bmp",
         BmpFile({.width = 4,
                  .bitCount = 2,
                  .palette = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}},
                  .pixelData = {0, 0, 0, 0}}),
         "BMP: 2-bit images are not supported"},
        {"BMP run-length", "a.bmp", BmpFile({.compression = 1, .pixelData = {0, 0, 0, 0}}),
         "BMP: compression 1 (8-bit run-length) is not supported"},
        {"BMP too wide", "a.bmp", BmpFile({.width = 40000, .pixelData = {0, 0, 0, 0}}),
         "BMP: image size 40000x1 is outside the limits (sides 1 to 32768, at most 1024 MiB of "
         "pixels)"},
        {"BMP rows cut short", "a.bmp", Truncated(Bmp24(4, 4), 54 + 40),
         "BMP: 48 bytes of pixels at offset 54 need more than the file's 94 bytes"},
        {"BMP run crossing its row", "a.bmp",
         BmpFile({.width = 2,
                  .bitCount = 8,
                  .compression = 1,
                  .colours = 1,
                  .palette = {{0, 0, 0, 0}},
                  .pixelData = {5, 0, 0, 1}}),
         "BMP: a run of 5 pixels at column 0 crosses the end of row 0 (2 pixels wide, coded up "
         "to 4)"},
        {"BMP run-length data cut short", "a.bmp",
         BmpFile({.width = 2,
                  .height = 2,
                  .bitCount = 8,
                  .compression = 1,
                  .colours = 1,
                  .palette = {{0, 0, 0, 0}},
                  .pixelData = {2, 0}}),
         "BMP: the run-length data ends after 2 bytes, at row 0 of 2"},
        {"TGA without image data", "a.tga", Tga({.imageType = 0}),
         "TGA: image type 0 (no image data) is not supported"},
        {"TGA 8-bit true colour", "a.tga", Tga({.depth = 8}),
         "TGA: 8-bit pixels are not supported (15, 16, 24 or 32 needed)"},
        {"TGA packet crossing the end", "a.tga",
         Tga({.imageType = 10, .width = 2, .height = 2, .pixelData = {0x07, 1, 2, 3}}),
         "TGA: a packet of 8 pixels at pixel 0 crosses the end of the 4-pixel image"},
        {"TGA pixels cut short", "a.tga", Truncated(Tga({.width = 2, .height = 2}), 18 + 11),
         "TGA: 2x2 pixels of 24 bits need 12 bytes, the file has 11 left"},
        {"TGA header cut short", "a.tga", Truncated(Tga({}), 17),
         "TGA: the file ends inside the 18-byte header"},
        {"PNG with a bad IDAT checksum", "a.png", FromFile("png/xcsn0g01.png"),
         "PNG: IDAT: CRC error"},
        {"PNG cut short", "a.png", FromFile("png/basn6a16.png", 1000),
         "PNG: the file ends early (Read Error)"},
        {"not a PNG", "a.png", Bmp24(1, 1), "PNG: not a PNG file (no PNG signature)"},
        {"JPEG cut short", "a.jpg", FromFile("jpeg/truncated_jpeg.jpg"),
         "JPEG: Premature end of JPEG file"},
        {"not a JPEG", "a.jpg", Bmp24(1, 1), "JPEG: Not a JPEG file: starts with 0x42 0x4d"},
        {"no reader for the name", "a.gif", Bmp24(1, 1),
         "...is not a bmp, jpg, png or tga file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Texture t;
        EXPECT_FALSE(t.LoadImage(WriteTempFile(c.fileName, c.bytes)));
        // Must follow the load directly, since another image read or write would replace or clear
        // the cause.
        ExpectCause(c.cause);
    }
}

TEST(ImageCauses, AMissingFileIsNamed) {
    const std::string path = TempPath("absent.png");
    EXPECT_FALSE(Texture().LoadImage(path));
    EXPECT_EQ(LastError(), "cannot open " + path);
}

TEST(ImageCauses, ASuccessfulReadClearsTheCause) {
    KX_NEEDS_TESTDATA();
    Texture t;
    EXPECT_FALSE(t.LoadImage(TempPath("absent.bmp")));
    // Proves there is a cause to clear; otherwise the check after the good read could pass on a
    // string that was empty all along.
    ASSERT_STRNE(LastError(), "");
    ASSERT_TRUE(t.LoadImage(WriteTempFile("good.bmp", Bmp24(2, 2))));
    // Compares characters: EXPECT_EQ of a C string with a literal would compare addresses.
    EXPECT_STREQ(LastError(), "");
    EXPECT_FALSE(t.LoadImage(TempPath("absent.tga")));
    ASSERT_TRUE(t.LoadImage(TestDataPath("png/basn2c08.png")));
    EXPECT_STREQ(LastError(), "");
}

TEST(ImageCauses, WritersSayWhyNothingWasWritten) {
    Texture empty;
    EXPECT_FALSE(empty.SaveImage(TempPath("empty.bmp")));
    EXPECT_EQ(LastError(), "no image to write to " + TempPath("empty.bmp"));

    Texture t;
    // Must succeed, or the saves below would fail for want of an image and not for their paths.
    ASSERT_TRUE(t.LoadImage(WriteTempFile("source.bmp", Bmp24(2, 2))));
    for (const char* name : {"x.bmp", "x.tga", "x.png", "x.jpg"}) {
        SCOPED_TRACE(name);
        // The folder is not created here, so opening fails for each of the four formats and all
        // must report it in the same words.
        const std::string path = TempPath("no-such-folder/") + name;
        EXPECT_FALSE(t.SaveImage(path));
        EXPECT_EQ(LastError(), "cannot open " + path + " for writing");
    }
    EXPECT_FALSE(t.SaveImage(TempPath("x.gif")));
    EXPECT_EQ(LastError(), TempPath("x.gif") + " is not a bmp, jpg, png or tga file name");
    ASSERT_TRUE(t.SaveImage(TempPath("fine.png")));
    EXPECT_STREQ(LastError(), "");
}

}  // namespace
