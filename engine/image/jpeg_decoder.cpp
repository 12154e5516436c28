// The JPEG decoder, through libjpeg with the engine's error manager (jpeg_errors.h): the
// functions that set a jump point hold no C++ object with a destructor. Buffers are owned by
// the callers.
#include "image/jpeg_errors.h"
#if !defined(JCS_ALPHA_EXTENSIONS)
#error "The JPEG reader needs libjpeg-turbo's RGBA output (JCS_EXT_RGBA)."
#endif

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_io.h"

namespace kx::graphics::image {

namespace {

// Entropy-coded data spends at least a fraction of a bit per 8 x 8 block, so a header that
// promises more pixels per byte of file than this is refused before libjpeg allocates its
// buffers. Real pictures, even flat colour, stay far below it.
constexpr int64_t kMaxPixelsPerFileByte = 4096;
// A progressive (multi-scan) file makes libjpeg hold every coefficient of the image, 128 bytes
// per 8 x 8 block of each component, before it has read any of them. Each block costs a
// Huffman-coded file at least one bit, so beyond a working allowance more coefficient memory
// than this per file byte is no real picture, and libjpeg is told to fail rather than allocate.
constexpr int64_t kCoefficientBytesPerFileByte = 1024;
constexpr int64_t kJpegWorkingMemory = int64_t(64) << 20;

struct JpegReader {
    JpegErrors errors;
    jpeg_decompress_struct info;
    bool created = false;
    ByteView bytes;
    const ImageBudget* budget = nullptr;

    ~JpegReader() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

bool ReadJpegHeader(JpegReader* r) {
    if (setjmp(r->errors.jump))
        return false;
    jpeg_create_decompress(&r->info);
    r->created = true;
    jpeg_mem_src(&r->info, r->bytes.Data(), static_cast<unsigned long>(r->bytes.Size()));
    jpeg_read_header(&r->info, TRUE);
    const int64_t w = r->info.image_width;
    const int64_t h = r->info.image_height;
    if (!CheckImageSize("JPEG", w, h, *r->budget))
        return false;
    const int64_t fileSize = r->bytes.Size();
    if (w * h > kMaxPixelsPerFileByte * fileSize)
        return io::Fail("JPEG: %lldx%lld pixels cannot come from a file of %lld bytes",
                        static_cast<long long>(w), static_cast<long long>(h),
                        static_cast<long long>(fileSize));
    r->info.mem->max_memory_to_use = long(
        std::min<int64_t>(LONG_MAX, kJpegWorkingMemory + kCoefficientBytesPerFileByte * fileSize));
    switch (r->info.jpeg_color_space) {
        // libjpeg-turbo writes 4-byte pixels with an opaque fourth byte itself, so rows go
        // straight into the texture.
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            r->info.out_color_space = JCS_EXT_RGBA;
            break;
        // CMYK is delivered as CMYK and turned into RGB by the caller.
        case JCS_CMYK:
        case JCS_YCCK:
            r->info.out_color_space = JCS_CMYK;
            break;
        default:
            return io::Fail("JPEG: colour space %d is not supported",
                            static_cast<int>(r->info.jpeg_color_space));
    }
    jpeg_start_decompress(&r->info);
    if (r->info.output_width != w || r->info.output_height != h || r->info.output_components != 4) {
        return io::Fail("JPEG: libjpeg delivers %ux%u pixels of %d bytes, not %lldx%lld of 4",
                        r->info.output_width, r->info.output_height, r->info.output_components,
                        static_cast<long long>(w), static_cast<long long>(h));
    }
    return true;
}

// Adobe writes inverted CMYK, so each stored ink value times the stored black value (as
// fractions of 255) is already the RGB intensity. Works in place: a pixel's black value is
// replaced only after its three colours are done.
void CmykToRgba(uint8_t* pixel, size_t n) {
    for (size_t x = 0; x < n; ++x, pixel += 4) {
        for (int c = 0; c < 3; ++c) {
            const unsigned t = unsigned(pixel[c]) * pixel[3] + 128;
            pixel[c] = uint8_t((t + (t >> 8)) >> 8);
        }
        pixel[3] = 255;
    }
}

// libjpeg hands out up to this many rows per call (its own row group is at most a few rows);
// asking for several saves the per-call overhead.
constexpr int kRowsPerRead = 16;

// Decodes every row straight into rgba, top row first; CMYK rows are turned into RGBA in place
// as they arrive.
bool ReadJpegRows(JpegReader* r, uint8_t* rgba) {
    if (setjmp(r->errors.jump))
        return false;
    const size_t stride = size_t(r->info.output_width) * 4;
    const bool cmyk = r->info.out_color_space == JCS_CMYK;
    while (r->info.output_scanline < r->info.output_height) {
        const JDIMENSION first = r->info.output_scanline;
        const JDIMENSION wanted = std::min<JDIMENSION>(kRowsPerRead, r->info.output_height - first);
        JSAMPROW rows[kRowsPerRead];
        for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = rgba + (first + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(&r->info, rows, wanted);
        if (got == 0)
            return io::Fail("JPEG: no rows after row %u", first);
        if (cmyk)
            CmykToRgba(rows[0], got * size_t(r->info.output_width));
    }
    jpeg_finish_decompress(&r->info);
    return true;
}

bool DecodeJpegFrom(ImageSource& source, const ImageBudget& budget, DecodedImage& out) {
    std::vector<uint8_t> scratch;
    const ByteView bytes = source.Whole(scratch);
    JpegReader r;
    InstallErrors(r.errors);
    r.info.err = &r.errors.manager;
    r.bytes = bytes;
    r.budget = &budget;
    if (!ReadJpegHeader(&r) ||
        !AllocateImage(out, r.info.output_width, r.info.output_height, budget))
        return false;
    if (!ReadJpegRows(&r, out.pixels.get()))
        return false;
    out.redFirst = true;
    return true;
}

}  // namespace

bool DecodeJpeg(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out) {
    return DecodeBytes("JPEG", bytes, budget, out, DecodeJpegFrom);
}

bool ReadJpegFile(const std::string& path, const ImageBudget& budget, DecodedImage& out) {
    return DecodeFile(path, budget, out, DecodeJpegFrom);
}

}  // namespace kx::graphics::image
