// A C stdio file that closes itself, for the readers that work on FILE* (libpng, libjpeg, the
// line-by-line manifest reader), the check that a reader opens only a regular file, and the two
// checked operations those readers share.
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

// Readers open only regular files: a FIFO blocks open() until a writer comes, a device can
// stream without end, a directory holds no bytes. True for a regular file; otherwise false, with
// the cause ("cannot open PATH", or "PATH is a FIFO, not a regular file"). The check never blocks.
bool CheckRegularFile(const std::string& path);

// Null, with the cause, when the file cannot be opened. A reading mode ("r", "rb") opens only a
// regular file (or a folder, which fails at its first read as before), checked on the opened
// descriptor itself.
File OpenFile(const std::string& path, const char* mode);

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
