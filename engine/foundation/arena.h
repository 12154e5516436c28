// Many small blocks carved one after another from one large one, for data that is made all at
// once and lives as long, such as a model's key frames: a thousand frames of 9 KiB each from
// the heap fault a 4 KiB page at a time, while one block of their total size faults in 2 MiB
// pages where the system offers them (see Buffer). The large block lives while any container
// that took storage from it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "foundation/buffer.h"

namespace kx::io {

class Arena {
  public:
    Buffer block;
    size_t size = 0;
    size_t used = 0;
    bool open = true;  // storage is carved only until Close

    // An arena of bytes bytes; its block is null when the memory cannot be had, and then every
    // Take gives null.
    explicit Arena(size_t bytes);

    // bytes aligned to align, or null when they do not fit in what is left or the arena is closed.
    void* Take(size_t bytes, size_t align) noexcept;
    // Ends carving: what is left stays unused. Containers that grow later take heap storage, so
    // a closed arena is only read and may be shared between threads.
    void Close() noexcept { open = false; }
    bool Holds(const void* p) const noexcept;
};

// An allocator that takes storage from its arena while it can and from the heap otherwise.
// Storage from the arena is given back with the arena; moving a container keeps its arena,
// copying one gives the copy heap storage.
template <class T>
class ArenaAllocator {
  public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    std::shared_ptr<Arena> arena;

    ArenaAllocator() noexcept = default;
    explicit ArenaAllocator(std::shared_ptr<Arena> from) noexcept : arena(std::move(from)) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena(other.arena) {}  // NOLINT

    T* allocate(size_t n) {
        if (arena && n > 0 && n <= SIZE_MAX / sizeof(T)) {
            if (void* p = arena->Take(n * sizeof(T), alignof(T)))
                return static_cast<T*>(p);
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (!arena || !arena->Holds(p))
            std::allocator<T>().deallocate(p, n);
    }
    ArenaAllocator select_on_container_copy_construction() const { return ArenaAllocator(); }

    // Storage from one can be given back through the other.
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept {
        return arena == other.arena;
    }
};

}  // namespace kx::io
