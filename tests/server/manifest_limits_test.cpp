// How many lines a manifest may hold, and what a manifest that does not open says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "server/manifest_reader.h"
#include "server/server.h"
#include "skeletal/skeletal_model.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

using graphics::ManifestReader;
using graphics::Server;
using Next = ManifestReader::Next;

std::string Lines(int count, const std::string& line, bool breakAfterLast) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + (i + 1 < count || breakAfterLast ? "\n" : "");
    return text;
}

// The limit holds to the line: a line break after the last allowed line is no further line.
TEST(ManifestLimits, AManifestHoldsAtMostItsLineLimit) {
    constexpr int kMax = ManifestReader::kMaxLines;
    static_assert(kMax == 65536);
    ScratchDir dir;
    const struct {
        int lines;
        bool breakAfterLast;
        bool fits;
    } cases[] = {
        {kMax, false, true}, {kMax, true, true}, {kMax + 1, false, false}, {100000, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) +
                     (c.breakAfterLast ? " lines and a break" : " lines"));
        const std::string path = dir.Write("m.km3", Lines(c.lines, "x.km2", c.breakAfterLast));
        io::ClearLastError();
        ManifestReader reader;
        ASSERT_TRUE(reader.Open(path));
        std::string line;
        int read = 0;
        Next next;
        while ((next = reader.Read(line)) == Next::kLine) ++read;
        EXPECT_EQ(read, kMax);
        if (c.fits) {
            EXPECT_EQ(next, Next::kEnd);
            EXPECT_STREQ(io::LastError(), "");
        } else {
            EXPECT_EQ(next, Next::kFailed);
            EXPECT_EQ(std::string(io::LastError()), path + " line 65537: more than 65536 lines");
        }
        EXPECT_EQ(reader.Read(line), Next::kEnd);
    }
}

// Through the server: a repeated line still adds its motion once per line, up to the limit,
// and one line more fails the load with the reader's cause.
TEST(ManifestLimits, TheServerStopsAtTheLimit) {
    TestFolder folder;
    ASSERT_TRUE(ByteWriter{BuildKm2(SmallKm2())}.Save("walk.km2"));
    ASSERT_TRUE(ByteWriter{BuildKm1(SmallKm1())}.Save("body.km1"));
    folder.Write("full.km3", "body.km1\n" + Lines(ManifestReader::kMaxLines - 1, "walk.km2", true));
    folder.Write("over.km3", "body.km1\n" + Lines(ManifestReader::kMaxLines, "walk.km2", false));
    ASSERT_TRUE(Server::Initialize());
    const uint32_t id = Server::Load("full.km3");
    ASSERT_NE(id, 0u) << io::LastError();
    const auto* model = dynamic_cast<graphics::SkeletalModel*>(Server::GetModel(id));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->meshes.size(), 1u);
    EXPECT_EQ(model->motions.size(), size_t(ManifestReader::kMaxLines - 1));
    EXPECT_EQ(Server::Load("over.km3"), 0u);
    EXPECT_STREQ(io::LastError(), "over.km3 line 65537: more than 65536 lines");
    Server::Destroy();
}

}  // namespace
}  // namespace kx::test
