// kxtool on skeletal data that poses only because degenerate steps are left out: info names the
// bones whose points leave their frame undefined and the tracks whose rotation keys are zero or
// not finite, in text and JSON, for the files alone and inside a manifest; render says when the
// picture it saved shows nothing.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kxtool_run.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

class DegenerateData : public testing::Test {
  protected:
    ScratchDir dir;

    void SetUp() override {
        ASSERT_TRUE(ByteWriter{BuildKm1(DegenerateBonesKm1())}.Save(dir.Path("m.km1")));
        ASSERT_TRUE(ByteWriter{BuildKm2(ZeroRotationKm2())}.Save(dir.Path("m.km2")));
        ASSERT_TRUE(WriteKm3(dir.Path("m.km3"), {"m.km1", "m.km2"}));
        ASSERT_TRUE(ByteWriter{BuildKm1(SmallKm1())}.Save(dir.Path("plain.km1")));
        ASSERT_TRUE(ByteWriter{BuildKm2(SmallKm2())}.Save(dir.Path("plain.km2")));
    }

    std::string Quoted(const std::string& file) const { return "'" + dir.Path(file) + "'"; }
};

TEST_F(DegenerateData, InfoNamesTheDegenerateBonesAndRotationKeys) {
    const std::string bones =
        "degenerate bones 2: 0 root (zero length, target = origin), 1 arm (origin not finite)\n";
    const std::string bonesJson =
        "\"degenerate\": [{\"bone\": 0, \"name\": \"root\", \"cause\": \"zero length, target = "
        "origin\"}, {\"bone\": 1, \"name\": \"arm\", \"cause\": \"origin not finite\"}]";
    const std::string keys =
        "degenerate rotation keys in 2 of 3 tracks (zero or not finite: the pose takes the "
        "identity there): root 3 at 0 to 2 s, arm 3 at 0 to 2 s\n";
    const std::string keysJson =
        "\"degenerate\": [{\"track\": 0, \"name\": \"root\", \"rotationKeys\": 3, \"firstTime\": "
        "0, \"lastTime\": 2}, {\"track\": 1, \"name\": \"arm\", \"rotationKeys\": 3, "
        "\"firstTime\": 0, \"lastTime\": 2}]";
    const struct {
        const char* file;
        std::string text, json;
    } cases[] = {
        {"m.km1", bones, bonesJson},
        {"m.km2", keys, keysJson},
        {"m.km3", "  " + bones, bonesJson},
        {"m.km3", "  m: 2 s, CYCLE, degenerate rotation keys in 2 tracks\n", keysJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun text = Kxtool("info " + Quoted(c.file));
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_NE(text.output.find(c.text), std::string::npos) << text.output;
        const ToolRun json = Kxtool("info --json " + Quoted(c.file));
        ASSERT_EQ(json.exitCode, 0) << json.output;
        EXPECT_NE(json.output.find(c.json), std::string::npos) << json.output;
    }
    for (const char* plain : {"plain.km1", "plain.km2"}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Kxtool("info " + Quoted(plain)).output.find("degenerate"), std::string::npos);
        EXPECT_NE(Kxtool("info --json " + Quoted(plain)).output.find("\"degenerate\": []"),
                  std::string::npos);
    }
}

// Exit 0 either way: the picture was drawn and saved. A model whose every position is NaN, or
// one that draws no face, gets a line that says nothing is visible; the degenerate model, posed
// finite, draws and gets none.
TEST_F(DegenerateData, RenderSaysWhenItDrewNothingVisible) {
    Km1Fields nan = SmallKm1();
    for (Km1Point& p : nan.positions) p[1] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(ByteWriter{BuildKm1(nan)}.Save(dir.Path("nan.km1")));
    ASSERT_TRUE(WriteKm3(dir.Path("nan.km3"), {"nan.km1", "plain.km2"}));
    Km1Fields faceless = SmallKm1();
    faceless.textureGroups.clear();
    ASSERT_TRUE(ByteWriter{BuildKm1(faceless)}.Save(dir.Path("faceless.km1")));
    ASSERT_TRUE(WriteKm3(dir.Path("faceless.km3"), {"faceless.km1", "plain.km2"}));
    const struct {
        const char* model;
        const char* warning;  // null: none
    } cases[] = {
        {"nan.km3", "kxtool: render: drew nothing visible: no drawn position is finite\n"},
        {"faceless.km3", "kxtool: render: drew nothing visible: the picture shows only the "
                         "background\n"},
        {"m.km3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const ToolRun run = Kxtool("render " + Quoted(c.model) + " --size 32x32 --time 0.5 --out " +
                                Quoted(std::string(c.model) + ".png"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("drew "), std::string::npos) << run.output;
        if (c.warning) {
            EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.find("nothing visible"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace kx::test
