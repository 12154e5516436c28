// `kxtool info IMAGE`: size, byte order and first pixel of an image, read with the engine's
// texture readers.
#include <cstdio>
#include <iostream>

#include "command.h"
#include "foundation/last_error.h"
#include "image_util.h"
#include "output.h"

namespace kxtool {

namespace {

int ImageInfo(const std::string& path, bool json, bool /*vertices*/) {
    kx::graphics::Texture texture;
    kx::io::ClearLastError();
    if (!ReadImage(texture, path))
        return FailWithCause("info: cannot read image " + path);
    // An image without pixels has no first pixel to show; zero stands in.
    const uint8_t none[4] = {};
    const bool empty = !texture.pixels || texture.width <= 0 || texture.height <= 0;
    const uint8_t* p = empty ? none : texture.pixels.get();
    if (json) {
        const std::string type = LowerExtension(path) == "jpeg" ? "jpg" : LowerExtension(path);
        PrintInfoJson(path, type,
                      TextureJson(texture).Add(
                          "firstPixel", JsonArray({std::to_string(p[0]), std::to_string(p[1]),
                                                   std::to_string(p[2]), std::to_string(p[3])})));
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
