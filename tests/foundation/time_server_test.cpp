#include "foundation/time_server.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/counter.h"

using kx::time::CounterSource;
using kx::time::NULLTIMER;
using kx::time::Server;

namespace {

// A counter the tests move by hand, at 1000 ticks per second so tick counts read as milliseconds.
int64_t gTicks = 0;
bool gCounterWorks = true;

bool FakeFrequency(int64_t* f) {
    if (!gCounterWorks)
        return false;
    *f = 1000;
    return true;
}

bool FakeCounter(int64_t* t) {
    *t = gTicks;
    return true;
}

class TimeServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gTicks = 5000;
        gCounterWorks = true;
        Server::SetCounterSource({FakeFrequency, FakeCounter});
        ASSERT_NE(Server::Initialize(), 0);
    }
    void TearDown() override {
        Server::Destroy();
        Server::SetCounterSource({nullptr, nullptr});
    }
    static void Advance(int64_t ticks) { gTicks += ticks; }
    static float Ticks(int64_t n) { return static_cast<float>(n) * Server::Period(); }
};

TEST_F(TimeServerTest, InitializeState) {
    EXPECT_EQ(Server::NumTimers(), 100);
    EXPECT_EQ(Server::IsPaused(), 0);
    EXPECT_EQ(Server::Frequency(), 1000.0f);
    EXPECT_EQ(Server::Period(), static_cast<float>(1.0 / 1000.0));
    // The first sample is measured against 0: the whole counter value.
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), Ticks(5000));
    Advance(16);
    Server::Update();
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), Ticks(16));
    EXPECT_NE(Server::Initialize(), 0);  // a second Initialize changes nothing
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), Ticks(16));
}

TEST_F(TimeServerTest, UnavailableCounterLeavesServerUninitialised) {
    Server::Destroy();
    gCounterWorks = false;
    EXPECT_EQ(Server::Initialize(), 0);
    EXPECT_FALSE(Server::IsInitialized());
    gCounterWorks = true;
    EXPECT_NE(Server::Initialize(), 0);
}

TEST_F(TimeServerTest, TimerIdsComeFromTheBackOfTheFreeList) {
    for (int expected = 99; expected >= 0; --expected) {
        EXPECT_EQ(Server::StartTimer(), expected);
        EXPECT_EQ(Server::NumTimers(), expected);
    }
    EXPECT_EQ(Server::StartTimer(), NULLTIMER);
    Server::StopTimer(5);
    EXPECT_EQ(Server::NumTimers(), 1);
    EXPECT_EQ(Server::IsTimer(5), 0);
    EXPECT_EQ(Server::StartTimer(), 5);
    // Stopping a free slot or NULLTIMER does not put an id on the list twice.
    Server::StopTimer(5);
    Server::StopTimer(5);
    Server::StopTimer(NULLTIMER);
    EXPECT_EQ(Server::NumTimers(), 1);
}

TEST_F(TimeServerTest, TimerReadsAgainstTheLatestUpdate) {
    const int t = Server::StartTimer();
    EXPECT_EQ(Server::IsTimer(t), 1);
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);
    Advance(250);
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);  // no Update yet
    Server::Update();
    EXPECT_EQ(Server::SecondsSince(t), Ticks(250));
    EXPECT_EQ(Server::SecondsSince(t), Ticks(250));
    EXPECT_EQ(Server::ExpiredTimer(t, 0.25f), Ticks(250) >= 0.25f ? 1 : 0);
    EXPECT_EQ(Server::ExpiredTimer(t, 0.3f), 0);
    EXPECT_EQ(Server::ExpiredTimer(t, std::nanf("")), 0);
    Server::ResetTimer(t);
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);
    Server::StopTimer(t);
    // A stopped slot holds 0, so it reads the whole counter value.
    EXPECT_EQ(Server::SecondsSince(t), Ticks(5250));
}

TEST_F(TimeServerTest, PauseFreezesTimersAndFrameTime) {
    const int t = Server::StartTimer();
    Advance(2000);
    Server::Update();
    Advance(40);  // part of a frame before the pause
    Server::Pause();
    EXPECT_EQ(Server::IsPaused(), 1);
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), 0.0f);
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);
    EXPECT_EQ(Server::ExpiredTimer(t, 0.0f), 1);
    Advance(10000);
    Server::Update();  // no effect while paused
    Server::ResetTimer(t);
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);
    Server::Pause();  // twice, then one Unpause
    Server::Unpause();
    EXPECT_EQ(Server::IsPaused(), 0);
    // Right after Unpause the frame time is the part of the frame before the pause.
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), Ticks(40));
    EXPECT_EQ(Server::SecondsSince(t), Ticks(2040));
    Advance(16);
    Server::Update();
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), Ticks(16));
    EXPECT_EQ(Server::SecondsSince(t), Ticks(2056));
}

