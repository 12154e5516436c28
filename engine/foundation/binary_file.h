// The binary file stream every format reads and writes its fields through. Fields are the
// little-endian memory images of their values with no padding. A read that meets the end of the
// file leaves its target as it was; composite fields are read component by component.
#pragma once

#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/last_error.h"
#include "foundation/math.h"

namespace kx::io {

// Four ASCII characters, first character first, compared as one 32-bit value.
struct Magic {
    uint32_t value = 0;

    constexpr Magic() = default;
    constexpr explicit Magic(uint32_t v) : value(v) {}
    static constexpr Magic FromText(const char (&text)[5]) {
        return Magic(uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
                     uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24);
    }
    constexpr bool operator==(const Magic&) const = default;
};

class OutputFile;

class BinaryFile {
  public:
    static constexpr int kWrite = 0;
    static constexpr int kRead = 1;

    int mode = -1;  // mode of the latest Open

    BinaryFile();
    // Opens unless the path is empty.
    BinaryFile(const std::string& path, int mode);
    ~BinaryFile();

    // Mode 1 reads, mode 0 writes (truncating); any other mode fails and leaves the stream closed.
    // Reading opens only a regular file; a failed read open leaves the cause.
    bool Open(const std::string& path, int openMode);
    // Opens path for writing (mode 0) through a safe output file: unless Finish reports every
    // write on the disk, a file this call created is removed again. The savers use it.
    bool Create(const std::string& path);
    void Close();
    // Flushes and closes; true when every write since Open or Create reached the file. Writers
    // check it so that a full disk is not reported as a saved file.
    bool Finish();
    bool IsOpen() const;
    // True once a read has met the end of the file.
    bool AtEnd() const { return hitEnd; }

    BinaryFile& operator>>(int32_t& v);
    BinaryFile& operator>>(uint32_t& v);
    BinaryFile& operator>>(float& v);
    BinaryFile& operator>>(uint8_t& v);
    BinaryFile& operator>>(uint16_t& v);
    BinaryFile& operator>>(std::string& s);  // appends up to the terminating 0, which is consumed
    BinaryFile& operator>>(Magic& m);
    BinaryFile& operator>>(math::V2& v);
    BinaryFile& operator>>(math::V3& v);
    BinaryFile& operator>>(math::V4& v);
    BinaryFile& operator>>(math::Mat33& m);
    BinaryFile& operator>>(math::Mat44& m);

    BinaryFile& operator<<(int32_t v);
    BinaryFile& operator<<(uint32_t v);
    BinaryFile& operator<<(float v);
    BinaryFile& operator<<(uint8_t v);
    BinaryFile& operator<<(uint16_t v);
    BinaryFile& operator<<(const std::string& s);
    BinaryFile& operator<<(const char* s);
    BinaryFile& operator<<(Magic m);
    BinaryFile& operator<<(const math::V2& v);
    BinaryFile& operator<<(const math::V3& v);
    BinaryFile& operator<<(const math::V4& v);
    BinaryFile& operator<<(const math::Mat33& m);
    BinaryFile& operator<<(const math::Mat44& m);

    // Bytes from the current read position to the end of the file; loaders bound their counts by
    // it before reserving memory.
    uint64_t BytesLeft();
    // Reads exactly n bytes into out, for blocks of fields; false (and AtEnd) when fewer arrive.
    bool ReadBlock(void* out, uint64_t n);

  private:
    std::fstream stream;
    std::unique_ptr<OutputFile> output;  // set by Create

    bool hitEnd = false;
    bool writeFailed = false;

    // Reads exactly n bytes into a scratch buffer; copies them to out only when all arrived.
    bool ReadExact(void* out, std::streamsize n);
    void Write(const void* data, std::streamsize n);
};

// Keeps the cause already set (it names what failed) or sets "`path` not written"; 0.
int SaveFailed(const std::string& path);

// The frame every binary saver runs in, the mirror of LoadBinary (field_reader.h). It clears the
// cause and refuses a null object ("no `kind` to save to `path`") and whatever savable(object)
// refuses (savable sets the cause) before the path is touched, so a refused save leaves an
// existing file as it was. Then it creates path through a safe output file, writes the magic and
// hands the file to write(file, object). 1 when every byte reached the disk; 0 otherwise, with a
// cause for every failure: the one the output file or savable set, which says more than any
// general line, or the text of an exception (bad_alloc, length_error). A file this call created
// is removed again unless it was written whole.
template <typename T, typename Savable, typename Write>
int SaveBinary(const std::string& path, Magic magic, const char* kind, const T* object,
               Savable&& savable, Write&& write) {
    ClearLastError();
    if (!object) {
        SetLastError("no %s to save to %s", kind, path.c_str());
        return 0;
    }
    try {
        if (!savable(*object))
            return SaveFailed(path);
        BinaryFile file;
        if (!file.Create(path))
            return SaveFailed(path);
        file << magic;
        write(file, *object);
        return file.Finish() ? 1 : SaveFailed(path);
    } catch (const std::exception& e) {
        SetLastError("%s: %s", path.c_str(), e.what());
        return 0;
    }
}

}  // namespace kx::io
