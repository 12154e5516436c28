// info and render open a file of another format as view does: imported in a child process into
// a temporary folder that is gone when the command ends, whether it succeeded or not, with the
// reader's failure as the command's cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kxtool_run.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const std::string kSkin = std::string(KX_ASSIMP_MODELS_DIR) + "/glTF2/simple_skin/simple_skin.gltf";

struct ImportedCase {
    const char* name;
    const char* arguments;  // MODEL is the model, OUT the scratch folder's picture
    int exitCode;
    const char* said;  // in the output
};

class StraightIn : public testing::TestWithParam<ImportedCase> {
  protected:
    void SetUp() override {
        if (!fs::exists(kSkin))
            GTEST_SKIP() << "assimp's test models are not installed (" << kSkin << ")";
        fs::create_directories(temp);
    }
    ToolRun Run(const std::string& model, std::string arguments) const {
        const auto put = [&arguments](const std::string& name, const std::string& value) {
            if (const size_t at = arguments.find(name); at != std::string::npos)
                arguments.replace(at, name.size(), "'" + value + "'");
        };
        put("MODEL", model);
        put("OUT", dir.Path("out.png"));
        return Kxtool(arguments,
                      "TMPDIR='" + temp + "' LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless");
    }
    bool TempIsEmpty() const { return fs::is_empty(temp); }

    ScratchDir dir;
    const std::string temp = dir.Path("tmp");
};

TEST_P(StraightIn, ShowsTheImportedModelAndLeavesNoFolder) {
    const ImportedCase& c = GetParam();
    const ToolRun run = Run(kSkin, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    // Described and drawn under its own name, not the temporary folder's.
    EXPECT_NE(run.output.find(kSkin), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(temp), std::string::npos) << run.output;
    EXPECT_TRUE(TempIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StraightIn,
    testing::Values(
        ImportedCase{"info", "info MODEL", 0, ": skeletal model manifest\nid "},
        ImportedCase{"info_json", "info MODEL --json", 0, "\"type\": \"km3\""},
        ImportedCase{
            "render", "render MODEL --size 48x48 --frames 2 --out OUT", 0,
            "(km3, 10 vertices, no texture), motion 0 'simple_skin_animation0', times 0, "},
        ImportedCase{"render_list", "render --list MODEL", 0,
                     "1 motion\n  0 simple_skin_animation0"}),
    [](const testing::TestParamInfo<ImportedCase>& info) { return info.param.name; });

// A file the reader refuses fails each command with the reader's cause, and leaves nothing.
TEST_F(StraightIn, AReaderFailureIsTheCommandsCause) {
    const std::string broken = dir.Write("broken.gltf", "{\"asset\": ");
    for (const char* command : {"info MODEL", "render MODEL --out OUT"}) {
        const ToolRun run = Run(broken, command);
        EXPECT_EQ(run.exitCode, 1) << command << run.output;
        EXPECT_NE(run.output.find("kxtool: import: cannot read " + broken), std::string::npos)
            << command << run.output;
        EXPECT_TRUE(TempIsEmpty()) << command;
    }
    EXPECT_FALSE(fs::exists(dir.Path("out.png")));
}

}  // namespace
}  // namespace kx::test
