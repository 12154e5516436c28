/*
 * Gives C callers the time server: its clock can be updated and paused, and timers are started,
 * asked and stopped by number. The number comes from kx_time_start_timer and is passed to the
 * other timer calls. Initialising, destroying and asking whether the server is initialised work at
 * any time; the rest first pass NeedServer.
 */
#include "facade/guard.h"
#include "facade/kx_api.h"
#include "foundation/time_server.h"

namespace {

using kx::facade::Guard;
using kx::facade::Need;
using kx::facade::NeedNothing;
using kx::time::Server;

// The server's static operations other than Initialize dereference its instance; at the C
// boundary an uninitialised server answers with neutral values instead of crashing.
Need NeedServer() noexcept {
    // Evaluated anew for each call, so a server destroyed between two calls is noticed.
    return {Server::IsInitialized(), "the time server is not initialised"};
}

}  // namespace

extern "C" {

int32_t kx_time_initialize(void) {
    return Guard(NeedNothing(), 0, [] { return Server::Initialize(); });
}
void kx_time_destroy(void) {
    Guard(NeedNothing(), [] { Server::Destroy(); });
}
int32_t kx_time_is_initialized(void) {
    return Guard(NeedNothing(), 0, [] { return Server::IsInitialized() ? 1 : 0; });
}
void kx_time_update(void) {
    Guard(NeedServer(), [] { Server::Update(); });
}
int32_t kx_time_is_paused(void) {
    return Guard(NeedServer(), 0, [] { return Server::IsPaused(); });
}
void kx_time_pause(void) {
    Guard(NeedServer(), [] { Server::Pause(); });
}
void kx_time_unpause(void) {
    Guard(NeedServer(), [] { Server::Unpause(); });
}
float kx_time_frequency(void) {
    // Without a server the answer is 0, so a caller that divides by the frequency has to test it
    // first.
    return Guard(NeedServer(), 0.0f, [] { return Server::Frequency(); });
}
float kx_time_period(void) {
    return Guard(NeedServer(), 0.0f, [] { return Server::Period(); });
}
int32_t kx_time_num_timers(void) {
    return Guard(NeedServer(), 0, [] { return Server::NumTimers(); });
}
int32_t kx_time_is_timer(int32_t t) {
    return Guard(NeedServer(), 0, [t] { return Server::IsTimer(t); });
}
int32_t kx_time_start_timer(void) {
    // The fallback is the engine's own NULLTIMER, so compare with that constant to see that no
    // timer was started.
    return Guard(NeedServer(), kx::time::NULLTIMER, [] { return Server::StartTimer(); });
}
void kx_time_stop_timer(int32_t t) {
    Guard(NeedServer(), [t] { Server::StopTimer(t); });
}
void kx_time_reset_timer(int32_t t) {
    Guard(NeedServer(), [t] { Server::ResetTimer(t); });
}
float kx_time_seconds_since(int32_t t) {
    return Guard(NeedServer(), 0.0f, [t] { return Server::SecondsSince(t); });
}
int32_t kx_time_expired_timer(int32_t t, float seconds) {
    // Without a server this reads as not expired, so a loop that waits on it alone would not end.
    return Guard(NeedServer(), 0, [t, seconds] { return Server::ExpiredTimer(t, seconds); });
}

}  // extern "C"
