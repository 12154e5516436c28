#include "image/texture.h"
namespace kx::graphics {
bool Texture::ReadTga(const std::string&) {
    return FailImage();
}
bool Texture::WriteTga(const std::string&) {
    return false;
}
}  // namespace kx::graphics
