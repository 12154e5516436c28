#include "image_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kx::test {

Bytes& Bytes::U8(uint32_t v) {
    data.push_back(uint8_t(v));
    return *this;
}
Bytes& Bytes::U16(uint32_t v) {
    return U8(v).U8(v >> 8);
}
Bytes& Bytes::U32(uint32_t v) {
    return U16(v).U16(v >> 16);
}
Bytes& Bytes::Raw(const std::vector<uint8_t>& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
}
Bytes& Bytes::Fill(size_t n, uint8_t value) {
    data.insert(data.end(), n, value);
    return *this;
}

std::vector<uint8_t> BmpFile(const BmpFields& f) {
    const uint32_t headersEnd =
        14 + f.headerSize + uint32_t(f.masks.size()) * 4 + uint32_t(f.palette.size()) * 4;
    const uint32_t offset = f.dataOffset < 0 ? headersEnd : uint32_t(f.dataOffset);
    Bytes b;
    b.U8('B').U8('M').U32(offset + uint32_t(f.pixelData.size())).U16(0).U16(0).U32(offset);
    b.U32(f.headerSize).U32(uint32_t(f.width)).U32(uint32_t(f.height)).U16(1).U16(f.bitCount);
    b.U32(f.compression).U32(f.imageSize).U32(2835).U32(2835).U32(f.colours).U32(0);
    if (f.headerSize > 40)
        b.Fill(f.headerSize - 40);
    for (uint32_t m : f.masks) b.U32(m);
    for (const auto& entry : f.palette) b.U8(entry[0]).U8(entry[1]).U8(entry[2]).U8(entry[3]);
    if (b.data.size() < offset)
        b.Fill(offset - b.data.size());
    b.data.resize(offset);
    return b.Raw(f.pixelData).data;
}

std::vector<uint8_t> TgaFile(const TgaFields& f) {
    Bytes b;
    b.U8(uint32_t(f.id.size())).U8(f.colourMapType).U8(f.imageType).Fill(9);
    b.U16(f.width).U16(f.height).U8(f.depth).U8(f.descriptor);
    b.Raw(std::vector<uint8_t>(f.id.begin(), f.id.end()));
    return b.Raw(f.pixelData).data;
}

namespace {

// The folder lives as long as the test program and is removed with everything in it at exit.
struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kx_test_" + std::to_string(getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::string TempPath(const std::string& name) {
    static TempFolder folder;
    return (folder.path / name).string();
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = TempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t n) {
    if (bytes.size() > n)
        bytes.resize(n);
    return bytes;
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::string TestDataPath(const std::string& relative) {
    return std::string(KX_TESTDATA_DIR) + "/" + relative;
}

}  // namespace kx::test
