/*
 * Reads the Windows performance counter; the length of a tick depends on the system, so a
 * difference of CounterTicks becomes seconds only when divided by CounterFrequency.
 */
#include "platform/counter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kx::platform {

bool CounterFrequency(int64_t* ticksPerSecond) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return false;
    *ticksPerSecond = frequency.QuadPart;
    return true;
}

bool CounterTicks(int64_t* ticks) {
    LARGE_INTEGER count;
    if (!QueryPerformanceCounter(&count))
        return false;
    *ticks = count.QuadPart;
    return true;
}

}  // namespace kx::platform
