// A file being written, so that a failed save leaves nothing half-written behind. When the
// writer created the file, it is removed again unless Commit() saw every byte reach the disk:
// any failed write, flush or close, or a writer that gives up before Commit, removes it. A path
// that existed before (possibly a device or someone else's file) is never removed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace kx::io {

class OutputFile {
  public:
    // Opens path for writing, truncating it; check with operator bool.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* get() const { return file; }
    explicit operator bool() const { return file != nullptr; }
    // False once any write has failed; later writes are skipped.
    bool Write(const void* data, size_t n);
    // Flushes and closes the file; true when everything was written.
    bool Commit();

  private:
    static constexpr size_t kBufferBytes = size_t(1) << 20;

    std::string path;
    bool created = false;
    bool failed = false;
    std::unique_ptr<char[]> buffer;  // the stream's, so it outlives every close of file
    std::FILE* file = nullptr;

    void Discard();
};

}  // namespace kx::io
