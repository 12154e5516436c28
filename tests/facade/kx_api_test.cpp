// The C ABI as a C program sees it: neutral answers without a server, null-safe strings, the
// last error after a failure, and the offscreen context's life on one thread and across two.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>

#include <ostream>
#include <string>
#include <thread>

#include "c_client.h"
#include "facade/kx_api.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"

namespace {

TEST(CApiTime, UninitialisedServerAnswersNeutrallyWithACause) {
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
    EXPECT_STREQ(kx_last_error(), "the time server is not initialised");
}

TEST(CApiTime, InitialisedServerForwards) {
    ASSERT_NE(kx_time_initialize(), 0);
    EXPECT_EQ(kx_time_is_initialized(), 1);
    EXPECT_EQ(kx_time_num_timers(), 100);
    EXPECT_EQ(CStartTimer(), 99);
    EXPECT_EQ(kx_time_is_timer(99), 1);
    EXPECT_EQ(kx_time_frequency(), 1e9f);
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

INSTANTIATE_TEST_SUITE_P(Sizes, CApiOffscreenBadSize,
                         ::testing::Values(BadSize{0, 0}, BadSize{-4, 16}, BadSize{16, 0},
                                           BadSize{32769, 16}, BadSize{16, INT32_MAX}));

TEST(CApiOffscreen, NullContextIsRefusedWithACause) {
    kx::io::ClearLastError();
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
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(CApiOffscreen, CreatedContextIsCurrentAndDraws) {
    kx_offscreen* context = kx_offscreen_create(4, 4);
    ASSERT_NE(context, nullptr) << kx_last_error();
    ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t rgba[4] = {};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
    kx_offscreen_release(context);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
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
        cause = kx_last_error();
    }).join();
    EXPECT_EQ(whileHeld, 0);
    EXPECT_NE(cause, "");
    kx_offscreen_release(context);
    int32_t afterRelease = -1;
    std::thread([&] {
        afterRelease = kx_offscreen_make_current(context);
        kx_offscreen_release(context);
    }).join();
    EXPECT_EQ(afterRelease, 1);
    EXPECT_EQ(kx_offscreen_make_current(context), 1);
    kx_offscreen_destroy(context);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

}  // namespace
