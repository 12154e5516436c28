// The PNG reader's own rows against libpng's: the filters and the adler32 against plain forms of
// their definitions, and whole decodes both ways, of every real PNG and of a table of built ones
// (each filter, bit depth and colour type, palettes and tRNS, interlacing, and damaged files),
// which must give the same pixels, or the same failure and cause.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "image/png_rows.h"
#include "support/testdata.h"

namespace {

using kx::graphics::image::DecodedImage;
using kx::graphics::image::ImageSource;
using kx::graphics::image::PngRowReader;
namespace image = kx::graphics::image;
namespace io = kx::io;

// Here a is the byte one pixel to the left, b the one above and c the one above a, each from 0 to
// 255. They arrive as int so that sums and differences keep their full range: the average of 255
// and 255 is 255, where an 8-bit sum would wrap to 254 and give 127. The average rounds down, so 1
// and 2 give 1.
int Predict(int filter, int a, int b, int c) {
    switch (filter) {
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4: {
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // The order of the comparisons settles ties: a before b before c, as the PNG format
            // requires. With a = 4, b = 7, c = 5, p is 6 and the distances are 2, 1 and 1, so b
            // wins over c and the result is 7. Another order would still give a near neighbour,
            // but not the one a decoder picks.
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // Filter 0 predicts nothing, so Filter copies the row unchanged. Any other unlisted number
        // behaves the same way.
        default:
            return 0;
    }
}

// Filters row (n bytes, stride bytes a pixel) against prior, as an encoder does.
std::vector<uint8_t> Filter(int filter, int stride, const uint8_t* row, const uint8_t* prior,
                            size_t n) {
    // The neighbours are taken from the unfiltered row and prior, because those are the values a
    // decoder has already restored when it reaches byte i.
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        // The first pixel has no left neighbour, so a and c count as 0 for the first stride bytes.
        const int a = i >= size_t(stride) ? row[i - stride] : 0;
        const int c = i >= size_t(stride) ? prior[i - stride] : 0;
        // The difference wraps modulo 256: a byte of 3 with a prediction of 5 is stored as 254,
        // and adding 5 back modulo 256 gives 3 again.
        out[i] = uint8_t(row[i] - Predict(filter, a, prior[i], c));
    }
    return out;
}

// Rows that are smooth in places and noisy in others, so that every Paeth choice comes up.
std::vector<uint8_t> Samples(size_t n, uint32_t seed) {
    // The fixed seed makes the bytes the same on every run, so a failure can be repeated.
    // Different seeds give rows that differ in their noise.
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    // In every 64 bytes the first 32 climb by 3 with 0 to 3 of noise added and the other 32 are
    // random. The sum is cut to 8 bits: at i = 90 the ramp is 270, which becomes 14 before the
    // noise.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i % 64 < 32 ? i * 3 + random() % 4 : random());
    return out;
}

// Known rows are filtered with the plain Filter above, and UnfilterRow has to bring them back
// exactly. Strides 1 to 8 cover the byte sizes of whole PNG pixels (1, 2, 3, 4, 6 and 8) as well
// as 5 and 7.
TEST(PngRows, UnfilteringUndoesEachFilterForEveryStride) {
    for (int stride = 1; stride <= 8; ++stride) {
        // An odd number of pixels leaves a remainder for code that handles several at a time, and
        // even at stride 1 the 37 bytes reach from the smooth part of Samples into the noisy part.
        const size_t n = size_t(stride) * 37;
        const std::vector<uint8_t> prior = Samples(n, 1);
        const std::vector<uint8_t> row = Samples(n, 2 + stride);
        for (int filter = 0; filter <= 4; ++filter) {
            const std::vector<uint8_t> filtered =
                Filter(filter, stride, row.data(), prior.data(), n);
            std::vector<uint8_t> out(n);
            ASSERT_TRUE(
                image::UnfilterRow(filter, stride, filtered.data(), prior.data(), out.data(), n));
            EXPECT_EQ(out, row) << "filter " << filter << ", stride " << stride;
            // Input and output are the same buffer here, so each filtered byte has to be read
            // before its restored value replaces it.
            std::vector<uint8_t> inPlace = filtered;
            image::UnfilterRow(filter, stride, inPlace.data(), prior.data(), inPlace.data(), n);
            EXPECT_EQ(inPlace, row) << "in place: filter " << filter << ", stride " << stride;
        }
        // Two Paeth rows at once.
        const std::vector<uint8_t> below = Samples(n, 20 + stride);
        std::vector<uint8_t> first = Filter(4, stride, row.data(), prior.data(), n);
        // The second row is filtered against the restored first row, not against its filtered
        // bytes. UnfilterPaethRows therefore has to feed its own output for the first row into the
        // second while it works on both.
        std::vector<uint8_t> second = Filter(4, stride, below.data(), row.data(), n);
        // Each row is restored in place: the buffers of filtered bytes are also passed as the
        // outputs.
        image::UnfilterPaethRows(stride, first.data(), second.data(), prior.data(), first.data(),
                                 second.data(), n);
        EXPECT_EQ(first, row) << "first of two Paeth rows, stride " << stride;
        EXPECT_EQ(second, below) << "second of two Paeth rows, stride " << stride;
        std::vector<uint8_t> out(n);
        // PNG defines filters 0 to 4, so 5 is the smallest number that has to be refused.
        EXPECT_FALSE(image::UnfilterRow(5, stride, row.data(), prior.data(), out.data(), n));
    }
}

TEST(PngRows, Adler32MatchesZlib) {
    struct Case {
        size_t length;
        bool saturated;  // every byte 255: the sums grow fastest
    };
    // The lengths sit on both sides of likely block edges: 31, 32 and 33 around a block of 32
    // bytes, 5535 to 5537 around 173 such blocks, and 5552, the longest run zlib sums before it
    // reduces modulo 65521. The longer ones need several reductions, and length 0 has to return
    // the start value.
    const Case cases[] = {{0, false},    {1, false},    {31, false},    {32, true},
                          {33, false},   {5535, false}, {5536, true},   {5537, true},
                          {5552, false}, {11111, true}, {100003, false}};
    for (const Case& c : cases) {
        // One byte more than is summed, so that zlib never sees a null buffer.
        std::vector<uint8_t> bytes = Samples(c.length + 1, uint32_t(c.length));
        if (c.saturated)
            std::fill(bytes.begin(), bytes.end(), 0xff);
        // 1 is the checksum of no data, the usual start. In 0xfff0fff0 both 16-bit halves are
        // 65520, the largest remainder modulo 65521, which leaves the least room before a sum
        // overflows.
        for (const uint32_t start : {1u, 0xfff0fff0u}) {
            const auto expected = uint32_t(adler32(start, bytes.data(), uInt(c.length)));
            EXPECT_EQ(image::Adler32(start, bytes.data(), c.length), expected)
                << c.length << " bytes from " << start;
        }
    }
}

// What one decode produced, in a form that can be compared. After a failure the size stays 0 by 0
// and the pixels stay empty, so two failures differ at most in their cause.
struct Outcome {
    bool ok = false;
    std::string cause;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    // The decoder reports here which reader it ended up using, which need not be the one asked
    // for.
    PngRowReader used = PngRowReader::kLibpng;
};

Outcome Decode(const std::vector<uint8_t>& bytes, PngRowReader rows) {
    // The last error outlives a single decode. Without clearing it, a successful decode could show
    // the cause of an earlier failure and be reported as different.
    io::ClearLastError();
    ImageSource source(io::ByteView(bytes.data(), bytes.size()));
    DecodedImage out;
    Outcome o;
    o.ok = image::DecodePngFrom(source, out, rows, &o.used);
    // The cause is copied into a string at once, since the next Decode clears the error.
    o.cause = io::LastError();
    if (o.ok) {
        o.width = out.width;
        o.height = out.height;
        // Every pixel takes 4 bytes. The width is widened to size_t first so that the product is
        // not computed in 32 bits.
        o.pixels.assign(out.pixels.get(), out.pixels.get() + size_t(out.width) * out.height * 4);
    }
    return o;
}

// Decodes both ways; the outcomes must agree. Returns which read the rows the own way.
PngRowReader ExpectAlike(const std::vector<uint8_t>& bytes, const std::string& name) {
    // kOwn is a request: for some files the decoder falls back to libpng, and own.used tells which
    // reader finished the job.
    const Outcome own = Decode(bytes, PngRowReader::kOwn);
    const Outcome libpng = Decode(bytes, PngRowReader::kLibpng);
    EXPECT_EQ(own.ok, libpng.ok) << name;
    // The cause is compared on success too, where neither way may leave an error behind.
    EXPECT_EQ(own.cause, libpng.cause) << name;
    EXPECT_EQ(own.width, libpng.width) << name;
    EXPECT_EQ(own.height, libpng.height) << name;
    // With both ends given, mismatch stops at the end of the shorter buffer. Buffers of different
    // length then leave one iterator short of its end, which the next check reports as a
    // difference.
    const auto diff = std::mismatch(own.pixels.begin(), own.pixels.end(), libpng.pixels.begin(),
                                    libpng.pixels.end());
    EXPECT_TRUE(diff.first == own.pixels.end() && diff.second == libpng.pixels.end())
        << name << ": the pixels differ from byte " << diff.first - own.pixels.begin();
    return own.used;
}

// A file that cannot be opened or is read short fails the running test but does not stop it. The
// buffer is still returned, with zeros where nothing was read.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    EXPECT_TRUE(f && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) << path;
    if (f)
        std::fclose(f);
    return bytes;
}

