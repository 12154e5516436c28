// io::Buffer: blocks that are not zeroed, large ones aligned for huge pages, and blocks put in
// from new uint8_t[] freed their own way (ASan reports a block freed the wrong way).
#include "foundation/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace {

using kx::io::Buffer;

constexpr size_t kMiB = size_t(1) << 20;

// Writes every byte of a block, then reads every byte back: a block shorter than asked for
// fails under ASan, one that overlaps another fails here.
void ExpectWholeBlock(const Buffer& b, size_t n, uint8_t seed) {
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) wrong += b[i] != uint8_t(i * 7 + seed);
    EXPECT_EQ(wrong, 0u) << n << " bytes";
}

TEST(Buffer, ForOverwriteGivesWholeBlocksOfEverySize) {
    const size_t sizes[] = {0, 1, 4095, 2 * kMiB - 1, 2 * kMiB, 4 * kMiB + 3, 6 * kMiB};
    for (size_t n : sizes) {
        const Buffer b = Buffer::ForOverwrite(n);
        ASSERT_TRUE(b) << n;
        ExpectWholeBlock(b, n, uint8_t(n));
#ifdef __linux__
        // Only a block that starts on a 2 MiB boundary can be faulted in 2 MiB pages.
        if (n >= 2 * kMiB) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % (2 * kMiB), 0u) << n;
        }
#endif
    }
}

TEST(Buffer, BlocksOfEitherOriginChangeHandsAndAreFreedTheirOwnWay) {
    Buffer large = Buffer::ForOverwrite(4 * kMiB);
    uint8_t* const block = large.get();
    Buffer moved(std::move(large));
    EXPECT_FALSE(large);
    EXPECT_TRUE(large == nullptr);
    EXPECT_EQ(moved.get(), block);

    // A block from new[] takes the place of an aligned one, and the other way round.
    moved.reset(new uint8_t[16]);
    ExpectWholeBlock(moved, 16, 1);
    moved = Buffer::ForOverwrite(3 * kMiB);
    ExpectWholeBlock(moved, 3 * kMiB, 2);
    moved = std::make_unique<uint8_t[]>(8);
    EXPECT_EQ(moved[7], 0);  // make_unique zeroes, as before
    Buffer other = Buffer::ForOverwrite(2 * kMiB);
    other = std::move(moved);
    EXPECT_FALSE(moved);
    ExpectWholeBlock(other, 8, 3);
    other.reset();
    EXPECT_FALSE(other);
    other = nullptr;
    EXPECT_TRUE(other == nullptr);
}

}  // namespace
