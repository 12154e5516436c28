// kxtool convert of an MD2 whose skin is nowhere to be found: nothing is written at all, or, when
// asked, a placeholder the kv1 loads with; and of one whose skin table names images outside its
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/last_error.h"
#include "image/texture.h"
#include "kxtool_run.h"
#include "support/kv1_file.h"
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
    const ToolRun run = Kxtool("convert '" + In() + "' '" + out + "' --placeholder");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(In() + ": no skin found"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find("wrote a plain grey placeholder " + dir.Path("new/folder/knight.bmp")),
        std::string::npos)
        << run.output;
    std::unique_ptr<graphics::VertexModel> model(graphics::VertexModel::Load(out, 0));
    ASSERT_TRUE(model) << io::LastError();
    EXPECT_EQ(model->texture.width, 8);
    EXPECT_EQ(model->texture.pixels[0], 192);
}

// Without a skin convert fails as every command does where the engine finds none, by default
// and with the older --no-placeholder alike, and writes nothing.
TEST_F(ConvertWithoutSkin, RefusesAndWritesNothing) {
    const std::string out = dir.Path("out/knight.kv1");
    for (const char* option : {"", " --no-placeholder"}) {
        const ToolRun run = Kxtool("convert '" + In() + "' '" + out + "'" + option);
        EXPECT_EQ(run.exitCode, 1) << option << run.output;
        EXPECT_NE(run.output.find("kxtool: convert: " + In() +
                                  ": no skin found (looked for hero.bmp, hero.tga, hero.png, "
                                  "hero.jpg in " +
                                  dir.Root() + "); name the skin with --skin FILE\n"),
                  std::string::npos)
            << option << run.output;
        EXPECT_FALSE(fs::exists(dir.Path("out"))) << option;
    }
}

// The table's names lead up out of IN's folder and to an absolute path, where an image waits:
// only their file names are looked for beside IN, so the kv1 gets the placeholder, not that image.
TEST(ConvertSkinNames, NoImageOutsideTheModelsFolderIsCopied) {
    ScratchDir dir;
    fs::create_directories(dir.Path("outside"));
    fs::create_directories(dir.Path("a/b"));
    ASSERT_TRUE(WriteTinyBmp(dir.Path("outside/secret.bmp")));
    const std::string in = dir.Path("a/b/hero.md2");
    ASSERT_TRUE(ByteWriter{SmallMd2WithSkins({"models\\../../outside/secret.pcx",
                                              "x\\/" + dir.Path("outside/secret.pcx")})}
                    .Save(in));
    const ToolRun run =
        Kxtool("convert '" + in + "' '" + dir.Path("out/hero.kv1") + "' --placeholder");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(
        run.output.find("secret.bmp, secret.tga, secret.png, secret.jpg in " + dir.Path("a/b")),
        std::string::npos)
        << run.output;
    graphics::Texture texture;
    ASSERT_TRUE(texture.LoadImage(dir.Path("out/hero.bmp"))) << io::LastError();
    EXPECT_EQ(texture.width, 8) << "the placeholder, not the image outside";
}

// A skin name with a line break cannot split the one line that says what failed.
TEST(ConvertSkinNames, AFailureIsOneLineWhateverTheNamesHold) {
    ScratchDir dir;
    const std::string in = dir.Path("hero.md2");
    ASSERT_TRUE(ByteWriter{SmallMd2WithSkins({"skins\\bad\nname.pcx"})}.Save(in));
    const ToolRun run = Kxtool("convert '" + in + "' '" + dir.Path("hero.kv1") + "'");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("hero.jpg, bad\\nname.bmp, bad\\nname.tga"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace kx::test