TEST(PngRows, EveryRealPngDecodesAlikeBothWays) {
    KX_NEEDS_TESTDATA();
    // Agreement alone would also hold if every file fell back to libpng, so at least one has to be
    // read by the own rows.
    bool ownReadSome = false;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(kx::test::TestDataDir())) {
        // The |= calls ExpectAlike for every file. A short-circuiting || would stop comparing
        // files once the first had been read the own way.
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            ownReadSome |=
                ExpectAlike(ReadAll(entry.path()), entry.path().string()) == PngRowReader::kOwn;
    }
    EXPECT_TRUE(ownReadSome);
}

// --- Built files ----------------------------------------------------------------------------

struct PngFields {
    // The defaults make an 8-bit RGBA picture. A width of 13 leaves the last byte of a packed row
    // partly used: 13 bits take 2 bytes, 26 bits take 4 and 52 bits take 7. Nine rows run once
    // through the five filters and then through the first four again. Designated initializers have
    // to name the fields in the order they are declared.
    uint32_t width = 13;
    uint32_t height = 9;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGBA;
    std::vector<int> filters = {0, 1, 2, 3, 4};  // row y takes filters[y % size]
    int paletteSize = 0;                         // entries of a PLTE chunk
    std::vector<uint8_t> trns;                   // a tRNS chunk's data, when not empty
    double gamma = 0;                            // a gAMA chunk, when not 0
    int maxSampleValue = -1;                     // top of samples and indices; -1: all bits
    size_t idatSize = 1 << 20;                   // IDAT chunks of at most this many bytes
    std::vector<uint8_t> extraData;              // after the zlib stream, in the last IDAT
    std::string afterIdat;                       // the type of an empty chunk before IEND
};

