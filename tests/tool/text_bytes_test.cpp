// Bytes of names and causes that kxtool passes on: `info --json` writes strict JSON whatever a
// file's names hold, and the import's cause, cut to one line, stays whole UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kxtool_run.h"
#include "support/km1_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Whether `text` is well-formed UTF-8: no stray or missing continuation byte, no overlong form,
// no UTF-16 surrogate, nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        size_t n = 1;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else if (c >= 0x80) {
            return false;
        }
        if (i + n > text.size() || (n > 1 && (byte(i + 1) < low || byte(i + 1) > high)))
            return false;
        for (size_t k = 2; k < n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

struct NameCase {
    const char* what;
    const char* name;  // the bone's name bytes in the km1
    const char* json;  // the JSON string info --json must write for it
};

const NameCase kNames[] = {
    {"plain UTF-8", "\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
    {"the last character before the surrogates", "\xed\x9f\xbf", "\"\xed\x9f\xbf\""},
    {"the highest character", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    {"stray bytes", "bone\xff\xfe", "\"bone\\u00ff\\u00fe\""},
    {"a high surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
    {"a low surrogate", "\xed\xbf\xbf", "\"\\u00ed\\u00bf\\u00bf\""},
    {"an overlong slash", "\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
    {"a character cut at the end", "ab\xe2\x82", "\"ab\\u00e2\\u0082\""},
};

// Well-formed UTF-8 is copied; every byte of anything else is written as its Latin-1 character,
// so that the output parses as JSON and each byte can be read back from it.
TEST(InfoJsonNames, EveryByteThatStartsNoWholeCharacterIsEscaped) {
    ScratchDir dir;
    for (const NameCase& c : kNames) {
        Km1Fields fields = SmallKm1();
        fields.bones[1].name = c.name;
        const std::string path = dir.Path("named.km1");
        ASSERT_TRUE(ByteWriter{BuildKm1(fields)}.Save(path));
        const ToolRun run = Kxtool("info --json '" + path + "'");
        ASSERT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_TRUE(IsUtf8(run.output)) << c.what;
        EXPECT_NE(run.output.find(std::string("\"name\": ") + c.json), std::string::npos)
            << c.what << "\n"
            << run.output;
    }
}

// The child's cause, far longer than a line, is cut to one; wherever the cut falls in a name of
// three-byte characters, it ends on a whole one. Three folder names of 1, 2 and 3 bytes in front
// move the cut through every byte of a character.
TEST(ImportCause, LongCauseIsCutOnAWholeCharacter) {
    ScratchDir dir;
    std::string euros;
    for (int i = 0; i < 80; ++i) euros += "\xe2\x82\xac";
    for (const char* lead : {"a", "ab", "abc"}) {
        const std::string input =
            dir.Write((fs::path(lead) / euros / euros / "notes.gltf").string(), "not a model");
        const ToolRun run = Kxtool("import '" + input + "' '" + dir.Path("out") + "'");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(" [...]\n"), std::string::npos) << run.output;
        EXPECT_LT(run.output.size(), 600u) << run.output;
        EXPECT_TRUE(IsUtf8(run.output)) << "lead " << lead << ": " << run.output;
    }
}

}  // namespace
}  // namespace kx::test
