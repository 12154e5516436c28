/*
 * Carves aligned pieces from one block by moving a single offset forward; no piece is given back
 * on its own.
 */
#include "foundation/arena.h"

#include <cstdint>

namespace kx::io {

Arena::Arena(size_t bytes) : block(Buffer::ForOverwrite(bytes)), size(block ? bytes : 0) {}

void* Arena::Take(size_t bytes, size_t align) noexcept {
    if (!open || !block)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.get());
    // Aligns the address, not the offset: base 1000, used 10 and align 16 give 1024 - 1000 = 24.
    const size_t at = (base + used + align - 1) / align * align - base;
    // The first test keeps size - at from wrapping below zero.
    if (at > size || bytes > size - at)
        return nullptr;
    used = at + bytes;
    return block.get() + at;
}

bool Arena::Holds(const void* p) const noexcept {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block.get());
    return block && at >= base && at - base < size;
}

}  // namespace kx::io
