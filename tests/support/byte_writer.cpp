/*
 * Appends values to one growing byte vector, low byte first. Wider integers and floats are split
 * down to U8, so U16 and U32 alone decide the byte order.
 */
#include "support/byte_writer.h"

#include <cstring>
#include <fstream>

namespace kx::test {

ByteWriter& ByteWriter::U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::U16(uint16_t v) {
    return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
}

ByteWriter& ByteWriter::U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
}

ByteWriter& ByteWriter::F32(float v) {
    uint32_t bits;
    // Takes the bit pattern instead of converting the value: 1.0f becomes 0x3F800000 and is stored
    // as 00 00 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

// Adds exactly width bytes: "ab" at width 4 gives 61 62 00 00, while a longer text is cut at width
// and gets no closing 0.
ByteWriter& ByteWriter::Text(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
}

ByteWriter& ByteWriter::CString(const std::string& text) {
    for (char c : text) U8(static_cast<uint8_t>(c));
    return U8(0);
}

ByteWriter& ByteWriter::Raw(const std::vector<uint8_t>& data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

ByteWriter& ByteWriter::Fill(size_t n, uint8_t value) {
    bytes.insert(bytes.end(), n, value);
    return *this;
}

bool ByteWriter::Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace kx::test
