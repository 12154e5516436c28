/*
 * Reads CLOCK_MONOTONIC as one 64-bit count of nanoseconds; the output is written only on success.
 */
#include "platform/counter.h"

#include <ctime>

namespace kx::platform {

bool CounterFrequency(int64_t* ticksPerSecond) {
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        return false;
    *ticksPerSecond = 1000000000;
    return true;
}

bool CounterTicks(int64_t* ticks) {
    // 2 s and 5 ns become 2000000005.
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        return false;
    *ticks = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    return true;
}

}  // namespace kx::platform
