#include "foundation/last_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kx::io {

namespace {

thread_local char tCause[kLastErrorSize] = "";

// The escape that stands for c in a one-line text, written into `escape`; false for a byte that
// stays as it is.
bool ControlEscape(unsigned char c, char (&escape)[5]) {
    if (c >= 0x20 && c != 0x7f)
        return false;
    if (c == '\n')
        std::memcpy(escape, "\\n", 3);
    else if (c == '\r')
        std::memcpy(escape, "\\r", 3);
    else if (c == '\t')
        std::memcpy(escape, "\\t", 3);
    else
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
    return true;
}

// Stores text as the cause, escaped onto one line and cut, at a whole escape, to what fits.
void Store(const char* text) {
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        char escape[5] = {*p, '\0'};
        ControlEscape(static_cast<unsigned char>(*p), escape);
        const size_t length = std::strlen(escape);
        if (n + length >= sizeof tCause)
            break;
        std::memcpy(tCause + n, escape, length);
        n += length;
    }
    tCause[n] = '\0';
}

void Format(const char* format, va_list args) {
    char text[kLastErrorSize];
    std::vsnprintf(text, sizeof text, format, args);
    Store(text);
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
    char text[kLastErrorSize];
    size_t n = std::strlen(context);
    n = n < sizeof text - 1 ? n : sizeof text - 1;
    std::memcpy(text, context, n);
    // Only the part of the cause that fits after "context: " is kept.
    if (tCause[0] != '\0' && n + 2 < sizeof text) {
        const size_t kept = std::min(std::strlen(tCause), sizeof text - 1 - (n + 2));
        std::memcpy(text + n, ": ", 2);
        std::memcpy(text + n + 2, tCause, kept);
        n += 2 + kept;
    }
    text[n] = '\0';
    Store(text);
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        char escape[5] = {c, '\0'};
        ControlEscape(static_cast<unsigned char>(c), escape);
        line += escape;
    }
    return line;
}

}  // namespace kx::io
