// Where an MD2's skin is looked for: only plain file names, in the model's own folder, whatever
// the skin table holds; and why a skin that is there did not do.
#include "md2/md2_skin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "image/decoded_image.h"
#include "support/image_files.h"
#include "support/kv1_file.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using io::LastError;
using md2::SkinNames;

// Keeps only the last path component, so the expected lists below can be bare names. The folder is
// lost here, which is why the test checks parent_path() separately.
std::vector<std::string> FileNames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const fs::path& path : paths) names.push_back(path.filename().string());
    return names;
}

TEST(Md2SkinLookup, OnlyPlainFileNamesBesideTheModelAreTried) {
    // Nothing is created at this path: the test compares candidate paths and loads no file.
    const std::string model = "/models/hero/m.md2";
    // name: the file name the entry gives, "" when it gives none.
    const struct {
        const char* skin;
        const char* name;
    } cases[] = {
        {"skin.pcx", "skin.pcx"},
        {"models\\hero\\skin.pcx", "skin.pcx"},
        {"models/hero/skin.pcx", "skin.pcx"},
        {"models\\../../outside/secret.pcx", "secret.pcx"},
        {"x\\/abs/secret.pcx", "secret.pcx"},
        {"/abs/secret.pcx", "secret.pcx"},
        {"a/b\\c.pcx", "c.pcx"},
        {"models\\..", ""},
        {"models/..", ""},
        {"..", ""},
        {"skins\\.", ""},
        {".", ""},
        {"models\\", ""},
        {"models/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        md2::Md2 md2;
        md2.skinNames = {c.skin};
        // The names built from the model's own stem come first and do not depend on the skin
        // entry, so an entry such as "models/.." still leaves these four.
        std::vector<std::string> expected = {"m.bmp", "m.tga", "m.png", "m.jpg"};
        const std::string name = c.name;
        if (!name.empty()) {
            // For "models/hero/skin.pcx" the stem is skin, which adds skin.pcx, skin.bmp,
            // skin.tga, skin.png and skin.jpg and makes nine candidates.
            const std::string stem = name.substr(0, name.rfind('.'));
            expected.insert(expected.end(),
                            {name, stem + ".bmp", stem + ".tga", stem + ".png", stem + ".jpg"});
        }
        const auto candidates = md2::SkinCandidates(model, md2, SkinNames::kWrittenThenBase);
        EXPECT_EQ(FileNames(candidates), expected);
        // Paths compare by their text, so a leftover ".." would fail here even if it led back to
        // the same folder.
        for (const fs::path& candidate : candidates)
            EXPECT_EQ(candidate.parent_path(), fs::path("/models/hero")) << candidate;
        // The written name is the only difference between the two ways.
        const auto base = md2::SkinCandidates(model, md2, SkinNames::kBase);
        // With skin.pcx this is 9 - 1 = 8; with an entry that gives no name both lists hold 4.
        EXPECT_EQ(base.size(), candidates.size() - (name.empty() ? 0 : 1));
    }
}

// The model lives in root/a/b/models; an image beside it and one outside, both named secret.
class Md2SkinFiles : public testing::Test {
  protected:
    // Writes m.md2 with the given skin table. A failed write is reported with EXPECT_TRUE, because
    // the ASSERT_ macros need a function that returns void, and the path is returned all the same.
    std::string Model(const std::vector<std::string>& skins) const {
        fs::create_directories(root.Path("a/b/models"));
        const std::string path = root.Path("a/b/models/m.md2");
        EXPECT_TRUE(ByteWriter{SmallMd2WithSkins(skins)}.Save(path));
        return path;
    }
    // Only builds the path. Model() creates the folder, so it has to run before a test writes an
    // image here.
    std::string Beside(const std::string& name) const { return root.Path("a/b/models/" + name); }

    ScratchDir root;
};

TEST_F(Md2SkinFiles, NamesThatLeaveTheFolderFindOnlyTheImageBesideTheModel) {
    fs::create_directories(root.Path("outside"));
    ASSERT_TRUE(WriteTinyBmp(root.Path("outside/secret.bmp")));
    ASSERT_TRUE(WriteTinyBmp(root.Path("secret.bmp")));
    // All three entries come down to secret.pcx. The message expected below lists the secret names
    // once, so repeated candidates must not be repeated, and it leaves out the written secret.pcx.
    const std::string model =
        Model({"models\\../../outside/secret.pcx", "x\\/" + root.Path("outside/secret.pcx"),
               "..\\../secret.pcx"});
    std::unique_ptr<graphics::VertexModel> loaded(md2::LoadVertexModel(model, 0));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(LastError(), model +
                               ": no skin found (looked for m.bmp, m.tga, m.png, m.jpg, "
                               "secret.bmp, secret.tga, secret.png, secret.jpg in " +
                               root.Path("a/b/models") + ")");

    // The same model file is loaded again, so the earlier failure must not stick once an image
    // lies beside it.
    ASSERT_TRUE(WriteTinyBmp(Beside("secret.bmp")));
    loaded.reset(md2::LoadVertexModel(model, 0));
    ASSERT_TRUE(loaded) << LastError();
    EXPECT_EQ(loaded->texture.fileName, Beside("secret.bmp"));
}

// A skin that is there and refused says why, even when later names are missing; one that reads
// after it is still taken.
TEST_F(Md2SkinFiles, ASkinThatIsThereButDoesNotReadSaysWhy) {
    const std::string model = Model({"skins\\hero.pcx"});
    // The budget is set through a free function and would stay changed after this test. The
    // destructor puts the default back even when an ASSERT_ leaves the test early.
    struct Budget {
        ~Budget() { graphics::image::SetPixelBudget(graphics::image::kDefaultPixelBudget); }
    } restore;
    const struct {
        const char* what;
        // The empty file gets the default budget, so only its missing header can refuse it; the
        // 2x1 image has 2 pixels and is refused by a budget of 1.
        int64_t budget;
        std::vector<uint8_t> bytes;
        std::string cause;
    } cases[] = {
        {"empty",
         graphics::image::kDefaultPixelBudget,
         {},
         "skin " + Beside("m.bmp") + ": BMP: the file ends inside the file header"},
        {"over the budget", 1, BmpFile({.width = 2, .pixelData = std::vector<uint8_t>(8, 0)}),
         "skin " + Beside("m.bmp") +
             ": BMP: image size 2x1 is 2 pixels, above the pixel budget of 1 (raise it with "
             "SetPixelBudget; kx_image_set_pixel_budget in C, ImageLimits_cs in C#)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(graphics::image::SetPixelBudget(c.budget));
        // Each case overwrites m.bmp, the first name tried. No hero image exists yet, so the cause
        // must come from this file and not be replaced by a list of missing names.
        ASSERT_TRUE(ByteWriter{c.bytes}.Save(Beside("m.bmp")));
        std::unique_ptr<graphics::VertexModel> loaded(md2::LoadVertexModel(model, 0));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(LastError(), model + ": " + c.cause);
    }
    // The last case left the budget at 1, which would refuse hero.bmp as well.
    ASSERT_TRUE(graphics::image::SetPixelBudget(graphics::image::kDefaultPixelBudget));
    // An empty m.bmp is refused again, so the load has to go past it to reach hero.bmp.
    ASSERT_TRUE(ByteWriter{}.Save(Beside("m.bmp")));
    ASSERT_TRUE(WriteTinyBmp(Beside("hero.bmp")));
    std::unique_ptr<graphics::VertexModel> loaded(md2::LoadVertexModel(model, 0));
    ASSERT_TRUE(loaded) << LastError();
    EXPECT_EQ(loaded->texture.fileName, Beside("hero.bmp"));
}

TEST_F(Md2SkinFiles, ANameWithALineBreakKeepsTheCauseOnOneLine) {
    // The name holds a real line break and a byte of value 1; the hex escape ends at the dot,
    // which is not a hex digit.
    const std::string model = Model({"skins\\bad\nname\x01.pcx"});
    std::unique_ptr<graphics::VertexModel> loaded(md2::LoadVertexModel(model, 0));
    EXPECT_FALSE(loaded);
    const std::string cause = LastError();
    EXPECT_EQ(cause.find('\n'), std::string::npos) << cause;
    // The doubled backslashes look for the visible text \n and \x01 in place of the control bytes,
    // and the commas on both sides show that the name is one whole entry of the list.
    EXPECT_NE(cause.find(", bad\\nname\\x01.bmp, "), std::string::npos) << cause;
}

}  // namespace
}  // namespace kx::test
