// A cause is one line whatever it quotes: names read from files or typed by users may hold line
// breaks and other control bytes, which are kept as escapes.
#include "foundation/last_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kx::io {
namespace {

TEST(LastError, CausesStayOnOneLine) {
    const struct {
        const char* what;
        std::string text;
        std::string line;
    } cases[] = {
        {"plain text", "cannot open a.bmp", "cannot open a.bmp"},
        {"line breaks", "a\nb\r\nc", "a\\nb\\r\\nc"},
        {"tab", "a\tb", "a\\tb"},
        {"other controls and DEL", "\x01\x1b\x1f\x7f", "\\x01\\x1b\\x1f\\x7f"},
        {"backslashes and UTF-8 stay", "models\\hero\\sk\xc3\xafn.pcx",
         "models\\hero\\sk\xc3\xafn.pcx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError("%s", c.text.c_str());
        EXPECT_EQ(LastError(), c.line);
        EXPECT_EQ(OneLine(c.text), c.line);
        EXPECT_EQ(OneLine(c.line), c.line);
    }
    EXPECT_EQ(OneLine(std::string("a\0b", 3)), "a\\x00b");

    SetLastError("cannot open %s", "x\ny.bmp");
    PrefixLastError("model\n.md2");
    EXPECT_EQ(LastError(), std::string("model\\n.md2: cannot open x\\ny.bmp"));
}

// A long cause is cut at a whole escape, within the size kept.
TEST(LastError, ALongCauseIsCutAtAWholeEscape) {
    for (size_t prefix = kLastErrorSize - 8; prefix < kLastErrorSize; ++prefix) {
        SCOPED_TRACE(prefix);
        const std::string text = std::string(prefix, 'a') + std::string(8, '\x01');
        SetLastError("%s", text.c_str());
        const std::string cause = LastError();
        EXPECT_LT(cause.size(), kLastErrorSize);
        const std::string tail = cause.substr(std::min(prefix, cause.size()));
        EXPECT_EQ(tail.size() % 4, 0u) << tail;
        for (size_t i = 0; i < tail.size(); i += 4) EXPECT_EQ(tail.substr(i, 4), "\\x01");
        EXPECT_EQ(cause.substr(0, std::min(prefix, cause.size())),
                  std::string(std::min(prefix, cause.size()), 'a'));
    }
}

}  // namespace
}  // namespace kx::io