TEST_F(TimeServerTest, UnpauseWithoutPauseDoesNothing) {
    Advance(30);
    Server::Update();
    Advance(30);
    Server::Unpause();
    EXPECT_EQ(Server::SecondsSince(NULLTIMER), Ticks(30));
}

TEST_F(TimeServerTest, ConversionWalkReachesHighSlots) {
    // Timers 99 .. 0 are taken; free all but 0 and 99 so the walk must skip the gap.
    for (int i = 0; i < 100; ++i) Server::StartTimer();
    for (int id = 1; id < 99; ++id) Server::StopTimer(id);
    Advance(100);
    Server::Update();
    const int mid = Server::StartTimer();  // 98, started at the latest Update
    Advance(100);
    Server::Update();
    Server::Pause();
    Advance(5000);
    Server::Unpause();
    Advance(10);
    Server::Update();
    EXPECT_EQ(Server::SecondsSince(0), Ticks(210));
    EXPECT_EQ(Server::SecondsSince(99), Ticks(210));
    EXPECT_EQ(Server::SecondsSince(mid), Ticks(110));
}

TEST_F(TimeServerTest, TimerStartedDuringPauseCountsFromUnpause) {
    Server::Pause();
    const int t = Server::StartTimer();
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);
    Advance(3000);
    Server::Unpause();
    EXPECT_EQ(Server::SecondsSince(t), 0.0f);
    Advance(20);
    Server::Update();
    EXPECT_EQ(Server::SecondsSince(t), Ticks(20));
}

// Started at the latest Update and paused before the counter moved: its count of 0 ticks must
// not turn it into a free slot whose id is lost.
TEST_F(TimeServerTest, TimerWithNoTickAtPauseKeepsRunning) {
    const int early = Server::StartTimer();
    Advance(500);
    Server::Update();
    const int t = Server::StartTimer();
    Server::Pause();
    EXPECT_EQ(Server::IsTimer(t), 1);
    EXPECT_EQ(Server::IsTimer(early), 1);
    Advance(3000);
    Server::Unpause();
    Advance(20);
    Server::Update();
    EXPECT_EQ(Server::SecondsSince(t), Ticks(20));
    EXPECT_EQ(Server::SecondsSince(early), Ticks(520));
    Server::StopTimer(t);
    EXPECT_EQ(Server::NumTimers(), 99);
    EXPECT_EQ(Server::StartTimer(), t);
}

TEST_F(TimeServerTest, IdsOutsideTheSlotsAreHarmless) {
    for (int id : {-2, 100, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(Server::IsTimer(id), 0) << id;
        Server::StopTimer(id);
        Server::ResetTimer(id);
        EXPECT_EQ(Server::SecondsSince(id), Server::SecondsSince(NULLTIMER)) << id;
        EXPECT_EQ(Server::ExpiredTimer(id, 0.0f), 1) << id;
    }
    EXPECT_EQ(Server::NumTimers(), 100);
}

TEST_F(TimeServerTest, ResetOfAFreeSlotDoesNothing) {
    Server::ResetTimer(99);
    EXPECT_EQ(Server::IsTimer(99), 0);
    EXPECT_EQ(Server::NumTimers(), 100);
    EXPECT_EQ(Server::StartTimer(), 99);
}

// The platform counter: nanoseconds on POSIX systems, QueryPerformanceFrequency's ticks on Windows.
TEST(TimeServerPlatform, MonotonicCounterInNanoseconds) {
    int64_t ticksPerSecond = 0;
    ASSERT_TRUE(kx::platform::CounterFrequency(&ticksPerSecond));
#ifndef _WIN32
    EXPECT_EQ(ticksPerSecond, 1000000000);
#endif
    ASSERT_NE(Server::Initialize(), 0);
    EXPECT_EQ(Server::Frequency(), static_cast<float>(ticksPerSecond));
    EXPECT_EQ(std::bit_cast<uint32_t>(Server::Period()),
              std::bit_cast<uint32_t>(static_cast<float>(1.0 / double(ticksPerSecond))));
    EXPECT_GT(Server::SecondsSince(NULLTIMER), 0.0f);  // the whole counter value
    Server::Update();
    EXPECT_GE(Server::SecondsSince(NULLTIMER), 0.0f);
    Server::Destroy();
    EXPECT_FALSE(Server::IsInitialized());
    Server::Destroy();  // harmless when uninitialised
}

}  // namespace
