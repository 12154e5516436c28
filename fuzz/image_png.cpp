// Feeds arbitrary bytes to the PNG reader through a file, as the reader only takes paths.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kx_fuzz_image_" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    kx::graphics::Texture texture;
    if (texture.ReadPng(path) != (texture.pixels != nullptr))
        __builtin_trap();
    texture.SetOrder(!texture.redFirst);
    std::remove(path.c_str());
    return 0;
}
