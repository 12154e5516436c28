// Feeds arbitrary bytes to the TGA reader.
#include "image_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kxfuzz::FuzzImageReader(&kx::graphics::Texture::ReadTga, "input.tga", data, size);
}
