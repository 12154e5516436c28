/*
 * Keeps one fixed text buffer per thread, so a cause set on one thread is never seen on another,
 * and each new cause overwrites the text behind a pointer returned earlier.
 */
#include "foundation/last_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kx::io {

namespace {

thread_local char tCause[kLastErrorSize] = "";

// Arguments must not point into tCause, since vsnprintf may not read from the buffer it writes.
void Format(const char* format, va_list args) {
    std::vsnprintf(tCause, sizeof tCause, format, args);
}

}  // namespace

const char* LastError() {
    return tCause;
}

void ClearLastError() {
    tCause[0] = '\0';
}

void SetLastError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Format(format, args);
    va_end(args);
}

bool Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Format(format, args);
    va_end(args);
    return false;
}

void PrefixLastError(const char* context) {
    // The cause is copied first: it is both a source and the destination.
    char previous[kLastErrorSize];
    std::memcpy(previous, tCause, sizeof previous);
    const int n = std::snprintf(tCause, sizeof tCause, "%s", context);
    // n is the full length of context even when it was cut. A context of 510 characters or more
    // leaves no room for the separator, so the old cause is dropped.
    if (previous[0] != '\0' && n >= 0 && static_cast<size_t>(n) + 2 < sizeof tCause)
        std::snprintf(tCause + n, sizeof tCause - size_t(n), ": %s", previous);
}

}  // namespace kx::io
