// The texture entries of one mesh: entries that lead to one image file each hold a copy of one
// decode, and all of them together keep to the mesh texture budget, refused before decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "facade/kx_api.h"
#include "foundation/last_error.h"
#include "image/decoded_image.h"
#include "skeletal/skeletal_mesh.h"
#include "support/byte_writer.h"
#include "support/image_files.h"
#include "support/km1_file.h"
#include "support/scratch_dir.h"
#include "support/testdata.h"

namespace {

using kx::graphics::SkeletalMesh;
namespace image = kx::graphics::image;
using namespace kx::test;

// Sets the mesh texture budget for one test and puts the default back after it.
struct MeshTextureBudget {
    explicit MeshTextureBudget(int64_t pixels) { EXPECT_TRUE(image::SetMeshTextureBudget(pixels)); }
    ~MeshTextureBudget() { image::SetMeshTextureBudget(image::kDefaultMeshTextureBudget); }
};

// An uncompressed 24-bit TGA of w x h pixels, each byte distinct enough to show a bad copy.
std::vector<uint8_t> Tga(uint16_t w, uint16_t h) {
    TgaFields tga;
    tga.width = w;
    tga.height = h;
    for (size_t i = 0; i < size_t(w) * h * 3; ++i) tga.pixelData.push_back(uint8_t(i * 7 + 1));
    return TgaFile(tga);
}

// SmallKm1 whose texture entries name `names`, saved as mesh.km1 in dir.
std::string MeshNaming(const ScratchDir& dir, const std::vector<std::string>& names) {
    Km1Fields fields = TexturedKm1(names.front());
    fields.textures.clear();
    for (const std::string& name : names) fields.textures.push_back({name});
    const std::string path = dir.Path("mesh.km1");
    EXPECT_TRUE(ByteWriter{BuildKm1(fields)}.Save(path));
    return path;
}

// Three spellings of one file beside the mesh give three entries with equal images, each its own.
TEST(MeshTextureBudget, EntriesNamingOneFileHoldEqualCopies) {
    ScratchDir dir;
    const std::vector<uint8_t> bytes = Tga(16, 8);
    dir.Write("t.tga", std::string(bytes.begin(), bytes.end()));
    std::filesystem::create_directory(dir.Path("sub"));
    const std::string path = MeshNaming(dir, {"t.tga", "./t.tga", "sub/../t.tga", "t.tga"});
    std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
    ASSERT_TRUE(mesh) << kx::io::LastError();
    ASSERT_EQ(mesh->textures.size(), 4u);
    const auto& first = mesh->textures[0];
    EXPECT_EQ(first.width, 16);
    EXPECT_EQ(first.height, 8);
    for (size_t i = 1; i < mesh->textures.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& t = mesh->textures[i];
        EXPECT_NE(t.pixels.get(), first.pixels.get());
        EXPECT_EQ(HeldPixels(t), HeldPixels(first));
        EXPECT_EQ(t.redFirst, first.redFirst);
    }
    // The names stay as the file wrote them.
    EXPECT_EQ(mesh->textures[2].fileName, "sub/../t.tga");
}

// Entries naming two files in turn: each copy is of the entry that decoded its own file, not of
// whichever entry came first.
TEST(MeshTextureBudget, EachCopyIsOfItsOwnFile) {
    ScratchDir dir;
    for (const auto& [name, w, h] : {std::tuple{"a.tga", 16, 8}, std::tuple{"b.tga", 4, 2}}) {
        const std::vector<uint8_t> bytes = Tga(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    kx::graphics::Texture a, b;
    ASSERT_TRUE(a.LoadImage(dir.Path("a.tga")) && b.LoadImage(dir.Path("b.tga")));
    for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
             {"a.tga", "b.tga", "b.tga"}, {"b.tga", "a.tga", "b.tga", "a.tga"}}) {
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(MeshNaming(dir, names), 0));
        ASSERT_TRUE(mesh) << kx::io::LastError();
        ASSERT_EQ(mesh->textures.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "entry " << i << ", " << names[i]);
            const kx::graphics::Texture& file = names[i] == "a.tga" ? a : b;
            EXPECT_EQ(mesh->textures[i].width, file.width);
            EXPECT_EQ(mesh->textures[i].height, file.height);
            EXPECT_EQ(HeldPixels(mesh->textures[i]), HeldPixels(file));
        }
    }
}

