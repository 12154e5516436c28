// Writers, SaveImage and the PNG/JPEG specifics of the readers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "facade/kx_api.h"
#include "support/testdata.h"
#include "file_size_limit.h"
#include "foundation/last_error.h"
#include "image/decoded_image.h"
#include "image/texture.h"
#include "image_files.h"

namespace {

using kx::graphics::Texture;
using kx::test::FileSizeLimit;
using kx::test::HeldPixels;
using kx::test::ReadFileBytes;
using kx::test::TempPath;
using Pixels = std::vector<uint8_t>;

// A 16 x 48 picture, bottom row first, R, G, B, A: bands of 16 rows, red, green and blue from
// the bottom, each as tall as a JPEG block row so the lossy round trip keeps the bands apart.
constexpr int kW = 16, kH = 48;
void Picture(Texture& t) {
    t.width = kW;
    t.height = kH;
    t.redFirst = true;
    t.pixels.reset(new uint8_t[kW * kH * 4]);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &t.pixels[(y * kW + x) * 4];
            p[0] = p[1] = p[2] = 10;
            p[y / 16] = 200;
            p[3] = uint8_t(255 - x);
        }
    }
}

Pixels ReversedRows(const Pixels& p, int w, int h) {
    Pixels out;
    for (int y = h - 1; y >= 0; --y)
        out.insert(out.end(), p.begin() + y * w * 4, p.begin() + (y + 1) * w * 4);
    return out;
}

TEST(TextureWriters, EveryFormatRoundTripsUprightAndKeepsTheCallersByteOrder) {
    struct Case {
        const char* name;
        bool bottomFirst;  // row order the reader delivers for this format
        bool keepsAlpha;
        int tolerance;
    } cases[] = {{"pic.bmp", true, false, 0},
                 {"pic.tga", true, true, 0},
                 {"pic.png", false, true, 0},
                 {"pic.jpg", false, false, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture source;
        Picture(source);
        const Pixels before = HeldPixels(source);
        ASSERT_TRUE(source.SaveImage(TempPath(c.name)));
        EXPECT_TRUE(source.redFirst);
        EXPECT_EQ(HeldPixels(source), before);

        Texture back;
        ASSERT_TRUE(back.LoadImage(TempPath(c.name)));
        ASSERT_EQ(back.width, kW);
        ASSERT_EQ(back.height, kH);
        back.SetOrder(true);
        const Pixels expected = c.bottomFirst ? before : ReversedRows(before, kW, kH);
        const Pixels got = HeldPixels(back);
        for (size_t i = 0; i < got.size(); ++i) {
            // BMP and JPEG carry no alpha: it comes back as 255.
            const bool alphaKept = c.keepsAlpha || i % 4 != 3;
            // Lossy chroma is smoothed across band edges; compare the middle of each band.
            const size_t row = i / (kW * 4) % 16;
            if (c.tolerance && (row < 4 || row > 11))
                continue;
            ASSERT_NEAR(got[i], alphaKept ? expected[i] : 255, c.tolerance) << "byte " << i;
        }
    }
}

TEST(TextureWriters, BmpOfTwoByTwoIsSeventyBytes) {
    Texture t;
    t.width = t.height = 2;
    t.redFirst = true;
    t.pixels.reset(new uint8_t[16]);
    for (int i = 0; i < 16; ++i) t.pixels[i] = uint8_t(i * 10);
    ASSERT_TRUE(t.SaveImage(TempPath("two.BMP")));
    const Pixels file = ReadFileBytes(TempPath("two.BMP"));
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(file[2], 70);
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[28], 32);  // bits per pixel
    EXPECT_EQ(Pixels(file.begin() + 54, file.begin() + 58), (Pixels{20, 10, 0, 30}));

    Texture back;
    ASSERT_TRUE(back.ReadBmp(TempPath("two.BMP")));
    EXPECT_FALSE(back.redFirst);
    EXPECT_EQ(Pixels(back.pixels.get(), back.pixels.get() + 4), (Pixels{20, 10, 0, 255}));
}

