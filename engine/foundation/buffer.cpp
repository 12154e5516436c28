#include "foundation/buffer.h"

#include <cstdint>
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

// The bytes to allocate for a block of n: n, or n rounded up to whole 2 MiB pages (see
// ForOverwrite); 0 for a block that stays in small pages.
size_t LargeSize(size_t n, bool shortLived) noexcept {
    if (n > SIZE_MAX / 2)
        return 0;
    const size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
    if ((shortLived && n >= kHugePage / 2) || rounded - n <= n / 4)
        return rounded;
    return n >= kHugePage ? n : 0;
}

// A block aligned to the 2 MiB page, whose whole 2 MiB pieces are marked for huge pages: where
// transparent huge pages are on ("always" or "madvise"), the first write to each piece faults in
// one page; where they are off, the advice changes nothing. A tail beyond the last whole piece
// stays in small pages.
uint8_t* AllocateLarge(size_t bytes) noexcept {
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, bytes) != 0)
        return nullptr;
    madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // advice only; may fail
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

Buffer Buffer::ForOverwrite(size_t n, bool shortLived) noexcept {
    Buffer buffer;
#ifdef __linux__
    if (const size_t bytes = LargeSize(n, shortLived)) {
        buffer.data_ = AllocateLarge(bytes);
        buffer.aligned_ = buffer.data_ != nullptr;
    }
#else
    static_cast<void>(shortLived);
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
