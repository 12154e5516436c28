// kxtool info of a mesh whose bones share a boneID: one motion track drives all of them, so the
// summary names them, in text and in JSON, for the mesh alone and inside a manifest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/functions.h"
#include "kxtool_run.h"
#include "support/km1_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

TEST(SharedBoneIDsInfo, NamesTheBonesOfOneMeshThatShareABoneID) {
    ScratchDir dir;
    Km1Fields fields = SmallKm1();
    // Names that hash alike, each bone's boneID the hash of its name, as an exporter writes them.
    fields.bones[1].name = "arm0_left";
    fields.bones[2].name = "arm10001_left";
    const uint32_t shared = io::functions::ComputeID("arm0_left");
    ASSERT_EQ(io::functions::ComputeID("arm10001_left"), shared);
    fields.bones[1].boneID = fields.bones[2].boneID = shared;
    ASSERT_TRUE(ByteWriter{BuildKm1(fields)}.Save(dir.Path("body.km1")));
    ASSERT_TRUE(ByteWriter{BuildKm1(SmallKm1())}.Save(dir.Path("plain.km1")));
    ASSERT_TRUE(WriteKm3(dir.Path("body.km3"), {"body.km1"}));

    const std::string line = "bones 1 arm0_left and 2 arm10001_left share boneID " +
                             HexText(shared) + ": one motion track drives them all\n";
    const std::string json =
        "\"sharedBoneIDs\": [{\"boneID\": " + std::to_string(shared) + ", \"bones\": [1, 2]}]";
    for (const char* file : {"body.km1", "body.km3"}) {
        const ToolRun text = Kxtool("info '" + dir.Path(file) + "'");
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_NE(text.output.find(line), std::string::npos) << text.output;
        const ToolRun asJson = Kxtool("info --json '" + dir.Path(file) + "'");
        ASSERT_EQ(asJson.exitCode, 0) << asJson.output;
        EXPECT_NE(asJson.output.find(json), std::string::npos) << asJson.output;
    }
    const ToolRun plain = Kxtool("info '" + dir.Path("plain.km1") + "'");
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(plain.output.find("share boneID"), std::string::npos) << plain.output;
    const ToolRun plainJson = Kxtool("info --json '" + dir.Path("plain.km1") + "'");
    EXPECT_NE(plainJson.output.find("\"sharedBoneIDs\": []"), std::string::npos)
        << plainJson.output;
}

}  // namespace
}  // namespace kx::test
