// Little-endian field writer shared by the file builders, so a fixture is laid out field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

struct ByteWriter {
    std::vector<uint8_t> bytes;

    ByteWriter& U8(uint8_t v);
    ByteWriter& U16(uint16_t v);
    ByteWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    ByteWriter& U32(uint32_t v);
    ByteWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    ByteWriter& F32(float v);
    ByteWriter& Text(const std::string& text, size_t width);  // padded with 0 bytes
    ByteWriter& CString(const std::string& text);             // text plus one 0 byte
    ByteWriter& Raw(const std::vector<uint8_t>& data);
    ByteWriter& Fill(size_t n, uint8_t value = 0);
    bool Save(const std::string& path) const;
};

}  // namespace kx::test
