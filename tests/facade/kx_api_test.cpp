// The C ABI as a C program sees it: neutral answers without a server, null-safe strings, the
// last error after a failure, and the offscreen context's life on one thread and across two.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "c_client.h"
#include "facade/kx_api.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "platform/counter.h"
#include "platform/gl_headers.h"
#include "support/current_context.h"

namespace {

TEST(CApiTime, UninitialisedServerAnswersNeutrallyWithACause) {
    // The time server outlives a single test, so it is destroyed first to make the result
    // independent of the order in which tests run.
    kx_time_destroy();
    ASSERT_EQ(kx_time_is_initialized(), 0);
    kx_time_update();
    kx_time_pause();
    kx_time_unpause();
    kx_time_stop_timer(3);
    kx_time_reset_timer(3);
    EXPECT_EQ(CStartTimer(), -1);
    EXPECT_EQ(kx_time_is_paused(), 0);
    EXPECT_EQ(kx_time_frequency(), 0.0f);
    EXPECT_EQ(kx_time_period(), 0.0f);
    EXPECT_EQ(kx_time_num_timers(), 0);
    EXPECT_EQ(kx_time_is_timer(0), 0);
    EXPECT_EQ(kx_time_seconds_since(-1), 0.0f);
    EXPECT_EQ(kx_time_expired_timer(0, 0.0f), 0);
    // Read once, after the whole series, so none of the calls above may leave a different cause
    // behind.
    EXPECT_STREQ(kx_last_error(), "the time server is not initialised");
}

TEST(CApiTime, InitialisedServerForwards) {
    ASSERT_NE(kx_time_initialize(), 0);
    EXPECT_EQ(kx_time_is_initialized(), 1);
    EXPECT_EQ(kx_time_num_timers(), 100);
    // The 100 timers are numbered 0 to 99, and the first one started is the last of them. The -1
    // of the test above can thus never be a timer.
    EXPECT_EQ(CStartTimer(), 99);
    EXPECT_EQ(kx_time_is_timer(99), 1);
    int64_t ticksPerSecond = 0;
    ASSERT_TRUE(kx::platform::CounterFrequency(&ticksPerSecond));
    // Both sides are rounded to float in the same way, so exact equality is right even for a
    // frequency that float cannot hold.
    EXPECT_EQ(kx_time_frequency(), static_cast<float>(ticksPerSecond));
    kx_time_destroy();
    EXPECT_EQ(kx_time_is_initialized(), 0);
}

TEST(CApiFunctions, NullPathsCountAsEmpty) {
    EXPECT_STREQ(CExtension(nullptr), "");
    EXPECT_STREQ(kx_functions_base_name(nullptr), "");
    EXPECT_EQ(kx_functions_compute_id(nullptr), kx::io::functions::ComputeID(""));
}

TEST(CApiFunctions, ForwardToThePathHelpers) {
    EXPECT_STREQ(CExtension("models/ogro.kv1"), "kv1");
    // Slash and backslash both separate folders, even mixed in one path, and the extension is
    // dropped.
    EXPECT_STREQ(kx_functions_base_name("a\\b/models\\ogro.kv1"), "ogro");
    EXPECT_EQ(kx_functions_compute_id("walk"), kx::io::functions::ComputeID("walk"));
}

TEST(CApiLastError, NeverNullAndEmptyAfterClearing) {
    kx::io::ClearLastError();
    ASSERT_NE(kx_last_error(), nullptr);
    EXPECT_STREQ(kx_last_error(), "");
}

struct BadSize {
    int32_t width, height;
};

// gtest finds this by argument lookup, so it must stay in the namespace of BadSize. Failures then
// show 16x0 instead of raw bytes.
void PrintTo(const BadSize& size, std::ostream* os) {
    *os << size.width << "x" << size.height;
}

class CApiOffscreenBadSize : public ::testing::TestWithParam<BadSize> {};

TEST_P(CApiOffscreenBadSize, FailsAsNullWithTheSizeInTheCause) {
    const BadSize size = GetParam();
    EXPECT_EQ(kx_offscreen_create(size.width, size.height), nullptr);
    const std::string cause = kx_last_error();
    EXPECT_NE(cause.find(std::to_string(size.width) + "x" + std::to_string(size.height)),
              std::string::npos)
        << cause;
}

// Apart from 0x0, each row has one bad side and one of 16, so width and height must each be
// checked. At 4 bytes a pixel, 16 x INT32_MAX needs 137438953408 bytes, which overflows 32 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, CApiOffscreenBadSize,
                         ::testing::Values(BadSize{0, 0}, BadSize{-4, 16}, BadSize{16, 0},
                                           BadSize{32769, 16}, BadSize{16, INT32_MAX}));

TEST(CApiOffscreen, NullContextIsRefusedWithACause) {
    kx::io::ClearLastError();
    // Destroying null does nothing and leaves no cause, whereas making null current or releasing
    // it counts as an error.
    kx_offscreen_destroy(nullptr);
    EXPECT_STREQ(kx_last_error(), "");
    EXPECT_EQ(kx_offscreen_make_current(nullptr), 0);
    EXPECT_STRNE(kx_last_error(), "");
    kx::io::ClearLastError();
    kx_offscreen_release(nullptr);
    EXPECT_STRNE(kx_last_error(), "");
}

