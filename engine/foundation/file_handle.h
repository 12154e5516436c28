// A C stdio file that closes itself, for the readers that work on FILE* (libpng, libjpeg, the
// line-by-line manifest reader), and the two checked operations those readers share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kx::io {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Null when the file cannot be opened.
inline File OpenFile(const std::string& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode));
}

// Bytes from the current position to the end of the file; -1 when the file cannot seek. Readers
// bound what a header promises by it before they allocate.
inline int64_t BytesLeft(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, here, SEEK_SET) != 0)
        return -1;
    return end > here ? int64_t(end) - here : 0;
}

// Reads exactly n bytes into out; false when the file ends first.
inline bool ReadExact(std::FILE* f, void* out, size_t n) {
    return n == 0 || std::fread(out, 1, n, f) == n;
}

}  // namespace kx::io
