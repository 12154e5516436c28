// Helpers the image readers and writers share: row conversion, the size limits every reader
// checks before it allocates, the source a decoder takes its bytes from, the decoders proper and
// the frame every writer runs in. Files are read through the foundation's file handle and
// headers parsed through its byte view.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/file_handle.h"
#include "foundation/last_error.h"
#include "foundation/output_file.h"
#include "image/decoded_image.h"
#include "image/pixel_order.h"
#include "image/texture.h"

namespace kx::graphics::image {

// No side may exceed this, and no decoded image may exceed kMaxImageBytes.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// True when a w x h image of 4-byte pixels is within the limits (both sides positive).
inline bool ImageSizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h * 4 <= kMaxImageBytes;
}

// ImageSizeAllowed, with the cause on failure: "PNG: image size 40000x40000 is outside the
// limits (sides 1 to 32768, at most 1024 MiB of pixels)".
bool CheckImageSize(const char* format, int64_t w, int64_t h);

using io::ByteView;
using io::File;
using io::OpenFile;
using io::OutputFile;
using io::PutLe16;
using io::PutLe32;
using io::ReadExact;

// Allocates out's w x h pixels after checking the image limits; false, with the cause, when they
// are exceeded or memory runs out.
bool AllocateImage(DecodedImage& out, int64_t w, int64_t h);

// Where a reader takes its bytes from: a block in memory, or an open file read as needed, so that
// the rows of a large image go straight from the file into its pixels without a copy of the
// whole file first.
class ImageSource {
  public:
    explicit ImageSource(ByteView bytes) : bytes_(bytes), size_(bytes.Size()) {}
    // size: the file's bytes from its current position, -1 when it cannot seek (every read that
    // needs a seek then fails).
    ImageSource(std::FILE* file, int64_t size) : file_(file), size_(size) {}

    int64_t Size() const { return size_; }
    // Copies the n bytes at offset into out; false when the source ends first.
    bool Copy(int64_t offset, size_t n, uint8_t* out);
    // The n bytes at offset: a view into the block, or into scratch after reading them from the
    // file. False when the source ends first.
    bool View(int64_t offset, size_t n, std::vector<uint8_t>& scratch, ByteView& view);
    // Every byte, for decoders that take them all at once before any other read: the block
    // itself, or the whole file read into scratch.
    ByteView Whole(std::vector<uint8_t>& scratch);

  private:
    ByteView bytes_;
    std::FILE* file_ = nullptr;
    int64_t size_ = 0;
    int64_t at_ = 0;  // the file's position; reads in order need no seek
};

// The decoders proper, over either source. Each fills out (a BMP decode also out.bmp, as far
// as it gets) or returns false with the cause; the entries in decoded_image.h run them.
bool DecodeBmpFrom(ImageSource& source, DecodedImage& out);
bool DecodeTgaFrom(ImageSource& source, DecodedImage& out);
bool DecodePngFrom(ImageSource& source, DecodedImage& out);
bool DecodeJpegFrom(ImageSource& source, DecodedImage& out);

// Widens n pixels of 3 bytes to 4, with the fourth byte 255 (opaque).
void ExpandRow(const uint8_t* source, uint8_t* out, int64_t n);

// Reverses the order of the rows of a width x height image of 4-byte pixels.
void FlipRows(uint8_t* pixels, int32_t width, int32_t height);

// Reverses the order of the pixels within each row.
void MirrorRows(uint8_t* pixels, int32_t width, int32_t height);

// Runs write on a new file at path with the texture's pixels in the byte order the format stores
// (red first or blue first), and restores the caller's order afterwards. The file is kept only
// when write and the final flush succeed. No pixels, a file that cannot be made, or an exception
// give false, with the cause in the last error.
template <typename Write>
bool WriteImageFile(Texture& texture, const std::string& path, bool redFirst, Write&& write) {
    io::ClearLastError();
    if (!texture.pixels)
        return io::Fail("no image to write to %s", path.c_str());
    try {
        OutputFile out(path);
        if (!out)
            return false;
        const PixelOrder order(texture, redFirst);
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

}  // namespace kx::graphics::image
