// `kxtool info IMAGE`: size, byte order and first pixel of an image, read with the engine's
// texture readers.
#include <cstdio>
#include <iostream>

#include "command.h"
#include "image_util.h"

namespace kxtool {

namespace {

int ImageInfo(const std::string& path, bool json, bool /*vertices*/) {
    kx::graphics::Texture texture;
    if (!ReadImage(texture, path))
        return FailWithCause("info: cannot read image " + path);
    const uint8_t* p = texture.pixels.get();
    if (json) {
        std::cout << "{\"fileName\": " << JsonString(path) << ", \"width\": " << texture.width
                  << ", \"height\": " << texture.height
                  << ", \"redFirst\": " << (texture.redFirst ? "true" : "false")
                  << ", \"firstPixel\": [" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                  << ", " << int(p[3]) << "]}\n";
    } else {
        std::cout << "image " << path << "\n"
                  << "  width      " << texture.width << "\n"
                  << "  height     " << texture.height << "\n"
                  << "  redFirst   " << (texture.redFirst ? "true" : "false") << "\n"
                  << "  firstPixel " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " "
                  << int(p[3]) << (texture.redFirst ? " (R G B A)" : " (B G R A)") << "\n";
    }
    return kOk;
}

const RegisterInfo kImageInfo({{"bmp", "tga", "png", "jpg", "jpeg"}, ImageInfo});

}  // namespace
}  // namespace kxtool