// PNG stores its integers with the most significant byte first, whatever the machine's own order
// is.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data but not the length, which is why start is taken after the length has been written.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Palette images fall under the last case together with grey ones, as each pixel is a single
// index.
int ChannelsOf(int colourType) {
    return colourType == PNG_COLOR_TYPE_RGB    ? 3
           : colourType == PNG_COLOR_TYPE_GA   ? 2
           : colourType == PNG_COLOR_TYPE_RGBA ? 4
                                               : 1;
}

// The raw rows, packed: samples mostly on a gradient, so that the filters have something to
// predict, some random, all up to maxSampleValue.
std::vector<std::vector<uint8_t>> RawRows(const PngFields& f) {
    const int channels = ChannelsOf(f.colourType);
    // Rows are rounded up to whole bytes: 13 pixels of 2 bits are 26 bits, and (26 + 7) / 8 gives
    // 4 bytes.
    const size_t rowBytes = (size_t(f.width) * channels * f.bitDepth + 7) / 8;
    // The seed depends on the fields alone, so the same fields give the same picture each time.
    std::mt19937 random(f.width * 31 + f.bitDepth * 7 + f.colourType);
    // Without a limit the samples use every value of the bit depth. Palette pictures with fewer
    // entries than that need maxSampleValue, or some indices point past the palette.
    const uint32_t top =
        f.maxSampleValue >= 0 ? uint32_t(f.maxSampleValue) : (uint32_t(1) << f.bitDepth) - 1;
    // Multiplying by 257 repeats an 8-bit value in both bytes of a 16-bit sample, 5 becoming
    // 0x0505, so that the high byte follows the gradient as well.
    const uint32_t step = f.bitDepth == 16 ? 257 : 1;
    std::vector<std::vector<uint8_t>> rows(f.height, std::vector<uint8_t>(rowBytes, 0));
    for (size_t y = 0; y < rows.size(); ++y) {
        std::vector<uint8_t>& row = rows[y];
        for (size_t s = 0; s < size_t(f.width) * channels; ++s) {
            const uint32_t pick = random();
            // Three samples in four lie on the gradient and the rest are random. The remainder
            // keeps both within top: at 8 bits, s = 60 and y = 2 give 306, stored as 50.
            const uint32_t value = (pick % 4 ? uint32_t(s * 5 + y * 3) * step : pick) % (top + 1);
            if (f.bitDepth == 16) {
                row[s * 2] = uint8_t(value >> 8);
                row[s * 2 + 1] = uint8_t(value);
            } else if (f.bitDepth == 8) {
                row[s] = uint8_t(value);
            } else {
                const size_t bit = s * f.bitDepth;
                // Packed samples fill each byte from its high bits down. At 2 bits, sample 5
                // starts at bit 10, which is byte 1, and is shifted left by 8 - 2 - 2 = 4. The OR
                // relies on the rows having been created as zeros.
                row[bit / 8] |= uint8_t(value << (8 - f.bitDepth - bit % 8));
            }
        }
    }
    return rows;
}

