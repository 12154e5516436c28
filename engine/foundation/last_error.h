// The cause of the latest failure on this thread: one short line that loaders and writers set
// when they give up ("vertex count 2000000 needs 48000000 bytes, the file has 1200 left").
// Results still carry success and failure; the cause only explains a failure. Setting it never
// allocates, reading it never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::io {

// Longest cause kept, the terminator included; longer ones are cut. A cause is kept on one line
// whatever it quotes (a skin name read from a file, a path with a line break in it): its control
// bytes are stored as the escapes of OneLine.
constexpr size_t kLastErrorSize = 512;

#if defined(__MINGW32__)
// MinGW's C++ runtime formats with its own printf (C99, %zu), not the Windows one.
#define KX_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__) || defined(__clang__)
#define KX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KX_PRINTF_FORMAT(fmt, args)
#endif

// The cause of this thread's latest failure; "" when nothing failed since it was cleared.
const char* LastError();
// Loads clear the cause when they start, so an old cause never explains a new failure.
void ClearLastError();
// Sets the cause from a printf format.
void SetLastError(const char* format, ...) KX_PRINTF_FORMAT(1, 2);
// Sets the cause and returns false, for `return Fail("...")` in loaders.
bool Fail(const char* format, ...) KX_PRINTF_FORMAT(1, 2);
// Puts `context: ` before the cause already set, e.g. the name of the file being read.
void PrefixLastError(const char* context);

// text with each control byte written as an escape: "\n", "\r", "\t", and "\x1b" for the
// others (DEL included). Other bytes, backslashes and UTF-8 among them, stay as they are, so a
// text without control bytes comes back unchanged and OneLine(OneLine(t)) is OneLine(t).
std::string OneLine(std::string_view text);

}  // namespace kx::io
