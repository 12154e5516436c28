// Bytes that a reader writes whole before anything reads them, such as an image's pixels. They
// are not zeroed first (zeroing would touch every page twice), and a large block is placed so
// that it faults in 2 MiB pages where the system offers them: a 4 MiB image then costs two
// faults instead of a thousand, which is most of what a load into fresh memory pays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kx::io {

class Buffer {
  public:
    Buffer() = default;
    Buffer(std::nullptr_t) {}  // NOLINT: stands for "no block", as with a unique_ptr
    // Takes a block made with new uint8_t[], so that code written for a unique_ptr to an array
    // (reset(new uint8_t[n]), = std::make_unique<uint8_t[]>(n)) works unchanged.
    Buffer(std::unique_ptr<uint8_t[]> block) noexcept : data_(block.release()) {}  // NOLINT
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // n bytes holding whatever they held; an empty buffer when the memory cannot be had. n of 0
    // gives a block all the same, as new uint8_t[0] does. A block of 2 MiB or more takes 2 MiB
    // pages for its whole 2 MiB pieces, and any block takes them for its last piece too when
    // rounding up adds at most a quarter to its size (from 1.6 MiB on). A short-lived block (freed
    // by the load that made it, such as a file's bytes) is rounded up to whole 2 MiB pages from 1
    // MiB on: what it adds is given back straight away.
    static Buffer ForOverwrite(size_t n, bool shortLived = false) noexcept;

    uint8_t* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    bool operator==(std::nullptr_t) const { return data_ == nullptr; }
    uint8_t& operator[](size_t i) const { return data_[i]; }
    // Frees the block and takes block (made with new uint8_t[]) in its place.
    void reset(uint8_t* block = nullptr) noexcept;

  private:
    uint8_t* data_ = nullptr;
    bool aligned_ = false;  // from the aligned large-block path, freed with std::free

    void Free() noexcept;
};

}  // namespace kx::io