// Puts a filter byte before each filtered row and compresses the whole. It needs at least one row
// and one filter, since it looks at rows[0] and takes y modulo the number of filters.
std::vector<uint8_t> ZlibStream(const PngFields& f) {
    const auto rows = RawRows(f);
    // Filters work on whole bytes, so pixels smaller than a byte use a distance of 1: 2-bit grey
    // gives 2 / 8 = 0, raised to 1.
    const int stride = std::max(1, ChannelsOf(f.colourType) * f.bitDepth / 8);
    std::vector<uint8_t> raw;
    // The row above the first one counts as all zeros.
    std::vector<uint8_t> prior(rows[0].size(), 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        const int filter = f.filters[y % f.filters.size()];
        raw.push_back(uint8_t(filter));
        const auto filtered = Filter(filter, stride, rows[y].data(), prior.data(), prior.size());
        raw.insert(raw.end(), filtered.begin(), filtered.end());
        prior = rows[y];
    }
    // size goes in as the room available and comes back as the length written, so the stream has
    // to be cut to it. Otherwise spare bytes would follow the zlib data in the IDAT chunks.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> stream(size);
    EXPECT_EQ(compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    stream.resize(size);
    return stream;
}

// The order of the chunks matters: gAMA has to come before PLTE, and tRNS after PLTE but before
// the first IDAT.
std::vector<uint8_t> PngFile(const PngFields& f) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    PutBe32(header, f.width);
    PutBe32(header, f.height);
    // The three zeros are the compression method, the filter method and the interlace method, the
    // last meaning no interlacing.
    header.insert(header.end(), {uint8_t(f.bitDepth), uint8_t(f.colourType), 0, 0, 0});
    PutChunk(out, "IHDR", header);
    if (f.gamma > 0) {
        std::vector<uint8_t> gamma;
        // gAMA holds the value times 100000 as an integer, rounded here by adding 0.5: 0.45455
        // becomes 45455.
        PutBe32(gamma, uint32_t(f.gamma * 100000 + 0.5));
        PutChunk(out, "gAMA", gamma);
    }
    if (f.paletteSize > 0) {
        std::vector<uint8_t> palette;
        for (int i = 0; i < f.paletteSize; ++i)
            palette.insert(palette.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7)});
        PutChunk(out, "PLTE", palette);
    }
    if (!f.trns.empty())
        PutChunk(out, "tRNS", f.trns);
    std::vector<uint8_t> stream = ZlibStream(f);
    stream.insert(stream.end(), f.extraData.begin(), f.extraData.end());
    // A chunk boundary may fall anywhere in the stream, even inside the zlib header or checksum. A
    // stream of 25 bytes with idatSize 10 gives chunks of 10, 10 and 5.
    for (size_t at = 0; at < stream.size(); at += f.idatSize) {
        const size_t n = std::min(f.idatSize, stream.size() - at);
        PutChunk(out, "IDAT", std::vector<uint8_t>(stream.begin() + at, stream.begin() + at + n));
    }
    if (!f.afterIdat.empty())
        PutChunk(out, f.afterIdat.c_str(), {});
    PutChunk(out, "IEND", {});
    return out;
}

