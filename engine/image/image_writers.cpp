// The four writers. PNG goes through libpng and JPEG through libjpeg; both report errors by
// longjmp, so the functions that set a jump point keep no C++ object with a destructor in their
// frame and keep the state that must survive the jump in a struct reached through a pointer.
// The buffers are owned by their callers.
#include "image/image_writers.h"

#include <png.h>

#include <csetjmp>
#include <exception>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/last_error.h"
#include "foundation/output_file.h"
#include "image/jpeg_errors.h"

namespace kx::graphics::image {

namespace {

using io::OutputFile;
using io::PutLe16;
using io::PutLe32;

constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;
constexpr int kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColour = 2;

// Runs write on a new file at path. The file is kept only when write and the final flush
// succeed. No pixels, a file that cannot be made, or an exception give false, with the cause.
template <typename Write>
bool WriteImageFile(const ImageToWrite& image, const std::string& path, Write&& write) {
    io::ClearLastError();
    if (!image.pixels)
        return io::Fail("no image to write to %s", path.c_str());
    try {
        OutputFile out(path);
        if (!out)
            return false;
        if (!write(out)) {
            if (io::LastError()[0] == '\0')
                io::SetLastError("writing %s failed", path.c_str());
            return false;
        }
        return out.Commit();
    } catch (const std::exception& e) {
        return io::Fail("writing %s: %s", path.c_str(), e.what());
    }
}

size_t PixelBytes(const ImageToWrite& image) {
    return size_t(image.width) * size_t(image.height) * 4;
}

// libpng's default handlers print; the engine stays silent, keeps libpng's message as the cause
// and fails.
void PngError(png_structp png, png_const_charp message) {
    io::SetLastError("PNG: %s", message);
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

struct PngWriter {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngWriter() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

bool WritePngImage(PngWriter* w, png_uint_32 width, png_uint_32 height, png_bytep* rows) {
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_init_io(w->png, w->file);
    png_set_IHDR(w->png, w->info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    png_write_image(w->png, rows);
    png_write_end(w->png, w->info);
    return true;
}

bool WritePng(const ImageToWrite& image, OutputFile& out) {
    PngWriter w;
    w.file = out.get();
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!w.png)
        return io::Fail("PNG: libpng cannot start a write");
    w.info = png_create_info_struct(w.png);
    if (!w.info)
        return io::Fail("PNG: libpng cannot start a write");
    // The first row of pixels is the bottom of the picture and PNG stores the top first.
    const int32_t height = image.height;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows[size_t(y)] =
            const_cast<png_bytep>(image.pixels) + size_t(height - 1 - y) * image.width * 4;
    }
    return WritePngImage(&w, png_uint_32(image.width), png_uint_32(height), rows.data());
}

struct JpegWriter {
    JpegErrors errors;
    jpeg_compress_struct info;
    bool created = false;
    std::FILE* file = nullptr;

    ~JpegWriter() {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

// rgba holds the rows bottom row first; JPEG stores the top row first.
bool WriteJpegRows(JpegWriter* w, const uint8_t* rgba, int32_t width, int32_t height, int quality,
                   uint8_t* row) {
    if (setjmp(w->errors.jump))
        return false;
    jpeg_create_compress(&w->info);
    w->created = true;
    jpeg_stdio_dest(&w->info, w->file);
    w->info.image_width = JDIMENSION(width);
    w->info.image_height = JDIMENSION(height);
    w->info.input_components = 3;
    w->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w->info);
    jpeg_set_quality(&w->info, quality, TRUE);
    jpeg_start_compress(&w->info, TRUE);
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* src = rgba + size_t(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            row[x * 3] = src[x * 4];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&w->info, rows, 1);
    }
    jpeg_finish_compress(&w->info);
    return true;
}

}  // namespace

bool WriteBmpFile(const ImageToWrite& image, const std::string& path) {
    const uint32_t pixelBytes = uint32_t(int64_t(image.width) * image.height * 4);
    uint8_t header[kBmpFileHeaderSize + kBmpInfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, pixelBytes + sizeof header);
    PutLe32(header + 10, sizeof header);
    uint8_t* info = header + kBmpFileHeaderSize;
    PutLe32(info, kBmpInfoHeaderSize);
    PutLe32(info + 4, uint32_t(image.width));
    PutLe32(info + 8, uint32_t(image.height));
    PutLe16(info + 12, 1);
    PutLe16(info + 14, 32);
    PutLe32(info + 20, pixelBytes);
    return WriteImageFile(image, path, [&](OutputFile& out) {
        return out.Write(header, sizeof header) && out.Write(image.pixels, pixelBytes);
    });
}

bool WriteTgaFile(const ImageToWrite& image, const std::string& path) {
    uint8_t h[kTgaHeaderSize] = {};
    h[2] = kTgaTrueColour;
    PutLe16(h + 12, uint32_t(image.width));
    PutLe16(h + 14, uint32_t(image.height));
    h[16] = 32;
    return WriteImageFile(image, path, [&](OutputFile& out) {
        return out.Write(h, sizeof h) && out.Write(image.pixels, PixelBytes(image));
    });
}

bool WritePngFile(const ImageToWrite& image, const std::string& path) {
    return WriteImageFile(image, path, [&](OutputFile& out) { return WritePng(image, out); });
}

bool WriteJpegFile(const ImageToWrite& image, const std::string& path, int quality) {
    return WriteImageFile(image, path, [&](OutputFile& out) {
        JpegWriter w;
        InstallErrors(w.errors);
        w.info.err = &w.errors.manager;
        w.file = out.get();
        std::vector<uint8_t> row(size_t(image.width) * 3);
        return WriteJpegRows(&w, image.pixels, image.width, image.height, quality, row.data());
    });
}

}  // namespace kx::graphics::image
