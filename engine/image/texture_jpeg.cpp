/*
 * JPEG is refused both ways: reading returns FailImage(), writing false.
 */
#include "image/texture.h"
namespace kx::graphics {
bool Texture::ReadJpeg(const std::string&) {
    return FailImage();
}
bool Texture::WriteJpeg(const std::string&) {
    return false;
}
}  // namespace kx::graphics
