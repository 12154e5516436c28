// Real files written by other programs, decoded by the engine and by stb_image as an independent
// oracle. The oracle's output is brought to the engine's conventions first: BMP and TGA rows
// bottom row first in B, G, R order, PNG and JPEG rows top row first in R, G, B order.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "image/texture.h"
#include "image_files.h"
#include "support/testdata.h"

namespace {

using kx::graphics::Texture;
using kx::test::TestDataPath;

// Pixels in the engine's layout for one file.
struct Oracle {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes per pixel
};

// Decodes with stb_image and lays the result out as the engine does for that format.
bool Decode(const std::string& path, bool bottomFirst, bool redFirst, Oracle& out) {
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
    if (!data)
        return false;
    out.pixels.assign(data, data + size_t(out.width) * out.height * 4);
    stbi_image_free(data);
    const size_t row = size_t(out.width) * 4;
    if (bottomFirst) {
        for (int top = 0, bottom = out.height - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(out.pixels.begin() + top * row, out.pixels.begin() + (top + 1) * row,
                             out.pixels.begin() + bottom * row);
        }
    }
    if (!redFirst) {
        for (size_t i = 0; i < out.pixels.size(); i += 4)
            std::swap(out.pixels[i], out.pixels[i + 2]);
    }
    return true;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath(folder))) {
        if (entry.path().extension() == extension)
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Largest difference of the colour channels (and alpha when withAlpha) between two images.
int MaxDifference(const Texture& t, const Oracle& o, bool withAlpha) {
    int worst = 0;
    for (size_t i = 0; i < o.pixels.size(); ++i) {
        if (i % 4 == 3 && !withAlpha)
            continue;
        worst = std::max(worst, std::abs(int(t.pixels[i]) - int(o.pixels[i])));
    }
    return worst;
}

void ExpectFailsCleanly(Texture& t, const std::string& path) {
    EXPECT_FALSE(t.LoadImage(path)) << path;
    EXPECT_EQ(t.pixels, nullptr) << path;
}

void ExpectMatches(const std::string& path, const Oracle& o, int tolerance, bool withAlpha) {
    Texture t;
    ASSERT_TRUE(t.LoadImage(path)) << path;
    ASSERT_EQ(t.width, o.width) << path;
    ASSERT_EQ(t.height, o.height) << path;
    EXPECT_LE(MaxDifference(t, o, withAlpha), tolerance) << path;
    if (!withAlpha) {
        for (int64_t i = 0; i < int64_t(t.width) * t.height; ++i) {
            ASSERT_EQ(t.pixels[i * 4 + 3], 255) << path;
        }
    }
}

TEST(ImageRealFiles, BmpSuiteGoodFilesMatchTheOracle) {
    KX_NEEDS_TESTDATA();
    // stb_image refuses these: two for their palette beside bit fields or true colour, two for
    // their run-length codes. Each shows the same picture as a plainer sibling it does read.
    const std::map<std::string, std::string> sibling = {{"rgb16-565pal.bmp", "rgb16-565.bmp"},
                                                        {"rgb24pal.bmp", "rgb24.bmp"},
                                                        {"pal4rle.bmp", "pal4.bmp"},
                                                        {"pal8rle.bmp", "pal8.bmp"}};
    for (const auto& name : FilesIn("bmp/good", ".bmp")) {
        const std::string path = TestDataPath("bmp/good/" + name);
        const std::string oracleName = sibling.count(name) ? sibling.at(name) : name;
        Oracle o;
        ASSERT_TRUE(Decode(TestDataPath("bmp/good/" + oracleName), true, false, o)) << name;
        ExpectMatches(path, o, 0, false);
    }
}

// Decodes a PNG of the expected picture (top row first) into the engine's BMP and TGA layout.
Oracle Reference(const std::string& relative) {
    Oracle o;
    EXPECT_TRUE(Decode(TestDataPath(relative), true, false, o)) << relative;
    return o;
}

TEST(ImageRealFiles, BmpSuiteRunLengthFilesShowTheSuitesPictures) {
    KX_NEEDS_TESTDATA();
    // Pixels the codes skip take palette colour 0, one of the renderings the suite allows.
    const std::pair<const char*, const char*> files[] = {
        {"good/pal4rle.bmp", "pal4.png"},
        {"good/pal8rle.bmp", "pal8.png"},
        {"questionable/pal4rletrns.bmp", "pal4rletrns-0.png"},
        {"questionable/pal8rletrns.bmp", "pal8rletrns-0.png"},
        {"questionable/pal4rlecut.bmp", "pal4rlecut-0.png"},
        {"questionable/pal8rlecut.bmp", "pal8rlecut-0.png"}};
    for (const auto& [file, picture] : files) {
        SCOPED_TRACE(file);
        ExpectMatches(TestDataPath(std::string("bmp/") + file),
                      Reference(std::string("bmp/reference-html/") + picture), 0, false);
    }
}

TEST(ImageRealFiles, BmpSuiteBadFilesFailWithTheirCauseOrDecodeWhenMerelyUnusual) {
    KX_NEEDS_TESTDATA();
    // Each damaged file fails for its own reason.
    const std::map<std::string, std::string> causes = {
        {"badbitcount.bmp", "BMP: 30000-bit images are not supported"},
        {"badbitssize.bmp", "BMP: 2129587950 bytes of pixels at offset 62 need more than"},
        {"badpalettesize.bmp", "BMP: a palette of 305402420 colours is more than 256"},
        {"badrle.bmp", "crosses the end of row 0"},
        {"badrle4.bmp", "crosses the end of row 0"},
        {"badrle4bis.bmp", "leaves the 127x64 image"},
        {"badrle4ter.bmp", "leaves the 127x64 image"},
        {"badrlebis.bmp", "leaves the 127x64 image"},
        {"badrleter.bmp", "leaves the 127x64 image"},
        {"badwidth.bmp", "BMP: image size -127x64 is outside the limits"},
        {"reallybig.bmp", "BMP: image size 3000000x2000000 is outside the limits"},
        {"rletopdown.bmp", "BMP: run-length images cannot be stored top-down"},
        {"shortfile.bmp", "BMP: 1024 bytes of pixels at offset 62 need more than"}};
    // The others break only rules the pixels do not depend on: an unknown header size, planes
    // other than 1, odd densities, a wrong file size, indices past the stated palette (black by
    // the format rules), a zero blue mask (no blue stored, read as 0). stb_image refuses the
    // first two, which show the picture of pal1.bmp, and the last, which shows the suite's.
    const std::map<std::string, std::string> unusual = {
        {"badheadersize.bmp", "good/pal1.bmp"},
        {"badplanes.bmp", "good/pal1.bmp"},
        {"baddens1.bmp", "bad/baddens1.bmp"},
        {"baddens2.bmp", "bad/baddens2.bmp"},
        {"badfilesize.bmp", "bad/badfilesize.bmp"},
        {"rgb16-880.bmp", "reference-html/rgb16-880.png"}};
    for (const auto& name : FilesIn("bmp/bad", ".bmp")) {
        SCOPED_TRACE(name);
        Texture t;
        const std::string path = TestDataPath("bmp/bad/" + name);
        if (name == "pal8badindex.bmp") {
            EXPECT_TRUE(t.LoadImage(path));
            continue;
        }
        if (unusual.count(name)) {
            Oracle o;
            ASSERT_TRUE(Decode(TestDataPath("bmp/" + unusual.at(name)), true, false, o));
            ExpectMatches(path, o, 0, false);
            continue;
        }
        ExpectFailsCleanly(t, path);
        ASSERT_TRUE(causes.count(name)) << kx::io::LastError();
        EXPECT_NE(std::string(kx::io::LastError()).find(causes.at(name)), std::string::npos)
            << kx::io::LastError();
    }
}

// Masks 0xFF00, 0xFF, 0: eight bits of red and of green, no blue, which reads as 0.
TEST(ImageRealFiles, BmpSuiteZeroBlueMaskReadsBlueAsZero) {
    KX_NEEDS_TESTDATA();
    const std::string path = TestDataPath("bmp/bad/rgb16-880.bmp");
    Texture t;
    ASSERT_TRUE(t.LoadImage(path)) << kx::io::LastError();
    EXPECT_EQ(t.redMask, 0xFF00u);
    EXPECT_EQ(t.greenMask, 0xFFu);
    EXPECT_EQ(t.blueMask, 0u);
    // The second pixel of the bottom row is stored as 0x0008.
    const std::vector<uint8_t> bytes = kx::test::ReadFileBytes(path);
    const size_t data = bytes[10] | size_t(bytes[11]) << 8;
    ASSERT_EQ(bytes[data + 2] | bytes[data + 3] << 8, 0x0008);
    EXPECT_EQ((std::vector<uint8_t>(&t.pixels[4], &t.pixels[8])),
              (std::vector<uint8_t>{0, 0x08, 0, 255}));
    for (int64_t i = 0; i < int64_t(t.width) * t.height; ++i) ASSERT_EQ(t.pixels[i * 4], 0) << i;
}

// Only an image with a palette writes palette entries, only those it reads (an 8-bit image all
// 256), and only a 16-bit image writes the masks; everything else a Texture held stays.
TEST(ImageRealFiles, BmpSuiteReadsWriteOnlyTheTablesTheirImageStates) {
    KX_NEEDS_TESTDATA();
    constexpr uint8_t kOld = 0xA5;
    constexpr uint32_t kOldMask = 0x12345678;
    struct Case {
        const char* file;
        int paletteEntries;           // read from the file: entries at 54 + 4 i
        int paletteWrites;            // entries from 0 the read writes
        std::vector<uint32_t> masks;  // empty: left alone
    };
    const Case cases[] = {
        {"rgb32.bmp", 0, 0, {}},
        {"rgb32bf.bmp", 0, 0, {}},
        {"rgb24.bmp", 0, 0, {}},
        {"rgb24pal.bmp", 0, 0, {}},
        {"rgb16-565pal.bmp", 0, 0, {0xF800, 0x07E0, 0x001F}},
        {"rgb16.bmp", 0, 0, {0x7C00, 0x03E0, 0x001F}},
        {"pal4.bmp", 12, 12, {}},
        {"pal8.bmp", 252, 256, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = TestDataPath(std::string("bmp/good/") + c.file);
        const std::vector<uint8_t> bytes = kx::test::ReadFileBytes(path);
        Texture t;
        std::memset(t.palette, kOld, sizeof t.palette);
        t.redMask = t.greenMask = t.blueMask = kOldMask;
        ASSERT_TRUE(t.LoadImage(path)) << kx::io::LastError();
        for (int i = 0; i < 256; ++i) {
            std::vector<uint8_t> expected(4, kOld);
            if (i < c.paletteEntries)
                expected.assign(&bytes[54 + 4 * size_t(i)], &bytes[58 + 4 * size_t(i)]);
            else if (i < c.paletteWrites)
                expected.assign(4, 0);
            ASSERT_EQ(std::vector<uint8_t>(t.palette[i], t.palette[i] + 4), expected) << i;
        }
        const std::vector<uint32_t> masks =
            c.masks.empty() ? std::vector<uint32_t>(3, kOldMask) : c.masks;
        EXPECT_EQ((std::vector<uint32_t>{t.redMask, t.greenMask, t.blueMask}), masks);
    }
    // A fresh Texture keeps the masks it starts with, 0 0 0, through a 32-bit read.
    Texture fresh;
    ASSERT_TRUE(fresh.LoadImage(TestDataPath("bmp/good/rgb32.bmp")));
    EXPECT_EQ((std::vector<uint32_t>{fresh.redMask, fresh.greenMask, fresh.blueMask}),
              (std::vector<uint32_t>{0, 0, 0}));
}

TEST(ImageRealFiles, BmpSuiteQuestionableFilesAgreeWhereBothDecode) {
    KX_NEEDS_TESTDATA();
    int compared = 0;
    for (const auto& name : FilesIn("bmp/questionable", ".bmp")) {
        const std::string path = TestDataPath("bmp/questionable/" + name);
        Texture t;
        const bool ours = t.LoadImage(path);
        EXPECT_EQ(ours, t.pixels != nullptr) << name;
        Oracle o;
        // stb_image takes four palette entries too few from this short OS/2 1.x palette (it
        // counts 24 header bytes, not 12); the OS/2 test below checks the file's picture.
        if (!ours || name == "pal8os2sp.bmp" || !Decode(path, true, false, o))
            continue;
        ExpectMatches(path, o, 0, false);
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

TEST(ImageRealFiles, BmpSuiteOs2FilesShowTheSuitesPicture) {
    KX_NEEDS_TESTDATA();
    // OS/2 1.x core headers (3-byte palette entries, one palette shorter than 256) and OS/2 2.x
    // headers of 16, 40 and 64 bytes; stb_image reads only some of them.
    const Oracle picture = Reference("bmp/reference-html/pal8.png");
    for (const char* file : {"good/pal8os2.bmp", "questionable/pal8os2-hs.bmp",
                             "questionable/pal8os2-sz.bmp", "questionable/pal8os2sp.bmp",
                             "questionable/pal8os2v2.bmp", "questionable/pal8os2v2-16.bmp",
                             "questionable/pal8os2v2-sz.bmp", "questionable/pal8os2v2-40sz.bmp"}) {
        SCOPED_TRACE(file);
        ExpectMatches(TestDataPath(std::string("bmp/") + file), picture, 0, false);
    }
    // In an OS/2 2.x header compressions 3 and 4 are Huffman 1D and 24-bit run-length, not bit
    // fields and embedded JPEG.
    const std::pair<const char*, const char*> refused[] = {
        {"pal1huffmsb.bmp", "BMP: compression 3 (OS/2 Huffman 1D) is not supported"},
        {"rgb24rle24.bmp", "BMP: compression 4 (OS/2 24-bit run-length) is not supported"}};
    for (const auto& [file, cause] : refused) {
        Texture t;
        ExpectFailsCleanly(t, TestDataPath(std::string("bmp/questionable/") + file));
        EXPECT_STREQ(kx::io::LastError(), cause);
    }
}

// libpng corrects gamma for a 2.2 display against the file's gAMA chunk; stb_image does not,
// so the oracle's samples go through the same power law (rounding may differ by one level).
double GammaExponent(const std::string& path) {
    const std::vector<uint8_t> bytes = kx::test::ReadFileBytes(path);
    for (size_t p = 8; p + 12 <= bytes.size();) {
        const uint32_t length =
            uint32_t(bytes[p]) << 24 | bytes[p + 1] << 16 | bytes[p + 2] << 8 | bytes[p + 3];
        if (std::memcmp(&bytes[p + 4], "gAMA", 4) == 0) {
            const uint32_t g = uint32_t(bytes[p + 8]) << 24 | bytes[p + 9] << 16 |
                               bytes[p + 10] << 8 | bytes[p + 11];
            return 1.0 / (g / 100000.0 * 2.2);
        }
        p += 12 + size_t(length);
    }
    return 1.0;
}

TEST(ImageRealFiles, PngSuiteMatchesTheOracleAndRefusesCorruptFiles) {
    KX_NEEDS_TESTDATA();
    for (const auto& name : FilesIn("png", ".png")) {
        const std::string path = TestDataPath("png/" + name);
        Texture t;
        if (name[0] == 'x') {
            ExpectFailsCleanly(t, path);
            continue;
        }
        Oracle o;
        ASSERT_TRUE(Decode(path, false, true, o)) << name;
        const double exponent = GammaExponent(path);
        const bool corrected = std::abs(exponent - 1.0) > 0.05;
        if (corrected) {
            int w = 0, h = 0, c = 0;
            stbi_us* wide = stbi_load_16(path.c_str(), &w, &h, &c, 4);
            ASSERT_NE(wide, nullptr) << name;
            for (size_t i = 0; i < o.pixels.size(); ++i) {
                if (i % 4 == 3)
                    continue;
                o.pixels[i] = uint8_t(std::lround(255.0 * std::pow(wide[i] / 65535.0, exponent)));
            }
            stbi_image_free(wide);
        }
        // 16-bit samples go through libpng's reduced-precision tables: up to two levels off.
        ExpectMatches(path, o, corrected ? 2 : 0, true);
    }
}

TEST(ImageRealFiles, TgaFilesMatchTheOracle) {
    KX_NEEDS_TESTDATA();
    // stb_image widens 5-bit channels by scaling, the reader by repeating bits (as for BMP):
    // the two differ by at most one level. utc16 is 16-bit true colour, ucm8 and ccm8 map their
    // indices to 16-bit colours.
    const std::set<std::string> fiveBit = {"utc16.tga", "ucm8.tga", "ccm8.tga"};
    const auto names = FilesIn("tga", ".tga");
    EXPECT_EQ(names.size(), 16u);
    for (const auto& name : names) {
        // stb_image ignores the index of the first colour map entry (39 here); the reference
        // test below checks this file against its expected picture.
        if (name == "cmap_offset.tga")
            continue;
        const std::string path = TestDataPath("tga/" + name);
        Oracle o;
        ASSERT_TRUE(Decode(path, true, false, o)) << name;
        ExpectMatches(path, o, fiveBit.count(name) ? 1 : 0, true);
    }
}

TEST(ImageRealFiles, TgaFilesShowTheirReferencePictures) {
    KX_NEEDS_TESTDATA();
    const std::pair<const char*, const char*> files[] = {
        {"utc24.tga", "utc24.tga.png"},
        {"utc32.tga", "utc32.tga.png"},
        {"ctc24.tga", "ctc24.tga.png"},
        {"ubw8.tga", "ubw8.tga.png"},
        {"cbw8.tga", "cbw8.tga.png"},
        {"cmap_offset.tga", "cmap_offset.tga.png"},
        {"top_left.tga", "top_left.tga.png"},
        {"bottom_left.tga", "bottom_left.tga.png"},
        {"200x32_rgb_bl_raw.tga", "200x32_rgb.png"},
        {"200x32_rgba_tl_raw.tga", "200x32_rgba.png"},
        {"200x32_rgba_bl_rle.tga", "200x32_rgba.png"},
        {"200x32_p_tl_raw.tga", "200x32_p.png"},
        {"200x32_l_tl_raw.tga", "200x32_l.png"}};
    for (const auto& [file, picture] : files) {
        SCOPED_TRACE(file);
        ExpectMatches(TestDataPath(std::string("tga/") + file),
                      Reference(std::string("tga/reference/") + picture), 0, true);
    }
}

TEST(ImageRealFiles, JpegFilesMatchTheOracleWithinRounding) {
    KX_NEEDS_TESTDATA();
    // Two decoders differ in their inverse DCT and chroma upsampling by a few levels.
    const char* names[] = {"testorig.jpg", "testimgp.jpg",       "testimggray.jpg",
                           "hopper.jpg",   "pil_sample_rgb.jpg", "pil_sample_cmyk.jpg"};
    for (const char* name : names) {
        const std::string path = TestDataPath(std::string("jpeg/") + name);
        Oracle o;
        ASSERT_TRUE(Decode(path, false, true, o)) << name;
        ExpectMatches(path, o, 12, false);
    }
}

// Reads a binary PPM (P6) or PGM (P5) into R, G, B, 255 pixels, top row first.
bool ReadNetpbm(const std::string& path, Oracle& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char kind = 0;
    int maxValue = 0;
    const bool header =
        std::fscanf(f, "P%c %d %d %d", &kind, &out.width, &out.height, &maxValue) == 4 &&
        std::fgetc(f) != EOF;
    const int channels = kind == '6' ? 3 : 1;
    out.pixels.clear();
    for (int i = 0; header && i < out.width * out.height; ++i) {
        uint8_t sample[3];
        for (int c = 0; c < channels; ++c) sample[c] = uint8_t(std::fgetc(f));
        for (int c = 0; c < 3; ++c) out.pixels.push_back(sample[channels == 3 ? c : 0]);
        out.pixels.push_back(255);
    }
    std::fclose(f);
    return header && maxValue == 255;
}

TEST(ImageRealFiles, JpegFilesMatchTheReferenceDecodesExactly) {
    KX_NEEDS_TESTDATA();
    // The references were made by djpeg with libjpeg's default settings, which the reader uses.
    const std::pair<const char*, const char*> files[] = {
        {"testorig.jpg", "testimg.ppm"},
        {"testimgp.jpg", "testimgp.djpeg.ppm"},
        {"testimggray.jpg", "testimggray.djpeg.pgm"},
        {"pil_sample_rgb.jpg", "pil_sample_rgb.djpeg.ppm"},
        {"hopper.jpg", "hopper.djpeg.ppm"}};
    for (const auto& [jpeg, reference] : files) {
        Oracle o;
        ASSERT_TRUE(ReadNetpbm(TestDataPath(std::string("jpeg/reference/") + reference), o));
        ExpectMatches(TestDataPath(std::string("jpeg/") + jpeg), o, 0, false);
    }
}

TEST(ImageRealFiles, ArithmeticCodedJpegShowsTheSamePicture) {
    KX_NEEDS_TESTDATA();
    Texture huffman, arithmetic;
    ASSERT_TRUE(huffman.LoadImage(TestDataPath("jpeg/testorig.jpg")));
    ASSERT_TRUE(arithmetic.LoadImage(TestDataPath("jpeg/testimgari.jpg")));
    ASSERT_EQ(arithmetic.width, huffman.width);
    ASSERT_EQ(arithmetic.height, huffman.height);
    const size_t n = size_t(huffman.width) * huffman.height * 4;
    double total = 0;
    for (size_t i = 0; i < n; ++i) total += std::abs(int(arithmetic.pixels[i]) - huffman.pixels[i]);
    EXPECT_LT(total / n, 2.0);
}

TEST(ImageRealFiles, UnsupportedAndDamagedJpegsFailCleanly) {
    KX_NEEDS_TESTDATA();
    for (const char* name : {"monkey12.jpg", "truncated_jpeg.jpg"}) {
        Texture t;
        ExpectFailsCleanly(t, TestDataPath(std::string("jpeg/") + name));
    }
}

}  // namespace
