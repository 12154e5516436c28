// An image buffer read from a BMP, TGA, PNG or JPEG file, plus the OpenGL texture made from it.
// Loading the image and creating the OpenGL texture are separate steps, so that models can be
// loaded before an OpenGL context exists.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/buffer.h"

namespace kx::graphics {

namespace image {
struct DecodedImage;
struct ImageBudget;
enum class ImageFormat;
}  // namespace image

class Texture {
  public:
    // Image side.
    std::string fileName;  // image file to load
    // Where a model found the image fileName names, when that was not where the name leads as
    // written but beside the model's file: the name then, and the absolute path of the file.
    std::string foundFor;
    std::string foundAt;
    int32_t width = 0;     // pixels per row
    int32_t height = 0;    // rows
    bool redFirst = true;  // true: R, G, B, A bytes per pixel; false: B, G, R, A
    // width * height * 4 bytes, row after row without padding, in the row order of the file:
    // BMP and TGA put the bottom row first, PNG and JPEG the top row. Null when no image is held.
    // Readers allocate it unzeroed (and large images in huge pages) and write every byte; a
    // block from new uint8_t[] or std::make_unique<uint8_t[]> can be put in as well.
    io::Buffer pixels;
    // BMP palette entries as stored (B, G, R, unused). Only a read of an image with a palette
    // writes them, and only the entries it reads; an 8-bit read writes all 256, those past the
    // file's palette black.
    uint8_t palette[256][4] = {};
    uint32_t redMask = 0;  // channel masks of 16-bit BMP images; only a 16-bit read sets them
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    int32_t jpegQuality = 75;  // quality used when writing JPEG
    // libjpeg is linked at build time, so there is no library to load and JPEG always works.
    bool jpegAvailable = true;

    // OpenGL side.
    uint32_t glName = 0;         // OpenGL texture name; 0 = no OpenGL texture
    int32_t wrapS = 0x2900;      // GL_CLAMP
    int32_t wrapT = 0x2900;      // GL_CLAMP
    int32_t minFilter = 0x2601;  // GL_LINEAR
    int32_t magFilter = 0x2601;  // GL_LINEAR

    Texture();
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    // Moving hands the pixels and the OpenGL texture over; the source is left empty.
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    // Reading (the reader is chosen by the last three characters of the path, any case).
    bool LoadImage(const std::string& path);
    // LoadImage within a budget of its own, such as what is left of a mesh's texture budget
    // (image/decoded_image.h).
    bool LoadImage(const std::string& path, const image::ImageBudget& budget);
    bool LoadFromFileName();
    // The file a model reads for fileName. While the model loads from namingPath: the name as
    // written, else the name beside the model's file (io::functions::FindNamedFile), and where
    // it was found is kept. Later, with no naming path (the model's InitTexture): the file found
    // then, so that an image found beside the model is read again from there; fileName itself
    // when it was found as written or has changed since.
    std::string LocateFile(const std::string& namingPath);
    bool ReadBmp(const std::string& path);
    bool ReadTga(const std::string& path);
    bool ReadPng(const std::string& path);
    bool ReadJpeg(const std::string& path);

    // Pixel helpers.
    bool SetOrder(bool red);  // false when the order was already `red`
    void SetAlpha(uint8_t alpha);
    // Fills pixels from rows of width 3-byte pixels, each followed by rowPad bytes to skip.
    void ExpandPixels(const uint8_t* source, int rowPad);

    // Writing: every writer takes the first row of pixels as the bottom row of the picture.
    bool SaveImage(const std::string& path);
    bool WriteBmp(const std::string& path);
    bool WriteTga(const std::string& path);
    bool WritePng(const std::string& path);
    bool WriteJpeg(const std::string& path);
    // Reads the current OpenGL viewport into pixels (bottom row first) and saves it when path is
    // not empty.
    bool Screenshot(const std::string& path);

    // OpenGL side; these need the current OpenGL context.
    void SetFilter(int minFilter, int magFilter);
    void SetWrap(int wrapS, int wrapT);
    void Generate();
    void Upload();
    void Bind();
    void DeleteGL();

  private:
    // Drops the image and reports failure, as every reader does when it gives up.
    bool FailImage();
    // Drops the image, then takes what the format's file decoder reads from path within budget,
    // and the BMP palette and masks as far as a BMP decode set them. A failed read leaves no
    // image. JPEG fails at once while no JPEG library is available.
    bool ReadFormat(image::ImageFormat format, const std::string& path,
                    const image::ImageBudget& budget);
    void TakeImage(image::DecodedImage& decoded);
    void TakeBmpTables(const image::DecodedImage& decoded);
    // Allocates width * height * 4 bytes for pixels after checking the image limits.
    bool AllocatePixels(int64_t w, int64_t h);
};

}  // namespace kx::graphics