TEST(CApiOffscreen, RoundTripFromC) {
    EXPECT_EQ(COffscreenRoundTrip(8, 8), 1) << kx_last_error();
    EXPECT_FALSE(kx::test::HasCurrentContext());
}

// Clears the bottom half red and the top half blue.
void ClearRedBelowBlue(int width, int height) {
    // glClear ignores the viewport but obeys the scissor box, whose y starts at the bottom of the
    // image.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The subtraction gives the top half the spare row of an odd height: 5 rows split into 2 and
    // 3.
    glScissor(0, height / 2, width, height - height / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

TEST(CApiOffscreen, CreatedContextIsCurrentAndReadsTopRowFirst) {
    constexpr int kWidth = 3, kHeight = 4;
    kx_offscreen* context = kx_offscreen_create(kWidth, kHeight);
    ASSERT_NE(context, nullptr) << kx_last_error();
    ASSERT_TRUE(kx::test::HasCurrentContext());
    ClearRedBelowBlue(kWidth, kHeight);
    // Filled with 7, which is neither 0 nor 255, so a byte the read skipped cannot pass for a
    // colour.
    std::vector<uint8_t> rgba(kWidth * kHeight * 4, 7);
    // The context is released on purpose: reading pixels must work without the caller making it
    // current first.
    kx_offscreen_release(context);
    ASSERT_EQ(kx_offscreen_read_pixels(context, rgba.data(), int64_t(rgba.size())), 1)
        << kx_last_error();
    // OpenGL numbers rows from the bottom, the buffer from the top. Rows 0 and 1 must be blue, and
    // row 2, at byte 2 * 3 * 4 = 24, is the first red one.
    for (int row = 0; row < kHeight; ++row) {
        const uint8_t* pixel = &rgba[size_t(row) * kWidth * 4];
        const bool top = row < kHeight / 2;
        EXPECT_EQ(pixel[0], top ? 0 : 255) << "row " << row;
        EXPECT_EQ(pixel[2], top ? 255 : 0) << "row " << row;
        EXPECT_EQ(pixel[3], 255) << "row " << row;
    }
    kx_offscreen_release(context);
    EXPECT_FALSE(kx::test::HasCurrentContext());
    kx_offscreen_destroy(context);
}

TEST(CApiOffscreen, ShortBufferIsRefusedUntouched) {
    kx_offscreen* context = kx_offscreen_create(2, 2);
    ASSERT_NE(context, nullptr) << kx_last_error();
    // One byte short of the 2 * 2 * 4 = 16 needed; the 7s show that nothing was written before the
    // refusal.
    std::vector<uint8_t> rgba(15, 7);
    EXPECT_EQ(kx_offscreen_read_pixels(context, rgba.data(), int64_t(rgba.size())), 0);
    EXPECT_STREQ(kx_last_error(), "offscreen context 2x2: a buffer of 15 bytes, 16 needed");
    EXPECT_EQ(rgba, std::vector<uint8_t>(15, 7));
    EXPECT_EQ(kx_offscreen_read_pixels(context, nullptr, 16), 0);
    EXPECT_EQ(kx_offscreen_read_pixels(nullptr, rgba.data(), 15), 0);
    kx_offscreen_destroy(context);
}

// A context is current on one thread at a time: another thread gets it only after a release.
TEST(CApiOffscreen, CurrentOnOneThreadAtATime) {
    kx_offscreen* context = kx_offscreen_create(4, 4);
    ASSERT_NE(context, nullptr) << kx_last_error();
    int32_t whileHeld = -1;
    std::string cause;
    std::thread([&] {
        whileHeld = kx_offscreen_make_current(context);
        // Copied on the thread whose call failed, while it still runs, so the check holds even if
        // causes are kept per thread.
        cause = kx_last_error();
    }).join();
    EXPECT_EQ(whileHeld, 0);
    EXPECT_NE(cause, "");
    uint8_t rgba[4 * 4 * 4];
    std::thread([&] { whileHeld = kx_offscreen_read_pixels(context, rgba, sizeof rgba); }).join();
    EXPECT_EQ(whileHeld, 0);
    kx_offscreen_release(context);
    int32_t afterRelease = -1;
    std::thread([&] {
        afterRelease = kx_offscreen_make_current(context);
        // Without this release the context would stay with the second thread, and the main thread
        // could not count on getting it back below.
        kx_offscreen_release(context);
    }).join();
    EXPECT_EQ(afterRelease, 1);
    EXPECT_EQ(kx_offscreen_make_current(context), 1);
    // Destroyed while still current, with no release before it, so destroying must also leave the
    // thread without a context.
    kx_offscreen_destroy(context);
    EXPECT_FALSE(kx::test::HasCurrentContext());
}

}  // namespace
