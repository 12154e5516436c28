// io::Arena and its allocator: storage carved in order and aligned, the heap once the arena is
// full or closed, and an arena that lives as long as any container holding its storage (ASan
// reports storage used after it was freed, or freed the wrong way).
#include "foundation/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using kx::io::Arena;
using kx::io::ArenaAllocator;
using Values = std::vector<uint64_t, ArenaAllocator<uint64_t>>;

TEST(Arena, CarvesAlignedBlocksInOrderUntilFullOrClosed) {
    Arena arena(64);
    const uintptr_t base = reinterpret_cast<uintptr_t>(arena.block.get());
    struct Take {
        size_t bytes, align;
        bool fits;
        size_t at;  // offset from the block's start, when it fits
    };
    const Take takes[] = {
        {3, 1, true, 0},   {8, 8, true, 8},   {16, 16, true, 16},
        {40, 8, false, 0}, {32, 8, true, 32}, {1, 1, false, 0},
    };
    for (const Take& t : takes) {
        void* p = arena.Take(t.bytes, t.align);
        ASSERT_EQ(p != nullptr, t.fits) << t.bytes << " bytes";
        if (p) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) - base, t.at) << t.bytes << " bytes";
            EXPECT_TRUE(arena.Holds(p));
        }
    }
    Arena closed(64);
    closed.Close();
    EXPECT_EQ(closed.Take(8, 8), nullptr);
    int onTheStack = 0;
    EXPECT_FALSE(closed.Holds(&onTheStack));
}

// Alignment is of the address: a block from the heap need not start on a 64-byte boundary, and
// then an offset that is a multiple of 64 is not.
TEST(Arena, AlignsTheAddressNotTheOffset) {
    // Blocks of sizes around 100 bytes until one starts off a 64-byte boundary (heaps align to
    // 16; the sanitizer's heap places blocks of some sizes on 64), kept alive so that each is new.
    std::vector<std::unique_ptr<Arena>> arenas;
    Arena* off = nullptr;
    while (!off && arenas.size() < 64) {
        const size_t bytes = 80 + 8 * (arenas.size() % 16);
        Arena& arena = *arenas.emplace_back(std::make_unique<Arena>(bytes));
        if (reinterpret_cast<uintptr_t>(arena.block.get()) % 64 != 0)
            off = &arena;
    }
    if (!off)
        GTEST_SKIP() << "the heap gave 64 blocks on 64-byte boundaries";
    const uintptr_t base = reinterpret_cast<uintptr_t>(off->block.get());
    ASSERT_NE(off->Take(1, 1), nullptr);
    const auto taken = reinterpret_cast<uintptr_t>(off->Take(16, 64));
    EXPECT_EQ(taken % 64, 0u);
    EXPECT_EQ(taken, (base + 1 + 63) / 64 * 64) << "the first boundary after the byte taken";
    EXPECT_EQ(off->used, taken - base + 16);
}

TEST(Arena, ContainersKeepTheirArenaAliveAndGrowIntoTheHeap) {
    auto arena = std::make_shared<Arena>(4 * sizeof(uint64_t));
    const ArenaAllocator<uint64_t> fromArena(arena);
    Values a(fromArena), b(fromArena);
    a.assign({1, 2});
    b.assign({3, 4});
    ASSERT_TRUE(arena->Holds(a.data()) && arena->Holds(b.data()));
    arena->Close();

    // Growing past what was carved takes heap storage and leaves the neighbour as it was.
    a.push_back(5);
    EXPECT_FALSE(arena->Holds(a.data()));
    EXPECT_EQ(b, Values({3, 4}));

    // A copy has heap storage; a move keeps the arena's, which outlives the last owner's handle.
    const Values copy = b;
    EXPECT_FALSE(arena->Holds(copy.data()));
    Values moved(std::move(b));
    const uint64_t* carved = moved.data();
    EXPECT_TRUE(arena->Holds(carved));
    arena.reset();
    EXPECT_EQ(moved, Values({3, 4}));
    Values assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), carved);
    EXPECT_EQ(a, Values({1, 2, 5}));
}

}  // namespace