// An Adam7-interlaced picture, written by libpng.
std::vector<uint8_t> InterlacedPng(int colourType, int bitDepth) {
    const PngFields f{.width = 21, .height = 11, .bitDepth = bitDepth, .colourType = colourType};
    auto rows = RawRows(f);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng passes the pointer &out back through png_get_io_ptr, and the callback appends each
    // piece to that vector.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, f.width, f.height, bitDepth, colourType, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes one pointer per row, and rows has to stay alive until the image is written.
    // png_write_image runs through the seven Adam7 passes itself, so complete rows are enough.
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The first byte is made unsigned before the shift, since a value of 0x80 or more would reach the
// sign bit of an int. at() throws on an offset past the end instead of reading there.
uint32_t Be32At(const std::vector<uint8_t>& file, size_t at) {
    return uint32_t(file.at(at)) << 24 | file.at(at + 1) << 16 | file.at(at + 2) << 8 |
           file.at(at + 3);
}

// Offset of the first byte of the chunk of type `type` (its length field).
size_t ChunkAt(const std::vector<uint8_t>& file, const char* type) {
    // The walk starts after the 8-byte signature and steps over length, type, data and CRC, 12
    // bytes plus the data. IHDR at 8 with its 13 bytes of data puts the next chunk at 33.
    for (size_t at = 8; at + 8 <= file.size();) {
        if (std::memcmp(file.data() + at + 4, type, 4) == 0)
            return at;
        at += 12 + Be32At(file, at);
    }
    ADD_FAILURE() << "no " << type;
    return 0;
}

// Changes the byte at data offset `offset` of the chunk at `chunk` and gives the chunk the CRC
// of its new data, so that only the damage inside shows.
void DamageInside(std::vector<uint8_t>& file, size_t chunk, size_t offset) {
    // The data starts 8 bytes into the chunk, after length and type. XOR with a nonzero value is
    // certain to change the byte.
    file.at(chunk + 8 + offset) ^= 0x5a;
    const uint32_t length = Be32At(file, chunk);
    const auto crc = uint32_t(crc32(0, file.data() + chunk + 4, uInt(length + 4)));
    for (int i = 0; i < 4; ++i) file.at(chunk + 8 + length + i) = uint8_t(crc >> (24 - 8 * i));
}

// The last IDAT chunk, right before IEND in these files.
size_t LastIdatAt(const std::vector<uint8_t>& file) {
    size_t at = ChunkAt(file, "IDAT");
    // Looks at the type of the chunk that follows, 4 bytes past its start. The loop relies on
    // another chunk coming after the last IDAT.
    while (std::memcmp(file.data() + at + 12 + Be32At(file, at) + 4, "IDAT", 4) == 0)
        at += 12 + Be32At(file, at);
    return at;
}

TEST(PngRows, BuiltFilesDecodeAlikeBothWays) {
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    // expected names the reader that should finish when the own one is asked for, so a case also
    // fails if a file moves from one reader to the other while the pixels still agree. Without a
    // damage function the file is used as built.
    struct Case {
        const char* name;
        PngFields fields;
        PngRowReader expected;
        Damage damage = nullptr;
    };
    constexpr auto kOwn = PngRowReader::kOwn;
    constexpr auto kLibpng = PngRowReader::kLibpng;
    const auto idat = [](std::vector<uint8_t>& f) { return ChunkAt(f, "IDAT"); };
    // Small sample ranges make the tRNS keys match often: key 3 among samples 0 to 3. A palette of
    // 200 entries with samples up to 199 stays in range, while 100 entries with unlimited 8-bit
    // samples does not. Some damage leaves the old CRC in place, so the chunk check itself fails.
    // DamageInside renews the CRC, so the fault first shows in the zlib data. For the adler32 case
    // it hits the last byte of the last IDAT, which is the last byte of the checksum.
    const Case cases[] = {
        {"rgba8", {}, kOwn},
        {"rgba16", {.bitDepth = 16}, kOwn},
        {"rgb8", {.colourType = PNG_COLOR_TYPE_RGB}, kOwn},
        {"rgb16", {.bitDepth = 16, .colourType = PNG_COLOR_TYPE_RGB}, kOwn},
        {"grey1", {.bitDepth = 1, .colourType = PNG_COLOR_TYPE_GRAY}, kOwn},
        {"grey2", {.bitDepth = 2, .colourType = PNG_COLOR_TYPE_GRAY}, kOwn},
        {"grey4", {.bitDepth = 4, .colourType = PNG_COLOR_TYPE_GRAY}, kOwn},
        {"grey8", {.colourType = PNG_COLOR_TYPE_GRAY}, kOwn},
        {"grey16", {.bitDepth = 16, .colourType = PNG_COLOR_TYPE_GRAY}, kOwn},
        {"grey-alpha8", {.colourType = PNG_COLOR_TYPE_GA}, kOwn},
        {"grey-alpha16", {.bitDepth = 16, .colourType = PNG_COLOR_TYPE_GA}, kOwn},
        {"each filter alone: none", {.filters = {0}}, kOwn},
        {"each filter alone: sub", {.filters = {1}}, kOwn},
        {"each filter alone: up", {.filters = {2}}, kOwn},
        {"each filter alone: average", {.filters = {3}}, kOwn},
        {"each filter alone: paeth", {.filters = {4}}, kOwn},
        {"Paeth rows in pairs: rgb8", {.colourType = PNG_COLOR_TYPE_RGB, .filters = {4}}, kOwn},
        {"Paeth rows in pairs: grey-alpha16",
         {.bitDepth = 16, .colourType = PNG_COLOR_TYPE_GA, .filters = {4, 4, 1}},
         kOwn},
        {"Paeth rows in pairs: palette2",
         {.bitDepth = 2, .colourType = PNG_COLOR_TYPE_PALETTE, .filters = {4}, .paletteSize = 4},
         kOwn},
        {"wide rows in several blocks", {.width = 3000, .height = 60, .filters = {4, 3}}, kOwn},
        {"palette1",
         {.bitDepth = 1,
          .colourType = PNG_COLOR_TYPE_PALETTE,
          .paletteSize = 2,
          .maxSampleValue = 1},
         kOwn},
        {"palette4 with tRNS",
         {.bitDepth = 4,
          .colourType = PNG_COLOR_TYPE_PALETTE,
          .paletteSize = 16,
          .trns = {0, 128, 255, 7},
          .maxSampleValue = 15},
         kOwn},
        {"palette8 with tRNS",
         {.colourType = PNG_COLOR_TYPE_PALETTE,
          .paletteSize = 200,
          .trns = {9, 0, 0, 200},
          .maxSampleValue = 199},
         kOwn},
        {"palette index past the palette",
         {.colourType = PNG_COLOR_TYPE_PALETTE, .paletteSize = 100},
         kLibpng},
        {"grey2 tRNS key",
         {.bitDepth = 2, .colourType = PNG_COLOR_TYPE_GRAY, .trns = {0, 2}},
         kOwn},
        {"grey8 tRNS key",
         {.colourType = PNG_COLOR_TYPE_GRAY, .trns = {0, 3}, .maxSampleValue = 3},
         kOwn},
        {"grey8 tRNS key past 8 bits",
         {.colourType = PNG_COLOR_TYPE_GRAY, .trns = {1, 3}, .maxSampleValue = 3},
         kLibpng},
        {"grey16 tRNS key",
         {.bitDepth = 16, .colourType = PNG_COLOR_TYPE_GRAY, .trns = {0, 1}, .maxSampleValue = 1},
         kOwn},
        {"rgb8 tRNS key",
         {.colourType = PNG_COLOR_TYPE_RGB, .trns = {0, 1, 0, 0, 0, 1}, .maxSampleValue = 1},
         kOwn},
        {"rgb16 tRNS key",
         {.bitDepth = 16,
          .colourType = PNG_COLOR_TYPE_RGB,
          .trns = {0, 1, 0, 1, 0, 0},
          .maxSampleValue = 1},
         kOwn},
        {"gAMA of sRGB", {.gamma = 0.45455}, kOwn},
        {"gAMA libpng corrects: rgb8", {.colourType = PNG_COLOR_TYPE_RGB, .gamma = 1.0}, kOwn},
        {"gAMA libpng corrects: rgba8", {.filters = {4, 2, 3}, .gamma = 0.7}, kOwn},
        {"gAMA libpng corrects: grey-alpha8",
         {.colourType = PNG_COLOR_TYPE_GA, .gamma = 1.0},
         kOwn},
        {"gAMA libpng corrects: palette4",
         {.bitDepth = 4,
          .colourType = PNG_COLOR_TYPE_PALETTE,
          .paletteSize = 16,
          .trns = {0, 99},
          .gamma = 0.3},
         kOwn},
        {"gAMA libpng corrects: rgb16",
         {.bitDepth = 16, .colourType = PNG_COLOR_TYPE_RGB, .gamma = 1.0},
         kLibpng},
        {"gAMA near libpng's threshold", {.gamma = 0.45455 * 1.05}, kLibpng},
        {"one-byte IDAT chunks", {.idatSize = 1}, kOwn},
        {"a chunk after the image data", {.afterIdat = "tEXt"}, kOwn},
        {"an unknown critical chunk after the image data", {.afterIdat = "ZZZZ"}, kOwn},
        {"IHDR after the image data", {.afterIdat = "IHDR"}, kLibpng},
        {"an empty IDAT ending the image data", {.afterIdat = "IDAT"}, kOwn},
        {"bytes after the zlib stream", {.extraData = {1, 2, 3}}, kLibpng},
        {"bad IDAT CRC", {}, kLibpng, [&](auto& f) { f.at(idat(f) + 8) ^= 1; }},
        {"bad adler32",
         {.idatSize = 10},
         kLibpng,
         [](auto& f) { DamageInside(f, LastIdatAt(f), Be32At(f, LastIdatAt(f)) - 1); }},
        {"corrupt deflate data", {}, kLibpng, [&](auto& f) { DamageInside(f, idat(f), 4); }},
        {"truncated IDAT", {}, kLibpng, [&](auto& f) { f.resize(idat(f) + 30); }},
        {"no IEND", {}, kLibpng, [&](auto& f) { f.resize(ChunkAt(f, "IEND")); }},
        {"bad IEND CRC", {}, kLibpng, [](auto& f) { f.back() ^= 1; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = PngFile(c.fields);
        if (c.damage)
            c.damage(file);
        EXPECT_EQ(ExpectAlike(file, c.name), c.expected) << c.name;
    }
    struct Interlaced {
        int colourType;
        int bitDepth;
    };
    for (const Interlaced i :
         {Interlaced{PNG_COLOR_TYPE_RGBA, 8}, {PNG_COLOR_TYPE_GRAY, 2}, {PNG_COLOR_TYPE_RGB, 16}}) {
        // PngFile writes no interlaced rows, so these pictures come from libpng's writer, and they
        // are expected to be read by libpng whichever way is asked for.
        EXPECT_EQ(ExpectAlike(InterlacedPng(i.colourType, i.bitDepth), "interlaced"), kLibpng);
    }
}

// Image data damaged anywhere, with the chunk's CRC made to fit: whatever the stream then holds
// (a bad filter byte, a short or long stream, a wrong adler32), both ways must agree.
TEST(PngRows, DamagedImageDataDecodesAlikeBothWays) {
    // In the palette picture four entries cover every 2-bit index, so damage cannot produce an
    // index past the palette. The third picture has its gamma corrected.
    const PngFields kinds[] = {
        {.width = 40, .height = 12},
        {.bitDepth = 2, .colourType = PNG_COLOR_TYPE_PALETTE, .paletteSize = 4},
        {.colourType = PNG_COLOR_TYPE_RGB, .gamma = 1.0},
    };
    // The fixed seed damages the same bytes on every run, so the number in a failure's name leads
    // back to the same file.
    std::mt19937 random(7);
    for (const PngFields& fields : kinds) {
        const std::vector<uint8_t> file = PngFile(fields);
        // The pictures are small enough for the whole stream to fit in one IDAT chunk, so an
        // offset in it can reach the zlib header, the deflate data or the checksum.
        const size_t idat = ChunkAt(file, "IDAT");
        for (int i = 0; i < 200; ++i) {
            // Each round starts from an intact copy, so every file has a single damaged byte.
            std::vector<uint8_t> damaged = file;
            DamageInside(damaged, idat, random() % Be32At(file, idat));
            // The reader that finished is ignored, because it depends on where the damage fell.
            // What counts is that both ways give the same outcome.
            ExpectAlike(damaged, "damage " + std::to_string(i));
        }
    }
}

}  // namespace
