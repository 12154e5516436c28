// The one wrapper around every C ABI function. A function names what it needs (an initialised
// service, a live object) and its failure value once; the guard answers that value, with the
// cause in the last error, when the need is not met or the work throws, so no exception ever
// crosses the C boundary and no function repeats the checks by hand.
#pragma once

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/last_error.h"

namespace kx::facade {

// What a call needs before it may touch the engine; `missing` explains a refusal.
struct Need {
    bool met = true;
    const char* missing = "";
};

// For calls that can always run.
constexpr Need NeedNothing() noexcept {
    return {};
}

// For calls on an object behind an opaque pointer; `missing` is the cause when it is null.
constexpr Need NeedObject(const void* object, const char* missing) noexcept {
    return {object != nullptr, missing};
}

namespace detail {

inline void Refuse(const Need& need) {
    io::SetLastError("%s", need.missing);
}

inline void RecordException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        io::SetLastError("out of memory");
    } catch (const std::exception& e) {
        io::SetLastError("unexpected error: %s", e.what());
    } catch (...) {
        io::SetLastError("unexpected error");
    }
}

}  // namespace detail

// Runs `work` (which returns R) when `need` is met; otherwise, or when it throws, gives `failure`.
template <typename R, typename Work>
R Guard(Need need, R failure, Work&& work) noexcept {
    if (!need.met) {
        detail::Refuse(need);
        return failure;
    }
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        detail::RecordException();
        return failure;
    }
}

// The same for work without a result: an unmet need or an exception only leaves the cause.
template <typename Work>
void Guard(Need need, Work&& work) noexcept {
    static_assert(std::is_void_v<std::invoke_result_t<Work>>,
                  "work with a result needs a failure value");
    if (!need.met) {
        detail::Refuse(need);
        return;
    }
    try {
        std::forward<Work>(work)();
    } catch (...) {
        detail::RecordException();
    }
}

}  // namespace kx::facade
