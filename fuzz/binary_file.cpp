// Reads every field kind from arbitrary bytes: short reads must leave targets alone and never
// read past the file.
#include <cstdint>
#include <string>

#include "foundation/binary_file.h"
#include "support/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kx::test::WriteTempFile("input.bin", data, size);
    kx::io::BinaryFile f;
    if (!f.Open(path, kx::io::BinaryFile::kRead))
        return 0;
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
    // Every pass reads at least the magic, so the loop ends at the end of the file.
    while (!f.AtEnd()) {
        f >> magic >> i >> u >> x >> b >> s >> text >> v2 >> v3 >> v4 >> m33 >> m44;
        text.clear();
        (void)f.BytesLeft();
    }
    return 0;
}
