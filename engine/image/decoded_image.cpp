/*
 * Holds the two process-wide pixel budgets and routes image requests to the decoder of their
 * format. A caller with a file name first gets a format from its last three letters, then passes
 * that format to the byte or the file dispatcher, which switches on it. The overloads without a
 * budget forward to the ones that take it, so each format has a single decoding path. The budgets
 * are atomics, so threads may read one while another thread sets it.
 */
#include "image/decoded_image.h"

#include <atomic>
#include <cctype>

#include "foundation/last_error.h"

namespace kx::graphics::image {

namespace {

struct FormatName {
    const char* extension;
    ImageFormat format;
};

constexpr FormatName kFormatNames[] = {
    {"bmp", ImageFormat::kBmp},
    {"jpg", ImageFormat::kJpeg},
    {"png", ImageFormat::kPng},
    {"tga", ImageFormat::kTga},
};

// Both start from constants, so they hold their defaults before any dynamic initialiser runs.
std::atomic<int64_t> pixelBudget{kDefaultPixelBudget};
std::atomic<int64_t> meshTextureBudget{kDefaultMeshTextureBudget};

// A refused value leaves the old budget in force: 0 fails, 1 is the smallest accepted. Relaxed
// order is enough because the number guards no other data; a reader sees either the old or the new
// value.
bool SetBudget(std::atomic<int64_t>& budget, const char* what, int64_t pixels) {
    if (pixels < 1)
        return io::Fail("a %s of %lld pixels: it must be at least 1", what,
                        static_cast<long long>(pixels));
    budget.store(pixels, std::memory_order_relaxed);
    return true;
}

// The last three characters of name in lower case, or "" when it is shorter.
std::string LowerTail(const std::string& name) {
    if (name.size() < 3)
        return std::string();
    std::string tail = name.substr(name.size() - 3);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // non-ASCII byte gives where char is signed.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

}  // namespace

bool SetPixelBudget(int64_t pixels) {
    return SetBudget(pixelBudget, "pixel budget", pixels);
}

int64_t GetPixelBudget() {
    return pixelBudget.load(std::memory_order_relaxed);
}

bool SetMeshTextureBudget(int64_t pixels) {
    return SetBudget(meshTextureBudget, "mesh texture budget", pixels);
}

int64_t GetMeshTextureBudget() {
    return meshTextureBudget.load(std::memory_order_relaxed);
}

// No dot is looked for: "SKIN.JPG" gives "jpg" and matches, as does a bare "jpg", but "skin.jpeg"
// gives "peg" and is refused. Names under three characters give "", which equals no entry.
std::optional<ImageFormat> FormatOfName(const std::string& name) {
    const std::string tail = LowerTail(name);
    for (const FormatName& known : kFormatNames) {
        if (tail == known.extension)
            return known.format;
    }
    io::SetLastError("%s is not a bmp, jpg, png or tga file name", name.c_str());
    return std::nullopt;
}

// A default ImageBudget has meshPixelsLeft at kNoMeshLimit, so ForAMesh() is false for these
// overloads.
bool DecodeBmp(io::ByteView bytes, DecodedImage& out) {
    return DecodeBmp(bytes, ImageBudget{}, out);
}

bool DecodeTga(io::ByteView bytes, DecodedImage& out) {
    return DecodeTga(bytes, ImageBudget{}, out);
}

bool DecodePng(io::ByteView bytes, DecodedImage& out) {
    return DecodePng(bytes, ImageBudget{}, out);
}

bool DecodeJpeg(io::ByteView bytes, DecodedImage& out) {
    return DecodeJpeg(bytes, ImageBudget{}, out);
}

bool ReadBmpFile(const std::string& path, DecodedImage& out) {
    return ReadBmpFile(path, ImageBudget{}, out);
}

bool ReadTgaFile(const std::string& path, DecodedImage& out) {
    return ReadTgaFile(path, ImageBudget{}, out);
}

bool ReadPngFile(const std::string& path, DecodedImage& out) {
    return ReadPngFile(path, ImageBudget{}, out);
}

bool ReadJpegFile(const std::string& path, DecodedImage& out) {
    return ReadJpegFile(path, ImageBudget{}, out);
}

bool DecodeImage(io::ByteView bytes, ImageFormat format, DecodedImage& out) {
    switch (format) {
        case ImageFormat::kBmp:
            return DecodeBmp(bytes, out);
        case ImageFormat::kJpeg:
            return DecodeJpeg(bytes, out);
        case ImageFormat::kPng:
            return DecodePng(bytes, out);
        case ImageFormat::kTga:
            return DecodeTga(bytes, out);
    }
    // Reached only by a value that names no enumerator; without a default case, compilers can warn
    // when a new format is not handled here.
    return false;
}

bool ReadImageFile(const std::string& path, ImageFormat format, const ImageBudget& budget,
                   DecodedImage& out) {
    switch (format) {
        case ImageFormat::kBmp:
            return ReadBmpFile(path, budget, out);
        case ImageFormat::kJpeg:
            return ReadJpegFile(path, budget, out);
        case ImageFormat::kPng:
            return ReadPngFile(path, budget, out);
        case ImageFormat::kTga:
            return ReadTgaFile(path, budget, out);
    }
    return false;
}

}  // namespace kx::graphics::image
