// The one way loaders read a BinaryFile: every field read is checked, the bytes left are kept
// by count (asking the stream would seek, and a seek throws the read buffer away), and every
// count is checked against those bytes before anything is reserved. A failed check records its
// cause in the last error.
#pragma once

#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_file.h"
#include "foundation/byte_view.h"
#include "foundation/last_error.h"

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
    // A count-then-elements section: the count as ReadCount reads and checks it (each element
    // takes at least minBytesPerElement in the file), refused above maxCount ("`what` 70000
    // exceeds the limit of 65536") where the file alone does not bound what the elements cost,
    // then list sized to it and each element read by readOne(reader, element) in order.
    template <typename T, typename ReadOne>
    bool ReadList(const char* what, uint64_t minBytesPerElement, std::vector<T>& list,
                  ReadOne&& readOne, int32_t maxCount = INT32_MAX) {
        int32_t count = 0;
        if (!ReadCount(what, count, minBytesPerElement))
            return false;
        if (count > maxCount)
            return Fail("%s %d exceeds the limit of %d", what, count, maxCount);
        list.resize(static_cast<size_t>(count));
        for (T& element : list) {
            if (!readOne(*this, element))
                return false;
        }
        return true;
    }
    // ReadList for elements that are their own memory image (see ReadRecords), each taking
    // sizeof(T) bytes in the file.
    template <typename T, typename Fields>
    bool ReadRecordList(const char* what, std::vector<T>& records, Fields&& readFields) {
        int32_t count = 0;
        if (!ReadCount(what, count, sizeof(T)))
            return false;
        records.resize(static_cast<size_t>(count));
        return ReadRecords(records, readFields);
    }

  private:
    BinaryFile& file_;
    uint64_t start_;
    uint64_t left_;

    void Consume(uint64_t bytes) { left_ = bytes < left_ ? left_ - bytes : 0; }
    // Records that the file ended early; always false.
    bool Ended();
};

// The frame every binary loader runs in: clears the cause, opens path, checks its magic (the cause
// then says the file is not a `kind`), and hands a FieldReader at the first field after it to
// read, which returns the new object or null. Exceptions (bad_alloc, length_error, the
// ios_failure of a path that opens but cannot be read) become a null result with their text.
template <typename Read>
auto LoadBinary(const std::string& path, Magic magic, const char* kind, Read&& read)
    -> decltype(read(std::declval<FieldReader&>())) {
    ClearLastError();
    try {
        BinaryFile file;
        if (!file.Open(path, BinaryFile::kRead))
            return nullptr;  // Open gave the cause
        FieldReader in(file);
        Magic found;
        if (!in.Read(found) || !(found == magic)) {
            const char text[5] = {char(magic.value), char(magic.value >> 8),
                                  char(magic.value >> 16), char(magic.value >> 24), 0};
            SetLastError("%s is not a %s (no %s magic)", path.c_str(), kind, text);
            return nullptr;
        }
        return read(in);
    } catch (const std::exception& e) {
        SetLastError("%s: %s", path.c_str(), e.what());
        return nullptr;
    }
}

}  // namespace kx::io
