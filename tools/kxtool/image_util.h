// Image reading and writing for kxtool's commands: the engine's readers and writers, plus the
// four-letter ".jpeg" extension, which the engine's own extension choice does not recognise.
#pragma once

#include <string>

#include "command.h"
#include "image/texture.h"

namespace kxtool {

inline bool ReadImage(kx::graphics::Texture& texture, const std::string& path) {
    if (LowerExtension(path) == "jpeg") {
        texture.fileName = path;
        return texture.ReadJpeg(path);
    }
    return texture.LoadImage(path);
}

inline bool WriteImage(kx::graphics::Texture& texture, const std::string& path) {
    return LowerExtension(path) == "jpeg" ? texture.WriteJpeg(path) : texture.SaveImage(path);
}

}  // namespace kxtool
