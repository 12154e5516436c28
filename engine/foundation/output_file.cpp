#include "foundation/output_file.h"

#include <filesystem>
#include <memory>

#include "foundation/last_error.h"
#include "platform/file_open.h"

namespace kx::io {

OutputFile::OutputFile(const std::string& path) : path(path) {
    std::error_code ec;
    created = !std::filesystem::exists(platform::PathOf(path), ec) && !ec;
    file = platform::OpenFile(path, "wb");
    if (!file) {
        SetLastError("cannot open %s for writing", path.c_str());
        return;
    }
    // The stream's default buffer is one disk block, so a save reached the kernel in 4 KiB
    // writes, and the page cache then held the file in 4 KiB pages: reading it back while
    // cached cost about four times what it costs from the larger pages that large writes get.
    // The C library ignores the size unless it is given the buffer.
    buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    std::setvbuf(file, buffer.get(), _IOFBF, kBufferBytes);
}

OutputFile::~OutputFile() {
    if (!file)
        return;
    std::fclose(file);
    Discard();
}

void OutputFile::Discard() {
    if (created)
        platform::RemoveFile(path);
}

bool OutputFile::Write(const void* data, size_t n) {
    if (!file || failed)
        return false;
    if (n != 0 && std::fwrite(data, 1, n, file) != n) {
        failed = true;
        SetLastError("writing %s failed", path.c_str());
    }
    return !failed;
}

bool OutputFile::Commit() {
    if (!file)
        return false;
    const bool ok = !failed && std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (ok && closed)
        return true;
    if (!failed)
        SetLastError("writing %s failed (the disk may be full)", path.c_str());
    Discard();
    return false;
}

}  // namespace kx::io
