/*
 * Assembles BMP and TGA images in memory and gives tests small helpers around images and test
 * data. Neither builder checks its header fields against the palette or pixel data, so a test can
 * state a header that disagrees with what follows it. The folder helpers go through TestDataDir,
 * which reads the environment again on each call.
 */
#include "image_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#endif

namespace kx::test {

std::vector<uint8_t> BmpFile(const BmpFields& f) {
    const bool core = f.headerSize == 12;
    const uint32_t entryBytes = core ? 3 : 4;
    // The defaults give 14 + 40 = 54; a core header with two palette entries gives 14 + 12 + 2 * 3
    // = 32.
    const uint32_t headersEnd =
        14 + f.headerSize + uint32_t(f.masks.size()) * 4 + uint32_t(f.palette.size()) * entryBytes;
    const uint32_t offset = f.dataOffset < 0 ? headersEnd : uint32_t(f.dataOffset);
    ByteWriter b;
    b.U8('B').U8('M').U32(offset + uint32_t(f.pixelData.size())).U16(0).U16(0).U32(offset);
    ByteWriter info;
    if (core) {
        info.U32(12).U16(uint16_t(f.width)).U16(uint16_t(f.height)).U16(1).U16(f.bitCount);
    } else {
        info.U32(f.headerSize).U32(uint32_t(f.width)).U32(uint32_t(f.height)).U16(1);
        info.U16(f.bitCount).U32(f.compression).U32(f.imageSize).U32(2835).U32(2835);
        info.U32(f.colours).U32(0);
        // The fields above come to 40 bytes; this cuts them to a shorter header or pads a longer
        // one with zeros.
        info.bytes.resize(std::max<size_t>(f.headerSize, 12));
    }
    b.Raw(info.bytes);
    for (uint32_t m : f.masks) b.U32(m);
    for (const auto& entry : f.palette) {
        b.U8(entry[0]).U8(entry[1]).U8(entry[2]);
        if (!core)
            b.U8(entry[3]);
    }
    // An offset past the headers leaves a gap to fill (60 with default headers: 6 bytes); a
    // smaller one cuts the headers, so the pixel data starts exactly at offset.
    if (b.bytes.size() < offset)
        b.Fill(offset - b.bytes.size());
    b.bytes.resize(offset);
    return b.Raw(f.pixelData).bytes;
}

std::vector<uint8_t> TgaFile(const TgaFields& f) {
    ByteWriter b;
    b.U8(uint8_t(f.id.size())).U8(f.colourMapType).U8(f.imageType);
    b.U16(f.mapFirst).U16(f.mapLength).U8(f.mapEntryBits).Fill(4);
    b.U16(f.width).U16(f.height).U8(f.depth).U8(f.descriptor);
    b.Raw(std::vector<uint8_t>(f.id.begin(), f.id.end()));
    return b.Raw(f.colourMap).Raw(f.pixelData).bytes;
}

std::vector<uint8_t> HeldPixels(const kx::graphics::Texture& t) {
    if (!t.pixels)
        return {};
    return std::vector<uint8_t>(t.pixels.get(), t.pixels.get() + size_t(t.width) * t.height * 4);
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t n) {
    if (bytes.size() > n)
        bytes.resize(n);
    return bytes;
}

// On Windows the C runtime's descriptors: every file the engine opens holds one (/proc there
// would list Wine's own descriptors).
int OpenDescriptors() {
#ifdef _WIN32
    int n = 0;
    for (int fd = 0; fd < 8192; ++fd) n += _get_osfhandle(fd) != -1;
    return n;
#else
    int n = 0;
    // The iterator's own descriptor is counted too, so compare two counts instead of reading one
    // as absolute.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
#endif
}

std::string TestDataDir() {
    const char* named = std::getenv("KX_TESTDATA_DIR");
    // A variable set to nothing counts as unset.
    return named && named[0] != '\0' ? std::string(named) : std::string(KX_TESTDATA_DIR);
}

bool HaveTestData() {
    std::error_code ec;
    // The error_code overload returns false on failure instead of throwing.
    return std::filesystem::is_directory(TestDataDir(), ec);
}

std::string TestDataPath(const std::string& relative) {
    return TestDataDir() + "/" + relative;
}

}  // namespace kx::test
