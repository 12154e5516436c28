#include "facade/kx_api.h"

#include <string>

#include "foundation/functions.h"
#include "foundation/time_server.h"

namespace {

using kx::time::Server;

// Static operations of the time server other than Initialize require an initialised server; at
// the C boundary an uninitialised server answers with neutral values instead of crashing.
template <typename R, typename F>
R IfTime(R fallback, F&& f) {
    return Server::IsInitialized() ? f() : fallback;
}

std::string& FunctionsResult() {
    thread_local std::string result;
    return result;
}

// Runs a path helper on a borrowed C string; out of memory gives the empty string, since no
// exception may cross the C boundary.
template <typename F>
const char* BorrowResult(const char* text, F&& helper) {
    try {
        FunctionsResult() = helper(std::string(text ? text : ""));
    } catch (...) {
        FunctionsResult().clear();
    }
    return FunctionsResult().c_str();
}

}  // namespace

extern "C" {

int32_t kx_time_initialize(void) {
    return Server::Initialize();
}
void kx_time_destroy(void) {
    Server::Destroy();
}
int32_t kx_time_is_initialized(void) {
    return Server::IsInitialized() ? 1 : 0;
}
void kx_time_update(void) {
    if (Server::IsInitialized())
        Server::Update();
}
int32_t kx_time_is_paused(void) {
    return IfTime(0, [] { return Server::IsPaused(); });
}
void kx_time_pause(void) {
    if (Server::IsInitialized())
        Server::Pause();
}
void kx_time_unpause(void) {
    if (Server::IsInitialized())
        Server::Unpause();
}
float kx_time_frequency(void) {
    return IfTime(0.0f, [] { return Server::Frequency(); });
}
float kx_time_period(void) {
    return IfTime(0.0f, [] { return Server::Period(); });
}
int32_t kx_time_num_timers(void) {
    return IfTime(0, [] { return Server::NumTimers(); });
}
int32_t kx_time_is_timer(int32_t t) {
    return IfTime(0, [t] { return Server::IsTimer(t); });
}
int32_t kx_time_start_timer(void) {
    return IfTime(kx::time::NULLTIMER, [] { return Server::StartTimer(); });
}
void kx_time_stop_timer(int32_t t) {
    if (Server::IsInitialized())
        Server::StopTimer(t);
}
void kx_time_reset_timer(int32_t t) {
    if (Server::IsInitialized())
        Server::ResetTimer(t);
}
float kx_time_seconds_since(int32_t t) {
    return IfTime(0.0f, [t] { return Server::SecondsSince(t); });
}
int32_t kx_time_expired_timer(int32_t t, float seconds) {
    return IfTime(0, [t, seconds] { return Server::ExpiredTimer(t, seconds); });
}

const char* kx_functions_extension(const char* path) {
    return BorrowResult(path, kx::io::functions::Extension);
}
const char* kx_functions_base_name(const char* path) {
    return BorrowResult(path, kx::io::functions::BaseName);
}
uint32_t kx_functions_compute_id(const char* text) {
    // The hash stops at the first zero byte, so the C string can be hashed in place.
    uint32_t h = 0;
    try {
        h = kx::io::functions::ComputeID(text ? text : "");
    } catch (...) {
    }
    return h;
}

}  // extern "C"
