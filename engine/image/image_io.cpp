/*
 * Runs a decoder over a memory block or a file inside one frame, which clears the last error and
 * the output first. DecodeBytes and DecodeFile each wrap their input in an ImageSource, and the
 * decoder pulls its bytes through Copy, View or Whole. AllocateImage checks the dimensions before
 * it makes the pixel buffer. The row functions at the end work on pixels alone and share no state
 * with the rest.
 */
#include "image/image_io.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace kx::graphics::image {

namespace {

// The frame DecodeBytes and DecodeFile share.
template <typename Decode>
bool Decoding(const char* name, DecodedImage& out, Decode&& decode) {
    io::ClearLastError();
    out = DecodedImage();
    try {
        if (decode())
            return true;
    } catch (const std::exception& e) {
        io::SetLastError("%s: %s", name, e.what());
    }
    // A false return and an exception both end here. Only the pixels and sides are cleared, so
    // other fields that decode filled, such as out.bmp, can still be read after a failure.
    out.pixels.reset();
    out.width = 0;
    out.height = 0;
    return false;
}

bool MeshBudgetExceeded(const char* format, int64_t w, int64_t h, int64_t left) {
    return io::Fail(
        "%s: image size %lldx%lld is %lld pixels, more than the %lld left of the mesh "
        "texture budget of %lld (raise it with SetMeshTextureBudget; "
        "kx_image_set_mesh_texture_budget in C, ImageLimits_cs in C#)",
        format, static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(w * h),
        static_cast<long long>(std::max<int64_t>(left, 0)),
        static_cast<long long>(GetMeshTextureBudget()));
}

}  // namespace

bool CheckImageSize(const char* format, int64_t w, int64_t h, const ImageBudget& budget) {
    // This test comes first because it bounds both sides by 32768, which keeps the products below
    // from overflowing. 16384x16384 is exactly 1 GiB and passes; 16385x16384 does not.
    if (ImageSizeAllowed(w, h)) {
        const int64_t pixelBudget = GetPixelBudget();
        if (w * h > pixelBudget)
            return io::Fail(
                "%s: image size %lldx%lld is %lld pixels, above the pixel budget of %lld (raise it "
                "with SetPixelBudget; kx_image_set_pixel_budget in C, ImageLimits_cs in C#)",
                format, static_cast<long long>(w), static_cast<long long>(h),
                static_cast<long long>(w * h), static_cast<long long>(pixelBudget));
        if (budget.ForAMesh() && w * h > budget.meshPixelsLeft)
            return MeshBudgetExceeded(format, w, h, budget.meshPixelsLeft);
        return true;
    }
    return io::Fail(
        "%s: image size %lldx%lld is outside the limits (sides 1 to %lld, at most %lld "
        "MiB of pixels)",
        format, static_cast<long long>(w), static_cast<long long>(h),
        static_cast<long long>(kMaxSide), static_cast<long long>(kMaxImageBytes >> 20));
}

bool AllocateImage(DecodedImage& out, int64_t w, int64_t h, const ImageBudget& budget) {
    // The old pixels go before new ones are requested, so a refusal leaves none. The sides are set
    // last, once there is a buffer to match them.
    out.pixels.reset();
    if (!CheckImageSize("texture", w, h, budget))
        return false;
    out.pixels = io::Buffer::ForOverwrite(size_t(w * h * 4));
    if (!out.pixels)
        return io::Fail("not enough memory for a %lldx%lld image", static_cast<long long>(w),
                        static_cast<long long>(h));
    out.width = int32_t(w);
    out.height = int32_t(h);
    return true;
}

bool DecodeBytes(const char* format, ByteView bytes, const ImageBudget& budget, DecodedImage& out,
                 DecodeFrom decode) {
    return Decoding(format, out, [&] {
        ImageSource source(bytes);
        return decode(source, budget, out);
    });
}

bool DecodeFile(const std::string& path, const ImageBudget& budget, DecodedImage& out,
                DecodeFrom decode) {
    return Decoding(path.c_str(), out, [&] {
        // The source only borrows this handle, so file has to stay in scope until decode returns.
        const io::File file = io::OpenFile(path, "rb");
        if (!file)
            return false;  // OpenFile gave the cause
        ImageSource source(file.get(), io::BytesLeft(file.get()));
        return decode(source, budget, out);
    });
}

bool ImageSource::Copy(int64_t offset, size_t n, uint8_t* out) {
    if (!file_) {
        if (!bytes_.Holds(offset, int64_t(n), 1))
            return false;
        if (n > 0)
            std::memcpy(out, bytes_.Data() + offset, n);
        return true;
    }
    // After Copy(0, 18, out) at_ is 18, so a Copy at offset 18 goes straight to the read. This is
    // how a file that cannot seek can still be decoded in order.
    if (offset != at_ && std::fseek(file_, long(offset), SEEK_SET) != 0)
        return false;
    at_ = offset;
    if (!ReadExact(file_, out, n)) {
        // A short read leaves the position unknown; -1 matches no valid offset, so the next Copy
        // has to seek.
        at_ = -1;
        return false;
    }
    at_ += int64_t(n);
    return true;
}

bool ImageSource::View(int64_t offset, size_t n, std::vector<uint8_t>& scratch, ByteView& view) {
    if (!file_) {
        if (!bytes_.Holds(offset, int64_t(n), 1))
            return false;
        view = ByteView(bytes_.Data() + (n > 0 ? offset : 0), n);
        return true;
    }
    scratch.resize(n);
    if (!Copy(offset, n, scratch.data()))
        return false;
    view = ByteView(scratch.data(), n);
    return true;
}

ByteView ImageSource::Whole(std::vector<uint8_t>& scratch) {
    if (!file_)
        return bytes_;
    scratch.clear();
    if (size_ >= 0) {
        scratch.resize(size_t(size_));
        // The second resize trims scratch to what was really read, so a short read gives a shorter
        // view, not one padded with zero bytes.
        scratch.resize(std::fread(scratch.data(), 1, scratch.size(), file_));
    } else {
        // A file that cannot seek is read until it ends.
        uint8_t chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
            scratch.insert(scratch.end(), chunk, chunk + got);
    }
    at_ += int64_t(scratch.size());
    return ByteView(scratch.data(), scratch.size());
}

// It cannot work in place from a shared start: the fourth byte of pixel 0 would overwrite the
// first byte of pixel 1 before it is read.
void ExpandRow(const uint8_t* source, uint8_t* out, int64_t n) {
    for (int64_t x = 0; x < n; ++x, source += 3, out += 4) {
        out[0] = source[0];
        out[1] = source[1];
        out[2] = source[2];
        out[3] = 255;
    }
}

void FlipRows(uint8_t* pixels, int32_t width, int32_t height) {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> scratch(row);
    // With 5 rows this swaps 0 with 4 and 1 with 3, and the middle row stays. A height of 0 or 1
    // changes nothing.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels + size_t(top) * row;
        uint8_t* b = pixels + size_t(bottom) * row;
        std::memcpy(scratch.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, scratch.data(), row);
    }
}

void MirrorRows(uint8_t* pixels, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * width * 4;
        for (int32_t l = 0, r = width - 1; l < r; ++l, --r) {
            std::swap_ranges(row + size_t(l) * 4, row + size_t(l) * 4 + 4, row + size_t(r) * 4);
        }
    }
}

}  // namespace kx::graphics::image
