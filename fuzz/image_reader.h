// One image reader under fuzzing: it either fails cleanly (false, no pixels) or yields pixels, and
// it closes its file whichever way it ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "image/texture.h"
#include "support/scratch_dir.h"

namespace kxfuzz {

inline int LowestFreeDescriptor() {
    const int fd = dup(STDERR_FILENO);
    if (fd >= 0)
        close(fd);
    return fd;
}

using ImageReader = bool (kx::graphics::Texture::*)(const std::string& path);

inline int FuzzImageReader(ImageReader read, const char* name, const uint8_t* data, size_t size) {
    const std::string path = kx::test::WriteTempFile(name, data, size);
    kx::graphics::Texture texture;
    const int freeDescriptor = LowestFreeDescriptor();
    if ((texture.*read)(path) != (texture.pixels != nullptr))
        __builtin_trap();
    if (LowestFreeDescriptor() != freeDescriptor)
        __builtin_trap();
    texture.SetOrder(!texture.redFirst);
    return 0;
}

}  // namespace kxfuzz
