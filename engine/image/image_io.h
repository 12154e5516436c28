// Helpers the image decoders share: the size limits every decoder checks before it allocates,
// the source a decoder takes its bytes from, the frame every entry runs a decoder in, and row
// conversion. Files are read through the foundation's file handle and headers parsed through its
// byte view.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/byte_view.h"
#include "foundation/file_handle.h"
#include "foundation/last_error.h"
#include "image/decoded_image.h"

namespace kx::graphics::image {

// No side may exceed this, and no decoded image may exceed kMaxImageBytes.
constexpr int64_t kMaxSide = 32768;
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// True when a w x h image of 4-byte pixels is within the limits (both sides positive).
inline bool ImageSizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h * 4 <= kMaxImageBytes;
}

// ImageSizeAllowed, then the pixel budget and what budget leaves of a mesh's texture budget,
// with the cause on failure: "PNG: image size 40000x40000 is outside the limits (sides 1 to
// 32768, at most 1024 MiB of pixels)".
bool CheckImageSize(const char* format, int64_t w, int64_t h, const ImageBudget& budget);

using io::ByteView;
using io::ReadExact;

// Allocates out's w x h pixels after checking them with CheckImageSize; false, with the cause,
// when they are refused or memory runs out.
bool AllocateImage(DecodedImage& out, int64_t w, int64_t h, const ImageBudget& budget);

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

// A decoder proper, over either source. It fills out (a BMP decode also out.bmp, as far as it
// gets) or returns false with the cause.
using DecodeFrom = bool (*)(ImageSource& source, const ImageBudget& budget, DecodedImage& out);

// The frame of every entry: clears the cause and out, runs decode over the bytes or the file at
// path, and leaves out without pixels and with sides of 0 unless it succeeds. An exception
// becomes the cause "FORMAT: what" for bytes and "PATH: what" for a file.
bool DecodeBytes(const char* format, ByteView bytes, const ImageBudget& budget, DecodedImage& out,
                 DecodeFrom decode);
bool DecodeFile(const std::string& path, const ImageBudget& budget, DecodedImage& out,
                DecodeFrom decode);

// Widens n pixels of 3 bytes to 4, with the fourth byte 255 (opaque).
void ExpandRow(const uint8_t* source, uint8_t* out, int64_t n);

// Reverses the order of the rows of a width x height image of 4-byte pixels.
void FlipRows(uint8_t* pixels, int32_t width, int32_t height);

// Reverses the order of the pixels within each row.
void MirrorRows(uint8_t* pixels, int32_t width, int32_t height);

}  // namespace kx::graphics::image
