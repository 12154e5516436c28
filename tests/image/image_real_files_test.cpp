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

#include "image/texture.h"
#include "image_files.h"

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
            names.push_back(entry.path().filename());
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

TEST(ImageRealFiles, BmpSuiteGoodFilesMatchTheOracleOrAreRefused) {
    // Depths and compressions the reader does not handle (1 bit, RLE, the OS/2 core header).
    const std::set<std::string> unsupported = {"pal1.bmp",    "pal1bg.bmp",  "pal1wb.bmp",
                                               "pal4rle.bmp", "pal8rle.bmp", "pal8os2.bmp"};
    // stb_image refuses these two; each shows the same picture as a plainer sibling.
    const std::map<std::string, std::string> sibling = {{"rgb16-565pal.bmp", "rgb16-565.bmp"},
                                                        {"rgb24pal.bmp", "rgb24.bmp"}};
    for (const auto& name : FilesIn("bmp/good", ".bmp")) {
        const std::string path = TestDataPath("bmp/good/" + name);
        Texture t;
        if (unsupported.count(name)) {
            ExpectFailsCleanly(t, path);
            continue;
        }
        const std::string oracleName = sibling.count(name) ? sibling.at(name) : name;
        Oracle o;
        ASSERT_TRUE(Decode(TestDataPath("bmp/good/" + oracleName), true, false, o)) << name;
        ExpectMatches(path, o, 0, false);
    }
}

TEST(ImageRealFiles, BmpSuiteBadFilesFailCleanly) {
    for (const auto& name : FilesIn("bmp/bad", ".bmp")) {
        Texture t;
        const std::string path = TestDataPath("bmp/bad/" + name);
        if (name == "pal8badindex.bmp") {
            // Indices beyond the stated palette are black by the format rules, not an error.
            EXPECT_TRUE(t.LoadImage(path));
            continue;
        }
        ExpectFailsCleanly(t, path);
    }
}

TEST(ImageRealFiles, BmpSuiteQuestionableFilesAgreeWhereBothDecode) {
    int compared = 0;
    for (const auto& name : FilesIn("bmp/questionable", ".bmp")) {
        const std::string path = TestDataPath("bmp/questionable/" + name);
        Texture t;
        const bool ours = t.LoadImage(path);
        EXPECT_EQ(ours, t.pixels != nullptr) << name;
        Oracle o;
        if (!ours || !Decode(path, true, false, o))
            continue;
        ExpectMatches(path, o, 0, false);
        ++compared;
    }
    EXPECT_GT(compared, 10);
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

TEST(ImageRealFiles, TgaTrueColourFilesMatchTheOracleAndOthersAreRefused) {
    const std::set<std::string> supported = {"utc24.tga", "utc32.tga", "200x32_rgb_bl_raw.tga",
                                             "200x32_rgba_tl_raw.tga"};
    for (const auto& name : FilesIn("tga", ".tga")) {
        const std::string path = TestDataPath("tga/" + name);
        Texture t;
        if (!supported.count(name)) {
            ExpectFailsCleanly(t, path);
            continue;
        }
        Oracle o;
        ASSERT_TRUE(Decode(path, true, false, o)) << name;
        const bool alpha = name.find("32") != std::string::npos && name != "200x32_rgb_bl_raw.tga";
        ExpectMatches(path, o, 0, alpha);
    }
}

TEST(ImageRealFiles, JpegFilesMatchTheOracleWithinRounding) {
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
    for (const char* name : {"monkey12.jpg", "truncated_jpeg.jpg"}) {
        Texture t;
        ExpectFailsCleanly(t, TestDataPath(std::string("jpeg/") + name));
    }
}

}  // namespace
