// The PNG decoder: libpng reads the header and sets up its transforms to 8-bit RGBA, and the
// own row path (png_rows.h) reads the rows where it covers the image, libpng everywhere else.
//
// libpng reports errors by longjmp back to the setjmp of the calling function, which skips the
// destructors of everything in between. Every function here that calls into libpng after a
// setjmp therefore keeps no C++ object with a destructor in its frame and keeps all state that
// must survive the jump in a struct reached through a pointer. Buffers are owned by the callers.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_io.h"
#include "image/png_rows.h"

namespace kx::graphics::image {

namespace {

constexpr int kSignatureSize = 8;
constexpr double kScreenGamma = 2.2;
constexpr double kDefaultFileGamma = 0.45455;
// Deflate cannot compress better than about 1032 : 1, so a file of n bytes holds at most this
// many times n bytes of raw rows; a header promising more is refused before anything is
// allocated.
constexpr int64_t kMaxDeflateRatio = 1032;

// libpng's default handler prints; the engine stays silent.
void PngWarning(png_structp, png_const_charp) {}

struct PngReader {
    ByteView bytes;
    const ImageBudget* budget = nullptr;
    int64_t at = 0;      // next byte libpng reads
    bool ended = false;  // libpng asked for more bytes than are left
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    double fileGamma = 0;  // the gamma libpng corrects from
    size_t rowBytes = 0;
    bool ownRowsWanted = false;  // set up for the own rows where they cover the image
    bool ownRowsCover = false;   // whether the own rows read this image, as the layout below
    PngLayout layout;

