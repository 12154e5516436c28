// The one way loaders read a BinaryFile: every field read is checked, the bytes left are kept
// by count (asking the stream would seek, and a seek throws the read buffer away), and every
// count is checked against those bytes before anything is reserved. A failed check records its
// cause in the last error.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/binary_file.h"
#include "foundation/byte_view.h"

namespace kx::io {

class FieldReader {
  public:
    // Measures the bytes left once, from the file's current position.
    explicit FieldReader(BinaryFile& file);

    uint64_t BytesLeft() const { return left_; }
    // Bytes read through this reader so far (the position, for causes).
    uint64_t Consumed() const { return start_ - left_; }

    // False when the file ended inside the field; the cause names the position.
    template <typename T>
    bool Read(T& value) {
        file_ >> value;
        Consume(sizeof value);
        return !file_.AtEnd() || Ended();
    }
    bool Read(std::string& text);
    // Exactly n bytes into out.
    bool ReadBlock(void* out, uint64_t n);
    // Elements that are their own little-endian memory image (float records and the like):
    // one block read on a little-endian machine, field by field elsewhere.
    template <typename T, typename Fields>
    bool ReadRecords(std::vector<T>& records, Fields&& readFields) {
        if constexpr (std::endian::native == std::endian::little) {
            return ReadBlock(records.data(), records.size() * sizeof(T));
        } else {
            for (T& record : records) {
                if (!readFields(*this, record))
                    return false;
            }
            return true;
        }
    }

    // True when count elements of elementBytes each fit in what is left (no cause recorded).
    bool Holds(int64_t count, uint64_t elementBytes) const {
        return FitsIn(count, elementBytes, left_);
    }
    // Holds, with the cause on failure: "`what` -5 is negative" or "`what` 2000000 needs
    // 48000000 bytes, the file has 1200 left".
    bool Need(const char* what, int64_t count, uint64_t elementBytes);
    // Reads an int32 count and checks it with Need.
    bool ReadCount(const char* what, int32_t& count, uint64_t elementBytes);

  private:
    BinaryFile& file_;
    uint64_t start_;
    uint64_t left_;

    void Consume(uint64_t bytes) { left_ = bytes < left_ ? left_ - bytes : 0; }
    // Records that the file ended early; always false.
    bool Ended();
};

}  // namespace kx::io
