// Reads every field kind from arbitrary bytes: short reads must leave targets alone and never
// read past the file.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/binary_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/kx_fuzz_binary_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    {
        kx::io::BinaryFile f;
        if (f.Open(path, kx::io::BinaryFile::kRead)) {
            int32_t i = 0;
            uint32_t u = 0;
            float x = 0;
            uint8_t b = 0;
            uint16_t s = 0;
            std::string text;
            kx::io::Magic magic;
            kx::math::V2 v2;
            kx::math::V3 v3;
            kx::math::V4 v4;
            kx::math::Mat33 m33;
            kx::math::Mat44 m44;
            while (!f.AtEnd()) {
                f >> magic >> i >> u >> x >> b >> s >> text >> v2 >> v3 >> v4 >> m33 >> m44;
                text.clear();
                (void)f.BytesLeft();
            }
        }
    }
    unlink(path);
    return 0;
}
