// The lines a km3 manifest yields, as the server would see them one by one.
#include "server/manifest_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

using graphics::ManifestReader;
using Next = ManifestReader::Next;

struct Outcome {
    std::vector<std::string> lines;
    Next last = Next::kEnd;
    int lineNumber = 0;  // after the last Read
    std::string cause;
};

// Reads every line of the manifest at `path`, and once more after the end.
Outcome ReadAll(const std::string& path) {
    io::ClearLastError();
    ManifestReader reader;
    EXPECT_TRUE(reader.Open(path));
    Outcome out;
    std::string line;
    while ((out.last = reader.Read(line)) == Next::kLine) out.lines.push_back(line);
    out.lineNumber = reader.LineNumber();
    out.cause = io::LastError();
    EXPECT_EQ(reader.Read(line), Next::kEnd) << "a finished reader reads no further";
    return out;
}

TEST(ManifestReader, LinesLineEndsAndLimits) {
    ScratchDir dir;
    const std::string longest(ManifestReader::kLineMax, 'a');
    const std::string m = dir.Path("m.km3");
    // tooLong: the number of the line that is longer than the limit, 0 when none is.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        int tooLong;
    } cases[] = {
        {"no final break", "a.km1\nb.km2", {"a.km1", "b.km2"}, 0},
        {"final break", "a.km1\nb.km2\n", {"a.km1", "b.km2"}, 0},
        {"carriage returns", "a.km1\r\nb.km2\r\n", {"a.km1", "b.km2"}, 0},
        {"only the last carriage return ends", "a\r\r\nb\rc", {"a\r", "b\rc"}, 0},
        {"a lone break is one empty line", "\n", {""}, 0},
        {"empty lines inside stay", "a\n\n\nb", {"a", "", "", "b"}, 0},
        {"two final breaks end in an empty line", "a\n\n", {"a", ""}, 0},
        {"longest line", longest + "\n", {longest}, 0},
        {"longest line with CR", longest + "\r\n", {longest}, 0},
        {"longest last line", "x\n" + longest, {"x", longest}, 0},
        {"line too long", "x\na" + longest + "\nz\n", {"x"}, 2},
        {"last line too long", "a" + longest, {}, 1},
        {"too long before its CR", "a" + longest + "\r\n", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("m.km3", c.text);
        const Outcome out = ReadAll(m);
        EXPECT_EQ(out.lines, c.lines);
        if (c.tooLong == 0) {
            EXPECT_EQ(out.last, Next::kEnd);
            EXPECT_EQ(out.lineNumber, static_cast<int>(c.lines.size()));
            EXPECT_EQ(out.cause, "");
        } else {
            EXPECT_EQ(out.last, Next::kFailed);
            EXPECT_EQ(out.lineNumber, c.tooLong);
            EXPECT_EQ(out.cause,
                      m + " line " + std::to_string(c.tooLong) + ": longer than 1023 characters");
        }
    }
}

TEST(ManifestReader, FilesThatCannotBeRead) {
    ScratchDir dir;
    ManifestReader reader;
    EXPECT_FALSE(reader.Open(dir.Path("absent.km3")));
    EXPECT_EQ(std::string(io::LastError()), "cannot open " + dir.Path("absent.km3"));
    std::string line;
    EXPECT_EQ(reader.Read(line), Next::kEnd);

    // A folder opens as a stream on this system but fails at its first read.
    const std::string folder = dir.Path("folder.km3");
    std::filesystem::create_directory(folder);
    const Outcome out = ReadAll(folder);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(out.last, Next::kFailed);
    EXPECT_EQ(out.cause, folder + " line 1: read error");

    // An empty file holds no line, not one empty line that would be taken for a path.
    const Outcome empty = ReadAll(dir.Write("empty.km3", ""));
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.last, Next::kFailed);
    EXPECT_EQ(empty.cause, dir.Path("empty.km3") + ": empty manifest");
}

}  // namespace
}  // namespace kx::test
