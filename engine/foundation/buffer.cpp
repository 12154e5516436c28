#include "foundation/buffer.h"

#include <cstdlib>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kx::io {

namespace {

#ifdef __linux__
constexpr size_t kHugePage = size_t(2) << 20;

// A block aligned to the 2 MiB page, whose whole 2 MiB pieces are marked for huge pages: where
// transparent huge pages are on ("always" or "madvise"), the first write to each piece faults in
// one page; where they are off, the advice changes nothing. The tail beyond the last whole piece
// stays in small pages, so a block never takes more memory than its size rounded to 4 KiB.
uint8_t* AllocateLarge(size_t n) noexcept {
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, n) != 0)
        return nullptr;
    madvise(block, n / kHugePage * kHugePage, MADV_HUGEPAGE);  // advice only; a failure is fine
    return static_cast<uint8_t*>(block);
}
#endif

}  // namespace

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), aligned_(std::exchange(other.aligned_, false)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        aligned_ = std::exchange(other.aligned_, false);
    }
    return *this;
}

Buffer::~Buffer() {
    Free();
}

Buffer Buffer::ForOverwrite(size_t n) noexcept {
    Buffer buffer;
#ifdef __linux__
    if (n >= kHugePage) {
        buffer.data_ = AllocateLarge(n);
        buffer.aligned_ = buffer.data_ != nullptr;
    }
#endif
    if (!buffer.data_)
        buffer.data_ = new (std::nothrow) uint8_t[n];
    return buffer;
}

void Buffer::reset(uint8_t* block) noexcept {
    Free();
    data_ = block;
}

void Buffer::Free() noexcept {
    if (aligned_)
        std::free(data_);
    else
        delete[] data_;
    data_ = nullptr;
    aligned_ = false;
}

}  // namespace kx::io
