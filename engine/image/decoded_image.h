// The image readers as plain functions: each format decodes bytes held in memory (a fuzz input,
// a texture embedded in a model file) or reads a file, into plain pixels. Texture's readers call
// the file entries; everything else that has the bytes already calls the byte entries. Each
// format's decoder is a file of its own (bmp_decoder.cpp, tga_decoder.cpp, png_decoder.cpp,
// jpeg_decoder.cpp) over the helpers of image_io.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/buffer.h"
#include "foundation/byte_view.h"

namespace kx::graphics::image {

// What a BMP file states beside its pixels, and how much of it a Texture keeps in its own
// members: a read writes only what its kind of image states, the palette entries of an image
// with a palette and the masks of a 16-bit image.
struct BmpTables {
    // The masks the 16- or 32-bit pixels were decoded with; a Texture keeps them when masksSet,
    // which only a 16-bit image sets.
    bool masksSet = false;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    // Entries as stored (B, G, R, unused); those the file leaves out are black. A Texture keeps
    // the first paletteEntries: the entries an image with a palette gives, and all 256 for an
    // 8-bit image, whose indices past its palette show black.
    uint32_t paletteEntries = 0;
    uint8_t palette[256][4] = {};
};

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    bool redFirst = true;  // true: R, G, B, A bytes per pixel; false: B, G, R, A
    // width * height * 4 bytes in the row order of the format: BMP and TGA bottom row first,
    // PNG and JPEG top row first. Null when the decode failed.
    io::Buffer pixels;
    BmpTables bmp;  // set, as far as the decode got, by BMP decodes only
};

enum class ImageFormat { kBmp, kJpeg, kPng, kTga };

// The pixel budget: no reader allocates an image of more pixels than this, whatever the file
// says, on top of the fixed limits (32768 a side, 1 GiB of pixels). It is checked from the
// header, before any pixel is allocated or decoded, so a small file asking for a huge image
// costs nothing. The default, 128 Mi pixels, still reads 16384 x 8192 and refuses 16384 x 16384.
// One budget for the whole process; every thread reads it.
constexpr int64_t kDefaultPixelBudget = int64_t(128) << 20;
// Sets the budget; false, with the cause, for a budget below 1 pixel. A budget above the fixed
// limits lets them decide.
bool SetPixelBudget(int64_t pixels);
int64_t GetPixelBudget();

// The mesh texture budget: the pixels of all the texture entries of one skeletal mesh together,
// copies of one image named twice included (each entry owns its pixels). A mesh reads each image
// with an ImageBudget of what is left of it, so each image is refused from its header, before it
// is decoded, when it would take the mesh past the budget. The default, two pixel budgets (256 Mi
// pixels, 1 GiB of RGBA), holds two of the largest images the default pixel budget reads. One
// budget for the whole process; every thread reads it.
constexpr int64_t kDefaultMeshTextureBudget = 2 * kDefaultPixelBudget;
// Sets the budget; false, with the cause, for a budget below 1 pixel.
bool SetMeshTextureBudget(int64_t pixels);
int64_t GetMeshTextureBudget();

// What one decode may allocate beside the pixel budget: for a texture of a skeletal mesh, the
// pixels left of the mesh texture budget, so that an image that would take the mesh past it is
// refused from its header, with a cause that names that budget and how to raise it. Any other
// image has no such bound.
struct ImageBudget {
    static constexpr int64_t kNoMeshLimit = INT64_MAX;
    int64_t meshPixelsLeft = kNoMeshLimit;

    static ImageBudget ForMesh(int64_t left) { return ImageBudget{left}; }
    bool ForAMesh() const { return meshPixelsLeft != kNoMeshLimit; }
};

// The format named by the last three characters of name in any case (bmp, jpg, png, tga);
// nullopt, with the cause "NAME is not a bmp, jpg, png or tga file name", for any other.
std::optional<ImageFormat> FormatOfName(const std::string& name);

// Byte entries, one decoder a format. Each clears the cause and out when it starts; on failure it
// returns false with the cause in the last error, and out holds no pixels and sides of 0. Those
// without a budget decode within the pixel budget alone.
bool DecodeBmp(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out);
bool DecodeTga(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out);
bool DecodePng(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out);
bool DecodeJpeg(io::ByteView bytes, const ImageBudget& budget, DecodedImage& out);
bool DecodeBmp(io::ByteView bytes, DecodedImage& out);
bool DecodeTga(io::ByteView bytes, DecodedImage& out);
bool DecodePng(io::ByteView bytes, DecodedImage& out);
bool DecodeJpeg(io::ByteView bytes, DecodedImage& out);
bool DecodeImage(io::ByteView bytes, ImageFormat format, DecodedImage& out);

// File entries, with the same results and causes, save that a file that does not open fails
// with "cannot open PATH" and an exception's cause starts with PATH instead of the format. BMP
// and TGA read the rows straight from the file into the pixels; PNG and JPEG read the whole
// file, then decode it as bytes.
bool ReadBmpFile(const std::string& path, const ImageBudget& budget, DecodedImage& out);
bool ReadTgaFile(const std::string& path, const ImageBudget& budget, DecodedImage& out);
bool ReadPngFile(const std::string& path, const ImageBudget& budget, DecodedImage& out);
bool ReadJpegFile(const std::string& path, const ImageBudget& budget, DecodedImage& out);
bool ReadImageFile(const std::string& path, ImageFormat format, const ImageBudget& budget,
                   DecodedImage& out);
bool ReadBmpFile(const std::string& path, DecodedImage& out);
bool ReadTgaFile(const std::string& path, DecodedImage& out);
bool ReadPngFile(const std::string& path, DecodedImage& out);
bool ReadJpegFile(const std::string& path, DecodedImage& out);

}  // namespace kx::graphics::image
