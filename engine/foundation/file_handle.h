// A C stdio file that closes itself, for the readers that work on FILE* (libpng, libjpeg, the
// line-by-line manifest reader).
#pragma once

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

}  // namespace kx::io
