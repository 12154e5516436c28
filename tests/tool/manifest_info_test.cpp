// kxtool info of a manifest whose lines name one file many times: each file is described once,
// with the number of lines naming it, so the output does not grow with repeated lines.
#include <gtest/gtest.h>

#include <string>

#include "kxtool_run.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

// Restarts the search one character past each hit, so overlapping matches are counted separately.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ManifestInfo, EachFileIsDescribedOnceWithItsLineCount) {
    ScratchDir dir;
    ASSERT_TRUE(ByteWriter{BuildKm1(SmallKm1())}.Save(dir.Path("body.km1")));
    Km2Fields walk = SmallKm2();
    ASSERT_TRUE(ByteWriter{BuildKm2(walk)}.Save(dir.Path("walk.km2")));
    ASSERT_TRUE(ByteWriter{BuildKm2(walk)}.Save(dir.Path("idle.km2")));
    // body.km1 gets 1 + 1000 lines for one file. The motions also get 1001 lines, but over two
    // files: one for idle.km2 and 1000 for walk.km2.
    std::string lines = "body.km1\nidle.km2\n";
    for (int i = 0; i < 1000; ++i) lines += "walk.km2\nbody.km1\n";
    const std::string manifest = dir.Write("crowd.km3", lines);

    // Kxtool passes the command to a shell, so the path is quoted.
    const ToolRun text = Kxtool("info '" + manifest + "'");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // The line breaks and leading spaces tie these matches to whole lines or line starts.
    for (const char* line :
         {"\nmeshes 1001 (1 file)\n", "\nmesh 0 id ", ", named on 1001 lines\n",
          "\nmotions 1001 (2 files)\n", "  idle: ", "  walk: ", ", named on 1000 lines\n"}) {
        EXPECT_EQ(Occurrences(text.output, line), 1u) << line << "\n" << text.output;
    }
    EXPECT_EQ(Occurrences(text.output, "\n  positions "), 1u);

    const ToolRun json = Kxtool("info --json '" + manifest + "'");
    ASSERT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(Occurrences(json.output, "\"positions\""), 1u) << json.output;
    EXPECT_EQ(Occurrences(json.output, "\"boneTracks\""), 2u) << json.output;
    // The closing brace matters: without it, the count 1 would also match the start of 1001 and
    // 1000.
    for (const char* count : {"\"lines\": 1001", "\"lines\": 1}", "\"lines\": 1000"})
        EXPECT_EQ(Occurrences(json.output, count), 1u) << count << "\n" << json.output;
    // The manifest has 2002 lines, so output that repeated an entry for each would have under ten
    // bytes apiece.
    EXPECT_LT(json.output.size(), 20000u);
}

}  // namespace
}  // namespace kx::test
