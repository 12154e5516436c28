// The image writers as plain functions, one a format, each storing rows of 4-byte pixels that
// are already in the byte order the format keeps (BMP and TGA blue first, PNG and JPEG red
// first). Texture's writers put its pixels in that order and call these.
#pragma once

#include <cstdint>
#include <string>

namespace kx::graphics::image {

// What a writer stores: width * height pixels of 4 bytes, the first row the bottom of the
// picture. Null pixels: there is no image, and the writer fails.
struct ImageToWrite {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
};

// Each makes the file at path, kept only when the whole image and the final flush are written.
// False, with the cause in the last error, for no image, a file that cannot be made, a short
// write, a library failure or an exception.
bool WriteBmpFile(const ImageToWrite& image, const std::string& path);
bool WriteTgaFile(const ImageToWrite& image, const std::string& path);
bool WritePngFile(const ImageToWrite& image, const std::string& path);
bool WriteJpegFile(const ImageToWrite& image, const std::string& path, int quality);

}  // namespace kx::graphics::image