    ~PngReader() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// libpng's own text for a read that meets the end of the bytes is only "Read Error".
void PngReadError(png_structp png, png_const_charp message) {
    const auto* r = static_cast<const PngReader*>(png_get_error_ptr(png));
    if (r && r->ended)
        io::SetLastError("PNG: the file ends early (%s)", message);
    else
        io::SetLastError("PNG: %s", message);
    png_longjmp(png, 1);
}

void ReadPngBytes(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (!r->bytes.Holds(r->at, int64_t(n), 1)) {
        r->ended = true;
        png_error(png, "Read Error");
    }
    std::memcpy(out, r->bytes.Data() + r->at, n);
    r->at += int64_t(n);
}

enum class GammaStep { kNone, kTable, kUnsure };

// libpng's gamma step for samples of up to 8 bits, as png_init_read_transformations sets it up
// in libpng's fixed point (1.0 = 100000): none when the screen gamma times the file's is within
// PNG_GAMMA_THRESHOLD_FIXED of 1.0, else a table of png_gamma_8bit_correct for the reciprocal
// of that product (the identity when the reciprocal is within the threshold). Products near
// the threshold are left to libpng, so that rounding can never put a file on the wrong side.
GammaStep GammaOf(double fileGamma, uint8_t table[256]) {
    // Most files state one of a few gammas: the last table is kept.
    thread_local double lastGamma = 0;
    thread_local uint8_t lastTable[256];
    if (fileGamma == lastGamma && lastGamma > 0) {
        std::memcpy(table, lastTable, 256);
        return GammaStep::kTable;
    }
    constexpr double kUnity = 100000;
    constexpr double kSure = 4000;
    static_assert(kSure < PNG_GAMMA_THRESHOLD_FIXED);
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
    const double file = std::floor(fileGamma * kUnity + 0.5);
    const double screen = std::floor(kScreenGamma * kUnity + 0.5);
    if (file <= 0)
        return GammaStep::kUnsure;
    const double distance = std::fabs(std::floor(screen * file / kUnity + 0.5) - kUnity);
    if (distance <= kSure)
        return GammaStep::kNone;
    if (distance <= 2 * PNG_GAMMA_THRESHOLD_FIXED - kSure)
        return GammaStep::kUnsure;
    // png_reciprocal2, then png_build_8bit_table.
    const double exponent = std::floor(1e15 / file / screen + 0.5);
    const bool significant = exponent < kUnity - PNG_GAMMA_THRESHOLD_FIXED ||
                             exponent > kUnity + PNG_GAMMA_THRESHOLD_FIXED;
    for (int i = 1; i < 255 && significant; ++i)
        table[i] = uint8_t(std::floor(255 * std::pow(i / 255., exponent * .00001) + .5));
    lastGamma = fileGamma;
    std::memcpy(lastTable, table, 256);
    return GammaStep::kTable;
}

// The tRNS chunk as libpng read it: alpha for palette entries, or a key colour.
struct Transparency {
    bool present = false;
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
};

Transparency TransparencyOf(const PngReader& r) {
    Transparency t;
    t.present = png_get_valid(r.png, r.info, PNG_INFO_tRNS) &&
                png_get_tRNS(r.png, r.info, &t.alpha, &t.alphaCount, &t.key);
    return t;
}

// The palette, its colours through the gamma table (libpng corrects the palette itself, and so
// only the colours) and its alpha from tRNS.
bool TakePalette(const PngReader& r, const Transparency& t, PngLayout& layout) {
    png_colorp palette = nullptr;
    if (!png_get_PLTE(r.png, r.info, &palette, &layout.paletteSize))
        return false;
    const bool alpha = t.present && t.alpha;
    for (int i = 0; i < layout.paletteSize; ++i) {
        uint8_t* entry = layout.palette[i];
        entry[0] = layout.gamma[palette[i].red];
        entry[1] = layout.gamma[palette[i].green];
        entry[2] = layout.gamma[palette[i].blue];
        entry[3] = alpha && i < t.alphaCount ? t.alpha[i] : 0xff;
    }
    return true;
}

// The transparent key colour of a grey or RGB image; false for one outside the samples' range.
bool TakeKey(const PngReader& r, const png_color_16& key, PngLayout& layout) {
    const unsigned top = (1u << r.bitDepth) - 1;
    const bool grey = r.colourType == PNG_COLOR_TYPE_GRAY;
    layout.keyed = true;
    layout.key[0] = grey ? key.gray : key.red;
    layout.key[1] = key.green;
    layout.key[2] = key.blue;
    const int samples = grey ? 1 : 3;
    return std::all_of(layout.key, layout.key + samples, [top](uint16_t k) { return k <= top; });
}

// The layout of an image the own rows read as libpng would, or false for one they leave to
// libpng: interlaced, 16-bit and gamma corrected (libpng's 16-bit tables), or with a tRNS
// colour outside the samples' range (which libpng keeps after a warning).
bool OwnRowsCover(const PngReader& r, PngLayout& layout) {
    if (r.interlace != PNG_INTERLACE_NONE)
        return false;
    const GammaStep gamma = GammaOf(r.fileGamma, layout.gamma);
    if (gamma == GammaStep::kUnsure || (gamma == GammaStep::kTable && r.bitDepth == 16))
        return false;
    layout.gammaCorrected = gamma == GammaStep::kTable;
    layout.width = r.width;
    layout.height = r.height;
    layout.bitDepth = r.bitDepth;
    layout.colourType = r.colourType;
    const Transparency t = TransparencyOf(r);
    if (r.colourType == PNG_COLOR_TYPE_PALETTE)
        return TakePalette(r, t, layout);
    if (t.present && t.key && !(r.colourType & PNG_COLOR_MASK_ALPHA))
        return TakeKey(r, *t.key, layout);
    return true;
}

// Reads the header and sets up the transforms to 8-bit RGBA.
bool ReadPngHeader(PngReader* r) {
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_set_read_fn(r->png, r, ReadPngBytes);
    png_set_sig_bytes(r->png, kSignatureSize);
    // No side can be longer than the pixel budget either. StartPngRead checked the sides
    // against the limits and the budget already, so these only fire on what it could not see.
    const auto side = png_uint_32(std::min(kMaxSide, GetPixelBudget()));
    png_set_user_limits(r->png, side, side);
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->bitDepth, &r->colourType,
                 &r->interlace, nullptr, nullptr);
    const int bitDepth = r->bitDepth;
    const int colourType = r->colourType;
    if (!CheckImageSize("PNG", r->width, r->height, *r->budget))
        return false;
    const int64_t rawRow =
        (int64_t(r->width) * png_get_channels(r->png, r->info) * bitDepth + 7) / 8 + 1;
    if (rawRow * r->height > kMaxDeflateRatio * r->bytes.Size())
        return io::Fail("PNG: %ux%u pixels cannot come from a file of %lld bytes", r->width,
                        r->height, static_cast<long long>(r->bytes.Size()));

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(r->png);
    if (bitDepth < 8)
        png_set_packing(r->png);
    if (png_get_valid(r->png, r->info, PNG_INFO_tRNS))
        png_set_expand(r->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(r->png);
    }
    double fileGamma = kDefaultFileGamma;
    if (!png_get_gAMA(r->png, r->info, &fileGamma))
        fileGamma = kDefaultFileGamma;
    r->fileGamma = fileGamma;
    // The own rows take their gamma step from their own table, so libpng is spared building
    // its own; should they give up, the file is read again with libpng's step.
    r->ownRowsCover = r->ownRowsWanted && OwnRowsCover(*r, r->layout);
    if (!r->ownRowsCover)
        png_set_gamma(r->png, kScreenGamma, fileGamma);
    // 16-bit channels are cut to their high byte, so every image arrives as 3 or 4 bytes.
    if (bitDepth == 16)
        png_set_strip_16(r->png);
    // Pictures without alpha get an opaque fourth byte from libpng (after gamma, so it stays
    // 255), which lets every image decode straight into the texture.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r->png, r->info, PNG_INFO_tRNS))
        png_set_filler(r->png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    r->rowBytes = png_get_rowbytes(r->png, r->info);
    return true;
}

bool ReadRowsWithLibpng(PngReader* r, png_bytep* rows) {
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_read_image(r->png, rows);
    png_read_end(r->png, nullptr);
    return true;
}

// The limits and the budget say why an image is refused, not libpng, whose user limits would
// refuse a side longer than the budget as "Invalid IHDR data": the sides are taken from IHDR,
// the first chunk, before libpng reads it. Without an IHDR there libpng tells what is wrong.
bool CheckStatedSize(ByteView bytes, const ImageBudget& budget) {
    constexpr int64_t kIhdrType = kSignatureSize + 4;  // after the chunk's length
    constexpr int64_t kIhdrSides = kIhdrType + 4;
    if (!bytes.Holds(kIhdrSides, 8, 1) || std::memcmp(bytes.Data() + kIhdrType, "IHDR", 4) != 0)
        return true;
    return CheckImageSize("PNG", png_get_uint_32(bytes.Data() + kIhdrSides),
                          png_get_uint_32(bytes.Data() + kIhdrSides + 4), budget);
}

// Checks the signature and reads the header through libpng, set up for the own rows or not.
bool StartPngRead(ByteView bytes, const ImageBudget& budget, bool ownRows, PngReader& r) {
    r.bytes = bytes;
    r.budget = &budget;
    r.ownRowsWanted = ownRows;
    if (bytes.Size() < kSignatureSize)
        return io::Fail("PNG: the file is shorter than the %d-byte signature", kSignatureSize);
    if (png_sig_cmp(bytes.Data(), 0, kSignatureSize) != 0)
        return io::Fail("PNG: not a PNG file (no PNG signature)");
    if (!CheckStatedSize(bytes, budget))
        return false;
    r.at = kSignatureSize;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngReadError, PngWarning);
    if (!r.png)
        return io::Fail("PNG: libpng cannot start a read");
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return io::Fail("PNG: libpng cannot start a read");
    if (!ReadPngHeader(&r))
        return false;
    if (r.rowBytes != size_t(r.width) * 4)
        return io::Fail("PNG: rows of %zu bytes where %zu were expected", r.rowBytes,
                        size_t(r.width) * 4);
    return true;
}

bool ReadAllRowsWithLibpng(PngReader& r, uint8_t* pixels) {
    std::vector<png_bytep> rows(r.height);
    for (png_uint_32 y = 0; y < r.height; ++y) rows[y] = pixels + y * r.rowBytes;
    return ReadRowsWithLibpng(&r, rows.data());
}

// The rows of an image the own row path covers, read again through libpng when it gives up.
bool ReadOwnRows(ByteView bytes, const PngReader& r, const ImageBudget& budget, uint8_t* pixels,
                 PngRowReader* used) {
    // libpng stopped right after the first IDAT chunk's length and type.
    if (ReadPngRows(bytes, r.at - 8, r.layout, pixels))
        return true;
    if (used)
        *used = PngRowReader::kLibpng;
    PngReader again;
    return StartPngRead(bytes, budget, false, again) && ReadAllRowsWithLibpng(again, pixels);
}

bool DecodePngWith(ImageSource& source, const ImageBudget& budget, DecodedImage& out,
                   PngRowReader rows, PngRowReader* used) {
    std::vector<uint8_t> scratch;
    const ByteView bytes = source.Whole(scratch);
    PngReader r;
    if (!StartPngRead(bytes, budget, rows == PngRowReader::kOwn, r) ||
        !AllocateImage(out, r.width, r.height, budget))
        return false;
    out.redFirst = true;
    if (used)
        *used = r.ownRowsCover ? PngRowReader::kOwn : PngRowReader::kLibpng;
    if (!r.ownRowsCover)
        return ReadAllRowsWithLibpng(r, out.pixels.get());
    return ReadOwnRows(bytes, r, budget, out.pixels.get(), used);
}

bool DecodePngFrom(ImageSource& source, const ImageBudget& budget, DecodedImage& out) {
    return DecodePngWith(source, budget, out, PngRowReader::kOwn, nullptr);
}

}  // namespace

bool DecodePngFrom(ImageSource& source, DecodedImage& out, PngRowReader rows, PngRowReader* used) {
    return DecodePngWith(source, ImageBudget{}, out, rows, used);
}

bool DecodePng(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out) {
    return DecodeBytes("PNG", bytes, budget, out, DecodePngFrom);
}

bool ReadPngFile(const std::string& path, const ImageBudget& budget, DecodedImage& out) {
    return DecodeFile(path, budget, out, DecodePngFrom);
}

}  // namespace kx::graphics::image