TEST(TextureWriters, FailuresWriteNothing) {
    Texture empty;
    EXPECT_FALSE(empty.SaveImage(TempPath("empty.png")));
    EXPECT_FALSE(std::filesystem::exists(TempPath("empty.png")));
    Texture t;
    Picture(t);
    const Pixels before = HeldPixels(t);
    const int descriptors = kx::test::OpenDescriptors();
    EXPECT_FALSE(t.SaveImage(TempPath("four.jpeg")));
    EXPECT_FALSE(std::filesystem::exists(TempPath("four.jpeg")));
    EXPECT_FALSE(t.SaveImage("ab"));
    for (const char* name : {"/no/such/folder/x.bmp", "/no/such/folder/x.tga",
                             "/no/such/folder/x.png", "/no/such/folder/x.jpg"}) {
        EXPECT_FALSE(t.SaveImage(name)) << name;
    }
    // A disk that fills up mid-write: every writer reports it, removes what it began and gives
    // the pixels back in the caller's byte order.
    const FileSizeLimit full(100);
    for (const char* name : {"full.bmp", "full.tga", "full.png", "full.jpg"}) {
        EXPECT_FALSE(t.SaveImage(TempPath(name))) << name;
        EXPECT_FALSE(std::filesystem::exists(TempPath(name))) << name;
        EXPECT_TRUE(t.redFirst) << name;
        EXPECT_EQ(HeldPixels(t), before) << name;
    }
    EXPECT_EQ(kx::test::OpenDescriptors(), descriptors);
}

TEST(TextureWriters, JpegQualityChangesTheFile) {
    Texture t;
    t.width = t.height = 64;
    t.pixels.reset(new uint8_t[64 * 64 * 4]);
    for (int i = 0; i < 64 * 64 * 4; ++i) t.pixels[i] = uint8_t(i * 37 % 251);
    EXPECT_EQ(t.jpegQuality, 75);
    ASSERT_TRUE(t.WriteJpeg(TempPath("q75.jpg")));
    t.jpegQuality = 10;
    ASSERT_TRUE(t.WriteJpeg(TempPath("q10.jpg")));
    EXPECT_LT(ReadFileBytes(TempPath("q10.jpg")).size(), ReadFileBytes(TempPath("q75.jpg")).size());
}

// A PNG holding only the chunks given, with correct CRCs.
Pixels Png(uint32_t w, uint32_t h, int bitDepth, int colourType, const Pixels& idat = {}) {
    Pixels out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&out](const char* type, const Pixels& data) {
        kx::test::ByteWriter b;
        const uint32_t n = uint32_t(data.size());
        b.U8(n >> 24).U8(n >> 16).U8(n >> 8).U8(n);
        Pixels body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        b.Raw(body).U8(crc >> 24).U8(crc >> 16).U8(crc >> 8).U8(crc);
        out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    };
    chunk("IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                   uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                   uint8_t(bitDepth), uint8_t(colourType), 0, 0, 0});
    if (!idat.empty())
        chunk("IDAT", idat);
    chunk("IEND", {});
    return out;
}

Pixels Deflate(const Pixels& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Pixels out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

TEST(TexturePng, SixteenBitGreyIsCutToEightBitGreyRgb) {
    // One row of two 16-bit grey samples 0x1234 and 0xFF00 (filter byte 0 first).
    Texture t;
    const Pixels file = Png(2, 1, 16, 0, Deflate({0, 0x12, 0x34, 0xFF, 0x00}));
    ASSERT_TRUE(t.ReadPng(kx::test::WriteTempFile("grey16.png", file)));
    EXPECT_TRUE(t.redFirst);
    EXPECT_EQ(HeldPixels(t), (Pixels{0x12, 0x12, 0x12, 255, 0xFF, 0xFF, 0xFF, 255}));
}

TEST(TexturePng, OversizedOrDamagedFilesFailCleanly) {
    const Pixels good = Png(2, 1, 16, 0, Deflate({0, 0x12, 0x34, 0xFF, 0x00}));
    Pixels badCrc = good;
    badCrc[8 + 8 + 3] ^= 1;  // inside the IHDR data
    const struct {
        const char* name;
        Pixels bytes;
    } cases[] = {
        {"a side above 32768", Png(32769, 1, 8, 2, Deflate({0}))},
        {"more than 1 GiB of pixels", Png(20000, 20000, 8, 2, Deflate({0}))},
        {"far more rows than the file could hold", Png(4000, 4000, 8, 6, Deflate({0}))},
        {"no image data", Png(2, 1, 8, 2)},
        {"image data cut short", Png(16, 16, 8, 2, Deflate(Pixels(16, 0)))},
        {"damaged header checksum", badCrc},
        {"file cut inside the image data", kx::test::Truncated(good, good.size() - 16)},
        {"signature only", kx::test::Truncated(good, 8)},
    };
    const int descriptors = kx::test::OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        EXPECT_FALSE(t.ReadPng(kx::test::WriteTempFile("bad.png", c.bytes)));
        EXPECT_EQ(t.pixels, nullptr);
    }
    EXPECT_EQ(kx::test::OpenDescriptors(), descriptors);
}

