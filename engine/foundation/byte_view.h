// Bounds for what a file can justify, and reads of little-endian fields from bytes in memory
// that refuse to leave them. Every loader sizes its counts by these checks before it reserves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kx::io {

// When a file does not bound a count by its own bytes (a vertex count with no frames stored,
// say), yet later work allocates that many entries, this cap stands in.
constexpr int64_t kMaxUnbackedCount = int64_t(1) << 20;

// True when count elements of elementBytes each fit in bytesLeft; 64-bit, without overflow.
constexpr bool FitsIn(int64_t count, uint64_t elementBytes, uint64_t bytesLeft) {
    if (count < 0)
        return false;
    return elementBytes == 0 || static_cast<uint64_t>(count) <= bytesLeft / elementBytes;
}

// Little-endian fields at byte offsets of a block in memory; the block is not owned. Reads
// outside the block are the caller's fault: check with Holds first.
class ByteView {
  public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int64_t Size() const { return static_cast<int64_t>(size_); }
    const uint8_t* Data() const { return data_; }
    // True when [offset, offset + count * elementBytes) lies inside the block.
    bool Holds(int64_t offset, int64_t count, int64_t elementBytes) const {
        if (count == 0)
            return true;
        if (offset < 0 || offset > Size() || elementBytes < 0)
            return false;
        return FitsIn(count, static_cast<uint64_t>(elementBytes),
                      static_cast<uint64_t>(Size() - offset));
    }

    uint8_t U8(int64_t at) const { return data_[static_cast<size_t>(at)]; }
    uint16_t U16(int64_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
    int16_t I16(int64_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(int64_t at) const {
        return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
    }
    int32_t I32(int64_t at) const { return static_cast<int32_t>(U32(at)); }
    float F32(int64_t at) const {
        const uint32_t bits = U32(at);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Stores little-endian fields into a block of bytes (image headers and the like).
inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

}  // namespace kx::io
