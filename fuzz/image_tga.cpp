// Feeds arbitrary bytes to the TGA reader through a file, as the reader only takes paths.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/texture.h"

namespace {

int LowestFreeDescriptor() {
    const int fd = dup(STDERR_FILENO);
    if (fd >= 0)
        close(fd);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kx_fuzz_image_" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    kx::graphics::Texture texture;
    const int freeDescriptor = LowestFreeDescriptor();
    if (texture.ReadTga(path) != (texture.pixels != nullptr))
        __builtin_trap();
    // The reader must have closed the file, whichever way it ended.
    if (LowestFreeDescriptor() != freeDescriptor)
        __builtin_trap();
    texture.SetOrder(!texture.redFirst);
    std::remove(path.c_str());
    return 0;
}
