// The system's monotonic performance counter: CLOCK_MONOTONIC in nanoseconds on POSIX systems,
// QueryPerformanceCounter on Windows. Depends on nothing of the engine.
#pragma once

#include <cstdint>

namespace kx::platform {

// Counter ticks per second; false when the system has no monotonic counter.
bool CounterFrequency(int64_t* ticksPerSecond);
// The counter's current value; false when it cannot be read.
bool CounterTicks(int64_t* ticks);

}  // namespace kx::platform
