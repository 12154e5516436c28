#include "foundation/time_server.h"

#include <cstddef>
#include <new>

#include "platform/counter.h"

namespace kx::time {

namespace {

constexpr CounterSource kPlatform{platform::CounterFrequency, platform::CounterTicks};

}  // namespace

Server* Server::mpServer = nullptr;
CounterSource Server::source = kPlatform;

// Belongs before Initialize: the frequency is read once there, but the counter at every Sample, so
// a later change would be scaled by the old period.
void Server::SetCounterSource(CounterSource s) {
    source = (s.frequency && s.counter) ? s : kPlatform;
}

int32_t Server::Initialize() {
    if (mpServer)
        return 1;
    auto* server = new (std::nothrow) Server();
    if (!server)
        return 0;
    int64_t ticksPerSecond = 0;
    if (!source.frequency(&ticksPerSecond) || ticksPerSecond <= 0) {
        delete server;
        return 0;
    }
    server->frequency = static_cast<float>(ticksPerSecond);
    server->period = static_cast<float>(1.0 / static_cast<double>(ticksPerSecond));
    try {
        // Reserving every slot now means the push_back in StopTimer_ never has to allocate.
        server->freeIds.reserve(kNumTimers);
    } catch (const std::bad_alloc&) {
        delete server;
        return 0;
    }
    for (int32_t id = 0; id < kNumTimers; ++id) server->freeIds.push_back(id);
    server->paused = 0;
    mpServer = server;
    server->Update_();
    return 1;
}

void Server::Destroy() {
    delete mpServer;
    mpServer = nullptr;
}

void Server::Sample() {
    int64_t ticks = 0;
    // A failed read keeps the old sample, so an update then yields a delta of 0.
    if (source.counter(&ticks))
        now = Timer(ticks);
}

void Server::Update_() {
    if (paused)
        return;
    previous = now;
    Sample();
    delta = (now - previous) * period;
}

// The same subtraction works both ways: a start of 100 paused at 130 becomes 30 elapsed, and
// resuming at 200 turns 30 into a start of 170. Callers must set paused and take the sample first.
void Server::ConvertRunningTimers() {
    const auto taken = static_cast<size_t>(kNumTimers) - freeIds.size();
    size_t converted = 0;
    for (int32_t t = 0; t < kNumTimers && converted < taken; ++t) {
        if (!timers[t].IsTimer())
            continue;
        ++converted;
        if (paused && timers[t].value == now.value) {
            // A timer that has counted no tick yet would read 0, the mark of a free slot, and be
            // lost with its id; it keeps its start value and starts afresh at Unpause instead.
            startedInPause[t] = true;
            continue;
        }
        timers[t] = now - timers[t];
    }
}

void Server::Pause_() {
    if (paused)
        return;
    paused = 1;
    previous = now;
    Sample();
    // The part of the frame already spent before the pause; Unpause_ puts it back into delta, so
    // the paused time itself is not counted.
    pauseOffset = now - previous;
    ConvertRunningTimers();
    delta = 0.0f;
}

void Server::Unpause_() {
    if (!paused)
        return;
    paused = 0;
    Sample();
    previous = now - pauseOffset;
    ConvertRunningTimers();
    for (int32_t t = 0; t < kNumTimers; ++t) {
        if (!startedInPause[t])
            continue;
        // Replaces whatever the conversion left here, as these slots held a start tick and not
        // elapsed ticks.
        timers[t] = now;
        startedInPause[t] = false;
    }
    delta = (now - previous) * period;
}

int32_t Server::IsTimer_(int32_t t) const {
    return InRange(t) && timers[t].IsTimer() ? 1 : 0;
}

int32_t Server::StartTimer_() {
    if (freeIds.empty())
        return NULLTIMER;
    // The id stopped last is handed out first.
    const int32_t id = freeIds.back();
    freeIds.pop_back();
    timers[id] = now;
    startedInPause[id] = paused != 0;
    return id;
}

void Server::StopTimer_(int32_t t) {
    // Ids outside the 100 slots are ignored like NULLTIMER.
    if (!InRange(t) || !timers[t].IsTimer())
        return;
    timers[t].Stop();
    // A flag left set would make Unpause_ write a start tick into the freed slot.
    startedInPause[t] = false;
    freeIds.push_back(t);
}

void Server::ResetTimer_(int32_t t) {
    // A free slot stays free: setting it would make it run while its id is still on offer.
    if (!InRange(t) || paused || !timers[t].IsTimer())
        return;
    timers[t] = now;
}

float Server::SecondsSince_(int32_t t) const {
    // NULLTIMER and any id outside the 100 slots read the frame time.
    if (!InRange(t) || paused)
        return delta;
    return (now - timers[t]) * period;
}

int32_t Server::ExpiredTimer_(int32_t t, float seconds) const {
    return SecondsSince_(t) >= seconds ? 1 : 0;
}

}  // namespace kx::time
