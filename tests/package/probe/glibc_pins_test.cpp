// The glibc functions the NuGet package's library calls through their oldest versions
// (tools/package/glibc_pins.c) answer as the current ones do, and the unwinder's object lookup
// finds the same frame tables as glibc's own _dl_find_object.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "support/scratch_dir.h"

extern "C" {
// The wrappers are called by their own names so that one program can compare them with the plain
// functions. If these symbols were redirected with the linker's --wrap option here, both sides
// would reach the wrapper and the comparisons would prove nothing.
int __wrap__dl_find_object(void* pc, struct dl_find_object* result);
int __wrap_fstat(int fd, struct stat* st);
int __wrap_stat(const char* path, struct stat* st);
int __wrap_lstat(const char* path, struct stat* st);
double __wrap_pow(double x, double y);
}

namespace {

// Only its address is used, as a place known to lie in the test's own code.
void* CodeOfThisProgram() {
    return reinterpret_cast<void*>(&CodeOfThisProgram);
}

TEST(GlibcPins, ObjectLookupFindsTheFrameTablesGlibcFinds) {
    const struct {
        const char* what;
        void* pc;
    } cases[] = {
        {"this program", reinterpret_cast<void*>(&CodeOfThisProgram)},
        {"libc", reinterpret_cast<void*>(&::write)},
        {"libstdc++", reinterpret_cast<void*>(&std::terminate)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both start zeroed, so a map end the lookup left unset stays null and fails the range
        // check below.
        dl_find_object expected{}, found{};
        ASSERT_EQ(_dl_find_object(c.pc, &expected), 0);
        ASSERT_EQ(__wrap__dl_find_object(c.pc, &found), 0);
        EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame);
        // The range need only contain the address, start included and end excluded; it is not
        // compared with glibc's.
        EXPECT_LE(found.dlfo_map_start, c.pc);
        EXPECT_GT(found.dlfo_map_end, c.pc);
    }
    dl_find_object nothing{};
    // No loaded object covers address 16, so the lookup must report failure with -1.
    EXPECT_EQ(__wrap__dl_find_object(reinterpret_cast<void*>(uintptr_t{16}), &nothing), -1);
}

// Compares chosen fields, not the whole struct, whose reserved bytes and access time are no part
// of the promise.
void ExpectSameStat(const struct stat& found, const struct stat& expected) {
    EXPECT_EQ(found.st_dev, expected.st_dev);
    EXPECT_EQ(found.st_ino, expected.st_ino);
    EXPECT_EQ(found.st_mode, expected.st_mode);
    EXPECT_EQ(found.st_size, expected.st_size);
    EXPECT_EQ(found.st_mtim.tv_sec, expected.st_mtim.tv_sec);
    EXPECT_EQ(found.st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
}

TEST(GlibcPins, StatFamilyFillsWhatTheCurrentOnesFill) {
    kx::test::ScratchDir dir;
    const std::string file = dir.Path("seven.bin"), link = dir.Path("link");
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("7 bytes", out);
        // Closing flushes the buffered text; before that the file could still have size 0. fputs
        // writes no terminating zero, hence 7 bytes and not 8.
        std::fclose(out);
    }
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    // The word struct is needed because the function stat hides the type of the same name.
    struct stat expected {
    }, found{};
    ASSERT_EQ(::stat(link.c_str(), &expected), 0);
    ASSERT_EQ(__wrap_stat(link.c_str(), &found), 0);
    ExpectSameStat(found, expected);
    // stat follows the link, so this is the size of the file and not of the link.
    EXPECT_EQ(found.st_size, 7);

    ASSERT_EQ(::lstat(link.c_str(), &expected), 0);
    ASSERT_EQ(__wrap_lstat(link.c_str(), &found), 0);
    ExpectSameStat(found, expected);
    // found still held the regular file's mode from the call above, so this also shows that lstat
    // overwrote it.
    EXPECT_TRUE(S_ISLNK(found.st_mode));

    FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(::fstat(fileno(in), &expected), 0);
    ASSERT_EQ(__wrap_fstat(fileno(in), &found), 0);
    std::fclose(in);
    ExpectSameStat(found, expected);

    // Cleared first, so that ENOENT below can only come from this call.
    errno = 0;
    EXPECT_EQ(__wrap_stat(dir.Path("missing").c_str(), &found), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(GlibcPins, PowGivesTheSameBits) {
    const double inf = std::numeric_limits<double>::infinity();
    // Besides ordinary values, the pairs reach the edges: 0 ^ -1 is infinite, 1e308 ^ 10
    // overflows, 2 ^ -1080 underflows to zero and -8 ^ (1/3) is NaN.
    const struct {
        double x, y;
    } cases[] = {{2, 10},       {10, -3},      {0.5, 0.45455}, {255.0 / 256, 2.2},
                 {1e-300, 0.5}, {-8, 1.0 / 3}, {-2, 3},        {0, -1},
                 {inf, -2},     {1e308, 10},   {2, -1080},     {0.999999, 1e7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " ^ " + std::to_string(c.y));
        const double expected = std::pow(c.x, c.y), found = __wrap_pow(c.x, c.y);
        // A NaN may carry different bits and still be a right answer, so only its kind is checked.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(found));
        } else {
            // Comparing the bits also catches a difference in the last place or in the sign of
            // zero, which == would miss for zeros.
            uint64_t a, b;
            std::memcpy(&a, &expected, sizeof a);
            std::memcpy(&b, &found, sizeof b);
            EXPECT_EQ(b, a);
        }
    }
}

}  // namespace