// Every entry counts, copies included, to the pixel: a decode that would pass the budget is
// refused from its header, a copy before it is made, and the cause names the budget.
TEST(MeshTextureBudget, TheEntriesTogetherKeepToTheBudget) {
    ScratchDir dir;
    for (const char* name : {"a.tga", "b.tga"}) {
        const std::vector<uint8_t> bytes = Tga(16, 16);
        dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    const std::string raise =
        " (raise it with SetMeshTextureBudget; kx_image_set_mesh_texture_budget in C, "
        "ImageLimits_cs in C#)";
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int64_t budget;
        std::string cause;  // empty: loads
    };
    const Case cases[] = {
        {"three copies, exactly", {"a.tga", "a.tga", "a.tga"}, 768, ""},
        {"three copies, one short",
         {"a.tga", "a.tga", "a.tga"},
         767,
         "texture a.tga: texture: image size 16x16 is 256 pixels, more than the 255 left of the "
         "mesh texture budget of 767" +
             raise},
        {"two files, exactly", {"a.tga", "b.tga"}, 512, ""},
        {"two files, one short",
         {"a.tga", "b.tga"},
         511,
         "texture b.tga: TGA: image size 16x16 is 256 pixels, more than the 255 left of the mesh "
         "texture budget of 511" +
             raise},
        {"the first alone is too big",
         {"b.tga", "a.tga"},
         100,
         "texture b.tga: TGA: image size 16x16 is 256 pixels, more than the 100 left of the mesh "
         "texture budget of 100" +
             raise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MeshNaming(dir, c.names);
        const MeshTextureBudget budget(c.budget);
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
        if (c.cause.empty()) {
            EXPECT_TRUE(mesh) << kx::io::LastError();
        } else {
            EXPECT_FALSE(mesh);
            EXPECT_EQ(std::string(kx::io::LastError()), path + ": " + c.cause);
        }
    }
    // Outside a mesh the budget does not apply: one image reads whatever it is.
    const MeshTextureBudget budget(1);
    kx::graphics::Texture alone;
    EXPECT_TRUE(alone.LoadImage(dir.Path("a.tga"))) << kx::io::LastError();
}

// The campaign's reproducer: three entries naming one 294 KB PNG of 16384 x 16384. Whichever
// budget is the smaller refuses it from the header of the first entry, before anything is decoded.
TEST(MeshTextureBudget, ThreeEntriesOfASixteenThousandSquareImage) {
    KX_NEEDS_TESTDATA();
    const std::string path = TestDataPath("hostile/texture_copies/three_entries.km1");
    const struct {
        int64_t pixelBudget, meshBudget;
        const char* cause;
    } cases[] = {
        {image::kDefaultPixelBudget, image::kDefaultMeshTextureBudget,
         "above the pixel budget of 134217728"},
        {int64_t(1) << 28, (int64_t(1) << 28) - 1,
         "more than the 268435455 left of the mesh texture budget of 268435455"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        ASSERT_TRUE(image::SetPixelBudget(c.pixelBudget));
        const MeshTextureBudget budget(c.meshBudget);
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
        image::SetPixelBudget(image::kDefaultPixelBudget);
        EXPECT_FALSE(mesh);
        EXPECT_NE(
            std::string(kx::io::LastError()).find("texture big.png: PNG: image size 16384x16384"),
            std::string::npos)
            << kx::io::LastError();
        EXPECT_NE(std::string(kx::io::LastError()).find(c.cause), std::string::npos)
            << kx::io::LastError();
    }
}

TEST(MeshTextureBudget, IsSetInCppAndTheCInterface) {
    EXPECT_EQ(image::GetMeshTextureBudget(), int64_t(256) << 20);
    EXPECT_EQ(kx_image_get_mesh_texture_budget(), image::kDefaultMeshTextureBudget);
    EXPECT_FALSE(image::SetMeshTextureBudget(0));
    EXPECT_STREQ(kx::io::LastError(), "a mesh texture budget of 0 pixels: it must be at least 1");
    EXPECT_EQ(kx_image_set_mesh_texture_budget(-5), 0);
    EXPECT_STREQ(kx_last_error(), "a mesh texture budget of -5 pixels: it must be at least 1");
    EXPECT_EQ(kx_image_set_mesh_texture_budget(1000), 1);
    EXPECT_EQ(image::GetMeshTextureBudget(), 1000);
    EXPECT_EQ(kx_image_set_mesh_texture_budget(image::kDefaultMeshTextureBudget), 1);
}

}  // namespace
