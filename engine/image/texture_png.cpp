/*
 * PNG is refused both ways: reading returns FailImage(), writing false.
 */
#include "image/texture.h"
namespace kx::graphics {
bool Texture::ReadPng(const std::string&) {
    return FailImage();
}
bool Texture::WritePng(const std::string&) {
    return false;
}
}  // namespace kx::graphics