// Rows of zeros of an 8-bit grey w x h PNG, deflated a row at a time: a 16384 x 16384 image
// takes a few hundred KB and no buffer of its size.
Pixels DeflatedBlankRows(uint32_t w, uint32_t h) {
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    Pixels row(size_t(w) + 1, 0), out, chunk(1 << 16);
    for (uint32_t y = 0; y < h; ++y) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = chunk.data();
            z.avail_out = uInt(chunk.size());
            deflate(&z, flush);
            out.insert(out.end(), chunk.data(), z.next_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    return out;
}

// Sets the pixel budget for one test and puts the default back after it.
struct PixelBudget {
    explicit PixelBudget(int64_t pixels) { EXPECT_TRUE(kx::graphics::image::SetPixelBudget(pixels)); }
    ~PixelBudget() { kx::graphics::image::SetPixelBudget(kx::graphics::image::kDefaultPixelBudget); }
};

// A valid 294 KB PNG of 16384 x 16384 grey would decode into 1 GiB: the default budget refuses
// it from its header, whole or cut, and names itself and how to raise it.
TEST(TextureBudget, TheDefaultRefusesASixteenThousandSquareBomb) {
    ASSERT_EQ(kx::graphics::image::GetPixelBudget(), 134217728);
    const Pixels bomb = Png(16384, 16384, 8, 0, DeflatedBlankRows(16384, 16384));
    EXPECT_LT(bomb.size(), 1u << 20);
    for (const Pixels& file : {bomb, kx::test::Truncated(bomb, bomb.size() / 2)}) {
        Texture t;
        EXPECT_FALSE(t.ReadPng(kx::test::WriteTempFile("bomb.png", file)));
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_STREQ(kx::io::LastError(),
                     "PNG: image size 16384x16384 is 268435456 pixels, above the pixel budget of "
                     "134217728 (raise it with SetPixelBudget; kx_image_set_pixel_budget in C, "
                     "ImageLimits_cs in C#)");
    }
    // What the default still reads: 16384 x 8192, exactly the budget.
    Texture t;
    ASSERT_TRUE(t.ReadPng(kx::test::WriteTempFile("half.png", Png(16384, 8192, 8, 0,
                                                                  DeflatedBlankRows(16384, 8192)))))
        << kx::io::LastError();
    EXPECT_EQ(int64_t(t.width) * t.height, 134217728);
}

// Every reader keeps to the budget, to the pixel: a 16 x 16 file of each format reads with a
// budget of 256 and is refused with 255. Run-length BMPs and TGAs of a few bytes that ask for
// huge images are refused before anything is decoded.
TEST(TextureBudget, EveryReaderKeepsToTheBudget) {
    Texture picture;
    picture.width = picture.height = 16;
    picture.pixels.reset(new uint8_t[16 * 16 * 4]());
    for (const char* name : {"b.bmp", "b.tga", "b.png", "b.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(picture.SaveImage(TempPath(name))) << kx::io::LastError();
        {
            const PixelBudget budget(256);
            Texture t;
            EXPECT_TRUE(t.LoadImage(TempPath(name))) << kx::io::LastError();
        }
        const PixelBudget budget(255);
        Texture t;
        EXPECT_FALSE(t.LoadImage(TempPath(name)));
        EXPECT_NE(std::strstr(kx::io::LastError(), "above the pixel budget of 255"), nullptr)
            << kx::io::LastError();
    }
    kx::test::BmpFields rle;
    rle.width = rle.height = 16384;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.palette.assign(256, {0, 0, 0, 0});
    rle.pixelData = {0, 1};  // end of the bitmap at once
    kx::test::TgaFields tga;
    tga.imageType = 10;
    tga.width = tga.height = 16384;
    tga.pixelData = {0xFF, 0, 0, 0};  // one run of 128 pixels
    for (const auto& [name, bytes] : {std::pair{"rle.bmp", kx::test::BmpFile(rle)},
                                      std::pair{"rle.tga", kx::test::TgaFile(tga)}}) {
        SCOPED_TRACE(name);
        Texture t;
        EXPECT_FALSE(t.LoadImage(kx::test::WriteTempFile(name, bytes)));
        EXPECT_NE(std::strstr(kx::io::LastError(), "above the pixel budget of 134217728"), nullptr)
            << kx::io::LastError();
    }
}

TEST(TextureBudget, ABudgetBelowOnePixelIsRefusedInEveryInterface) {
    EXPECT_FALSE(kx::graphics::image::SetPixelBudget(0));
    EXPECT_STREQ(kx::io::LastError(), "a pixel budget of 0 pixels: it must be at least 1");
    EXPECT_EQ(kx_image_set_pixel_budget(-5), 0);
    EXPECT_STREQ(kx_last_error(), "a pixel budget of -5 pixels: it must be at least 1");
    EXPECT_EQ(kx_image_get_pixel_budget(), kx::graphics::image::kDefaultPixelBudget);
    EXPECT_EQ(kx_image_set_pixel_budget(1000), 1);
    EXPECT_EQ(kx::graphics::image::GetPixelBudget(), 1000);
    EXPECT_EQ(kx_image_set_pixel_budget(kx::graphics::image::kDefaultPixelBudget), 1);
}

TEST(TextureJpeg, GreyIsDeliveredAsGreyRgbTopRowFirst) {
    KX_NEEDS_TESTDATA();
    Texture t;
    ASSERT_TRUE(t.ReadJpeg(kx::test::TestDataPath("jpeg/testimggray.jpg")));
    EXPECT_TRUE(t.redFirst);
    for (int64_t i = 0; i < int64_t(t.width) * t.height; ++i) {
        ASSERT_EQ(t.pixels[i * 4], t.pixels[i * 4 + 1]);
        ASSERT_EQ(t.pixels[i * 4], t.pixels[i * 4 + 2]);
        ASSERT_EQ(t.pixels[i * 4 + 3], 255);
    }
}

TEST(TextureJpeg, DamagedFilesFailCleanly) {
    KX_NEEDS_TESTDATA();
    const Pixels good = ReadFileBytes(kx::test::TestDataPath("jpeg/hopper.jpg"));
    Pixels huge = good;
    // Make the frame header promise 60000 x 60000 pixels.
    for (size_t i = 0; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    }
    Pixels big = huge;  // 8000 x 8000: within the limits, far more than the file can hold
    for (size_t i = 0; i + 9 < big.size(); ++i) {
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            big[i + 5] = big[i + 7] = 0x1F;
            big[i + 6] = big[i + 8] = 0x40;
            break;
        }
    }
    const struct {
        const char* name;
        Pixels bytes;
    } cases[] = {
        {"cut in the middle of the scan", kx::test::Truncated(good, good.size() / 2)},
        {"cut in the header", kx::test::Truncated(good, 100)},
        {"sides above 32768", huge},
        {"far more pixels than the file holds", big},
        {"not a JPEG", Pixels(64, 0x42)},
    };
    const int descriptors = kx::test::OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t;
        EXPECT_FALSE(t.ReadJpeg(kx::test::WriteTempFile("bad.jpg", c.bytes)));
        EXPECT_EQ(t.pixels, nullptr);
    }
    EXPECT_EQ(kx::test::OpenDescriptors(), descriptors);
}

}  // namespace
