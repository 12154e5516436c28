// kxtool convert of an MD2 whose skin is nowhere to be found: the kv1 still loads, or, when asked,
// nothing is written at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/last_error.h"
#include "kxtool_run.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

class ConvertWithoutSkin : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(ByteWriter{BuildMd2(SmallMd2())}.Save(In())); }
    std::string In() const { return dir.Path("hero.md2"); }
    ScratchDir dir;
};

// The placeholder lands beside the kv1, in a folder convert makes, and the kv1 loads from there.
TEST_F(ConvertWithoutSkin, WritesAPlaceholderTheModelLoadsWith) {
    const std::string out = dir.Path("new/folder/knight.kv1");
    const ToolRun run = Kxtool("convert '" + In() + "' '" + out + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("no skin found for " + In()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("wrote a plain grey placeholder " + dir.Path("new/folder/knight.bmp")),
              std::string::npos)
        << run.output;
    std::unique_ptr<graphics::VertexModel> model(graphics::VertexModel::Load(out, 0));
    ASSERT_TRUE(model) << io::LastError();
    EXPECT_EQ(model->texture.width, 8);
    EXPECT_EQ(model->texture.pixels[0], 192);
}

TEST_F(ConvertWithoutSkin, NoPlaceholderRefusesAndWritesNothing) {
    const std::string out = dir.Path("out/knight.kv1");
    const ToolRun run = Kxtool("convert '" + In() + "' '" + out + "' --no-placeholder");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("kxtool: convert: no skin found for " + In()), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(dir.Path("out")));
}

}  // namespace
}  // namespace kx::test
