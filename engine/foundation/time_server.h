// Frame time and up to 100 stopwatch timers on the monotonic performance counter. The counter is
// sampled only by Update, Pause and Unpause; every reading in between uses that sample.
#pragma once

#include <cstdint>
#include <vector>

namespace kx::time {

inline constexpr int32_t NULLTIMER = -1;

// One performance-counter value; 0 marks a timer that is not running.
class Timer {
  public:
    int64_t value = 0;

    constexpr Timer() = default;
    constexpr explicit Timer(int64_t v) : value(v) {}

    constexpr Timer operator-(const Timer& other) const { return Timer(value - other.value); }
    constexpr float operator*(float factor) const { return static_cast<float>(value) * factor; }
    constexpr bool IsTimer() const { return value != 0; }
    constexpr void Stop() { value = 0; }
};

// Where the server reads its counter. The platform source is the system's monotonic counter
// (CLOCK_MONOTONIC in nanoseconds, or QueryPerformanceCounter on Windows); tests install their own
// to drive the server tick by tick.
struct CounterSource {
    bool (*frequency)(int64_t* ticksPerSecond);
    bool (*counter)(int64_t* ticks);
};

class Server {
  public:
    static constexpr int32_t kNumTimers = 100;

    float frequency = 0.0f;
    float period = 0.0f;
    Timer previous;
    Timer now;
    Timer timers[kNumTimers];
    std::vector<int32_t> freeIds;  // taken from and returned to the back
    float delta = 0.0f;
    int32_t paused = 0;
    Timer pauseOffset;
    // Timers started while paused, and those that had counted no tick when the pause began,
    // hold a start value, not counted ticks; Unpause starts them afresh so that they count from
    // the end of the pause.
    bool startedInPause[kNumTimers] = {};

    static int32_t Initialize();
    static void Destroy();
    static bool IsInitialized() { return mpServer != nullptr; }
    static void Update() { mpServer->Update_(); }
    static int32_t IsPaused() { return mpServer->IsPaused_(); }
    static void Pause() { mpServer->Pause_(); }
    static void Unpause() { mpServer->Unpause_(); }
    static float Frequency() { return mpServer->Frequency_(); }
    static float Period() { return mpServer->Period_(); }
    static int32_t NumTimers() { return mpServer->NumTimers_(); }
    static int32_t IsTimer(int32_t t) { return mpServer->IsTimer_(t); }
    static int32_t StartTimer() { return mpServer->StartTimer_(); }
    static void StopTimer(int32_t t) { mpServer->StopTimer_(t); }
    static void ResetTimer(int32_t t) { mpServer->ResetTimer_(t); }
    static float SecondsSince(int32_t t) { return mpServer->SecondsSince_(t); }
    static int32_t ExpiredTimer(int32_t t, float seconds) {
        return mpServer->ExpiredTimer_(t, seconds);
    }

    // Replaces the counter for servers initialised afterwards; a source with null functions
    // restores the platform counter.
    static void SetCounterSource(CounterSource source);

    void Update_();
    int32_t IsPaused_() const { return paused; }
    void Pause_();
    void Unpause_();
    float Frequency_() const { return frequency; }
    float Period_() const { return period; }
    int32_t NumTimers_() const { return static_cast<int32_t>(freeIds.size()); }
    int32_t IsTimer_(int32_t t) const;
    int32_t StartTimer_();
    void StopTimer_(int32_t t);
    void ResetTimer_(int32_t t);
    float SecondsSince_(int32_t t) const;
    int32_t ExpiredTimer_(int32_t t, float seconds) const;

  private:
    static Server* mpServer;
    static CounterSource source;

    Server() = default;
    static bool InRange(int32_t t) { return t >= 0 && t < kNumTimers; }
    void Sample();
    // Turns start values into counted ticks and back: slot = now - slot for each running timer.
    void ConvertRunningTimers();
};

}  // namespace kx::time
