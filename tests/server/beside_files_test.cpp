// Files a model names (a kv1's texture, a km1's textures, a km3's lines) are looked for as
// written, in the current directory, and when they are not there, beside the naming file, so
// assets kept together load from any current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_motion.h"
#include "support/gl_recorder.h"
#include "support/image_files.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/kv1_file.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace kx::test {
namespace {

namespace fn = kx::io::functions;
using graphics::Server;
using graphics::SkeletalModel;
using graphics::VertexModel;
using io::LastError;

// A one-pixel image: told apart from WriteTinyBmp's two pixels by its width.
bool WriteOnePixelBmp(const std::string& path) {
    BmpFields bmp;
    bmp.pixelData = {0, 0, 255, 0};
    return ByteWriter{BmpFile(bmp)}.Save(path);
}

// The one texture of a vertex model, or the first of a skeletal model's first mesh.
graphics::Texture& TextureOf(graphics::Model& model) {
    if (auto* vertex = dynamic_cast<VertexModel*>(&model))
        return vertex->texture;
    return dynamic_cast<SkeletalModel&>(model).meshes.at(0)->textures.at(0);
}

// The assets live in their own folder; the current directory is another, empty one.
class BesideFiles : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Server::Initialize()); }
    void TearDown() override { Server::Destroy(); }

    std::string Asset(const std::string& name, const std::vector<uint8_t>& bytes) const {
        EXPECT_TRUE(ByteWriter{bytes}.Save(assets.Path(name)));
        return assets.Path(name);
    }
    std::string Places() const { return assets.Root() + " and " + here.Root(); }

    TestFolder here;
    ScratchDir assets;
};

TEST_F(BesideFiles, EachKindLoadsFromItsOwnFolder) {
    ASSERT_TRUE(WriteTinyBmp(assets.Path("hero.bmp")));
    ASSERT_TRUE(WriteTinyBmp(assets.Path("skin.bmp")));
    Asset("body.km1", BuildKm1(TexturedKm1("skin.bmp")));
    Asset("walk.km2", BuildKm2(SmallKm2()));
    const struct {
        std::string path;
        graphics::ModelEnum type;
    } cases[] = {
        {Asset("hero.kv1", BuildKv1(SmallKv1())), graphics::VERTEX},
        {Asset("hero.md2", BuildMd2(SmallMd2())), graphics::VERTEX},
        {Asset("hero.km3", {'b', 'o', 'd', 'y', '.', 'k', 'm', '1', '\n', 'w', 'a', 'l', 'k', '.',
                            'k', 'm', '2', '\n'}),
         graphics::SKELETAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const uint32_t id = Server::Load(c.path);
        ASSERT_EQ(id, fn::ComputeID(c.path)) << LastError();
        const graphics::Model* model = Server::GetModel(id);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetModelType(), c.type);
        EXPECT_EQ(model->name, "hero");
    }
    // A line found beside its manifest is registered under the path it was read from; a
    // motion's identifier is its name's, wherever it lies.
    const auto* skeletal = dynamic_cast<const SkeletalModel*>(
        Server::GetModel(fn::ComputeID(assets.Path("hero.km3"))));
    ASSERT_NE(skeletal, nullptr);
    ASSERT_EQ(skeletal->meshes.size(), 1u);
    EXPECT_EQ(skeletal->meshes[0]->id, fn::ComputeID(assets.Path("body.km1")));
    EXPECT_EQ(skeletal->meshes[0]->textures[0].fileName, "skin.bmp");  // as the file names it
    EXPECT_EQ(skeletal->meshes[0]->textures[0].width, 2);
    ASSERT_EQ(skeletal->motions.size(), 1u);
    EXPECT_EQ(skeletal->motions[0]->id, fn::ComputeID("walk"));
    const auto* vertex =
        dynamic_cast<const VertexModel*>(Server::GetModel(fn::ComputeID(assets.Path("hero.kv1"))));
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->texture.fileName, "hero.bmp");
    EXPECT_EQ(vertex->texture.width, 2);
}

// What callers that rely on the current directory get is unchanged: a name found there is read
// from there, under the identifier of the line, even when the naming file's folder holds one too.
TEST_F(BesideFiles, TheCurrentDirectoryComesFirst) {
    ASSERT_TRUE(WriteOnePixelBmp("hero.bmp"));
    ASSERT_TRUE(WriteOnePixelBmp("skin.bmp"));
    ASSERT_TRUE(ByteWriter{BuildKm1(TexturedKm1("skin.bmp"))}.Save("body.km1"));
    ASSERT_TRUE(ByteWriter{BuildKm2(SmallKm2())}.Save("walk.km2"));
    const std::string kv1 = Asset("hero.kv1", BuildKv1(SmallKv1()));
    ASSERT_TRUE(WriteKm3(assets.Path("hero.km3"), {"body.km1", "walk.km2"}));

    auto* vertex = dynamic_cast<VertexModel*>(Server::GetModel(Server::Load(kv1)));
    ASSERT_NE(vertex, nullptr) << LastError();
    EXPECT_EQ(vertex->texture.width, 1);
    auto* skeletal =
        dynamic_cast<SkeletalModel*>(Server::GetModel(Server::Load(assets.Path("hero.km3"))));
    ASSERT_NE(skeletal, nullptr) << LastError();
    ASSERT_EQ(skeletal->meshes.size(), 1u);
    EXPECT_EQ(skeletal->meshes[0]->id, fn::ComputeID("body.km1"));
    EXPECT_EQ(skeletal->meshes[0]->textures[0].width, 1);

    // The current directory wins over the naming file's folder.
    Server::ClearData();
    ASSERT_TRUE(WriteTinyBmp(assets.Path("hero.bmp")));
    ASSERT_TRUE(WriteTinyBmp(assets.Path("skin.bmp")));
    ASSERT_TRUE(ByteWriter{BuildKm1(TexturedKm1("skin.bmp"))}.Save(assets.Path("body.km1")));
    vertex = dynamic_cast<VertexModel*>(Server::GetModel(Server::Load(kv1)));
    ASSERT_NE(vertex, nullptr) << LastError();
    EXPECT_EQ(vertex->texture.width, 1);
    skeletal =
        dynamic_cast<SkeletalModel*>(Server::GetModel(Server::Load(assets.Path("hero.km3"))));
    ASSERT_NE(skeletal, nullptr) << LastError();
    ASSERT_EQ(skeletal->meshes.size(), 1u);
    EXPECT_EQ(skeletal->meshes[0]->id, fn::ComputeID("body.km1"));
    EXPECT_EQ(skeletal->meshes[0]->textures[0].width, 1);
}

// One file named by one line in two manifests, relative to the current directory: "sub/m.km3"
// and "./m.km3" both register it under the line, so Unload and Load of that name reach the one
// mesh the models hold. A line found only beside a relative manifest is registered under the
// path it was found at.
TEST_F(BesideFiles, ALineFoundInTheCurrentDirectoryIsRegisteredAsWritten) {
    const Km1Fields current = SmallKm1();
    ASSERT_TRUE(ByteWriter{BuildKm1(current)}.Save("body.km1"));
    ASSERT_TRUE(WriteKm3("m.km3", {"body.km1"}));
    std::filesystem::create_directory("sub");
    ASSERT_TRUE(ByteWriter{BuildKm1(EmptyKm1())}.Save("sub/body.km1"));
    ASSERT_TRUE(ByteWriter{BuildKm1(EmptyKm1())}.Save("sub/arm.km1"));
    ASSERT_TRUE(WriteKm3("sub/m.km3", {"body.km1", "arm.km1"}));
    const uint32_t bodyID = fn::ComputeID("body.km1");

    auto* sub = dynamic_cast<SkeletalModel*>(Server::GetModel(Server::Load("sub/m.km3")));
    ASSERT_NE(sub, nullptr) << LastError();
    ASSERT_EQ(sub->meshes.size(), 2u);
    EXPECT_EQ(sub->meshes[0]->id, bodyID);
    EXPECT_EQ(sub->meshes[0]->positions.size(), current.positions.size());
    EXPECT_EQ(sub->meshes[1]->id, fn::ComputeID("sub/arm.km1"));
    EXPECT_EQ(Server::GetSkeletalMesh(fn::ComputeID("sub/arm.km1")), sub->meshes[1]);

    auto* here = dynamic_cast<SkeletalModel*>(Server::GetModel(Server::Load("./m.km3")));
    ASSERT_NE(here, nullptr) << LastError();
    ASSERT_EQ(here->meshes.size(), 1u);
    EXPECT_EQ(here->meshes[0], sub->meshes[0]);  // one mesh, read once
    EXPECT_EQ(Server::GetSkeletalMesh(bodyID), here->meshes[0]);
    ASSERT_TRUE(std::filesystem::remove("body.km1"));
    EXPECT_EQ(Server::Load("body.km1"), bodyID);  // registered: no second copy is read

    Server::Unload(bodyID);
    EXPECT_EQ(Server::GetSkeletalMesh(bodyID), nullptr);
    EXPECT_TRUE(here->meshes.empty());
    ASSERT_EQ(sub->meshes.size(), 1u);
    EXPECT_EQ(sub->meshes[0]->id, fn::ComputeID("sub/arm.km1"));
}

// After DeleteTexture (a lost GL context) InitTexture reads each image again from where the load
// found it: beside the model, also once the current directory has changed and holds an image
// of the same name. When that file has gone the cause names its folder.
TEST_F(BesideFiles, InitTextureReadsTheImageTheLoadFoundBesideTheModel) {
    std::filesystem::create_directory("art");
    ASSERT_TRUE(WriteTinyBmp("art/hero.bmp"));
    ASSERT_TRUE(WriteTinyBmp("art/skin.bmp"));
    ASSERT_TRUE(ByteWriter{BuildKm1(TexturedKm1("skin.bmp"))}.Save("art/body.km1"));
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("art/hero.kv1"));
    ASSERT_TRUE(WriteKm3("art/hero.km3", {"body.km1"}));
    const std::string art = here.Root() + "/art";
    const struct {
        std::string path, image, cause;
    } cases[] = {
        {"art/hero.kv1", "hero.bmp", "texture hero.bmp not found (looked in " + art + ")"},
        {"art/hero.km3", "skin.bmp", "texture skin.bmp: not found (looked in " + art + ")"},
    };
    GlRecorder gl;
    struct ClearWhileRecorded {  // the models' textures go before the recorder does
        ~ClearWhileRecorded() { Server::ClearData(); }
    } clear;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        graphics::Model* model = Server::GetModel(Server::Load(c.path));
        ASSERT_NE(model, nullptr) << LastError();
        graphics::Texture& texture = TextureOf(*model);
        model->GenerateTexture();
        ASSERT_NE(texture.glName, 0u);
        model->DeleteTexture();
        {
            TestFolder elsewhere;
            ASSERT_TRUE(WriteOnePixelBmp(c.image));
            gl.calls.clear();
            EXPECT_EQ(model->InitTexture(1), 1) << LastError();
            EXPECT_NE(texture.glName, 0u);
            EXPECT_EQ(texture.fileName, c.image);
            ASSERT_FALSE(gl.calls.empty());
            EXPECT_EQ(gl.calls.back(),
                      "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_BGRA_EXT, "
                      "GL_UNSIGNED_BYTE, pixels)");  // the two-pixel image beside the model
        }
        model->DeleteTexture();
        ASSERT_TRUE(std::filesystem::remove("art/" + c.image));
        EXPECT_EQ(model->InitTexture(0), 0);
        EXPECT_EQ(LastError(), c.cause);
    }
}

// Two models in two folders that both name "body.km1" each get their own mesh.
TEST_F(BesideFiles, SameLineInTwoFoldersNamesTwoFiles) {
    ScratchDir other;
    Km1Fields small = SmallKm1(), empty = EmptyKm1();
    ASSERT_TRUE(ByteWriter{BuildKm1(small)}.Save(assets.Path("body.km1")));
    ASSERT_TRUE(ByteWriter{BuildKm1(empty)}.Save(other.Path("body.km1")));
    ASSERT_TRUE(WriteKm3(assets.Path("hero.km3"), {"body.km1"}));
    ASSERT_TRUE(WriteKm3(other.Path("hero.km3"), {"body.km1"}));
    const uint32_t first = Server::Load(assets.Path("hero.km3"));
    const uint32_t second = Server::Load(other.Path("hero.km3"));
    ASSERT_NE(first, second);  // the paths' identifiers differ, which the hash does not promise
    auto* a = dynamic_cast<SkeletalModel*>(Server::GetModel(first));
    auto* b = dynamic_cast<SkeletalModel*>(Server::GetModel(second));
    ASSERT_TRUE(a && b) << LastError();
    ASSERT_EQ(a->meshes.size(), 1u);
    ASSERT_EQ(b->meshes.size(), 1u);
    EXPECT_EQ(a->meshes[0]->id, fn::ComputeID(assets.Path("body.km1")));
    EXPECT_EQ(b->meshes[0]->id, fn::ComputeID(other.Path("body.km1")));
    EXPECT_EQ(a->meshes[0]->positions.size(), small.positions.size());
    EXPECT_TRUE(b->meshes[0]->positions.empty());
}

TEST_F(BesideFiles, AFileInNeitherPlaceNamesBoth) {
    const std::string kv1 = Asset("hero.kv1", BuildKv1(SmallKv1()));
    const std::string km1 = Asset("body.km1", BuildKm1(TexturedKm1("skin.bmp")));
    ASSERT_TRUE(WriteKm3(assets.Path("hero.km3"), {"gone.km1"}));
    const struct {
        std::string path, cause;
    } cases[] = {
        {kv1, "texture hero.bmp not found (looked in " + Places() + ")"},
        {km1, km1 + ": texture skin.bmp: not found (looked in " + Places() + ")"},
        {assets.Path("hero.km3"),
         assets.Path("hero.km3") + " line 1: cannot open gone.km1 (looked in " + Places() + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Server::Load(c.path), 0u);
        EXPECT_EQ(LastError(), c.cause);
    }
}

// An MD2 loads as a kv1 does: with its skin, once, under its path's identifier.
TEST_F(BesideFiles, Md2NeedsItsSkinAndLoadsOnce) {
    const std::string md2 = Asset("hero.md2", BuildMd2(SmallMd2()));
    EXPECT_EQ(Server::Load(md2), 0u);
    EXPECT_EQ(LastError(), md2 +
                               ": no skin found (looked for hero.bmp, hero.tga, hero.png, "
                               "hero.jpg in " +
                               assets.Root() + ")");
    ASSERT_TRUE(WriteTinyBmp(assets.Path("hero.png.bmp")));  // not a name that is tried
    EXPECT_EQ(Server::Load(md2), 0u);
    ASSERT_TRUE(WriteTinyBmp(assets.Path("hero.tga")));  // read by the extension it has not
    EXPECT_EQ(Server::Load(md2), 0u);
    ASSERT_TRUE(WriteTinyBmp(assets.Path("hero.bmp")));
    const uint32_t id = Server::Load(md2);
    ASSERT_EQ(id, fn::ComputeID(md2)) << LastError();
    std::filesystem::remove(md2);
    EXPECT_EQ(Server::Load(md2), id);  // registered: not read again
    const auto* model = dynamic_cast<const VertexModel*>(Server::GetModel(id));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->texture.fileName, assets.Path("hero.bmp"));
    EXPECT_EQ(model->motions.size(), 1u);  // stand01 and stand02 are one motion
}

// The skin table cannot reach outside the model's folder, up through ".." or to an absolute
// path: only the file names of its entries are looked for, beside the model.
TEST_F(BesideFiles, Md2SkinNamesNeverLeaveTheModelsFolder) {
    std::filesystem::create_directories(assets.Path("outside"));
    std::filesystem::create_directories(assets.Path("a/b"));
    ASSERT_TRUE(WriteOnePixelBmp(assets.Path("outside/secret.bmp")));
    const std::string md2 =
        Asset("a/b/m.md2", SmallMd2WithSkins({"models\\../../outside/secret.pcx",
                                              "x\\/" + assets.Path("outside/secret.pcx")}));
    EXPECT_EQ(Server::Load(md2), 0u);
    EXPECT_EQ(LastError(),
              md2 +
                  ": no skin found (looked for m.bmp, m.tga, m.png, m.jpg, secret.bmp, "
                  "secret.tga, secret.png, secret.jpg in " +
                  assets.Path("a/b") + ")");
    ASSERT_TRUE(WriteTinyBmp(assets.Path("a/b/secret.bmp")));
    const auto* model = dynamic_cast<const VertexModel*>(Server::GetModel(Server::Load(md2)));
    ASSERT_NE(model, nullptr) << LastError();
    EXPECT_EQ(model->texture.fileName, assets.Path("a/b/secret.bmp"));
    EXPECT_EQ(model->texture.width, 2);
}

// An absolute name is used as it is, whatever folder names it.
TEST_F(BesideFiles, AbsoluteNamesAreUsedAsTheyAre) {
    ScratchDir images;
    ASSERT_TRUE(WriteTinyBmp(images.Path("skin.bmp")));
    Asset("body.km1", BuildKm1(TexturedKm1(images.Path("skin.bmp"))));
    ASSERT_TRUE(WriteKm3(assets.Path("hero.km3"), {assets.Path("body.km1")}));
    auto* skeletal =
        dynamic_cast<SkeletalModel*>(Server::GetModel(Server::Load(assets.Path("hero.km3"))));
    ASSERT_NE(skeletal, nullptr) << LastError();
    EXPECT_EQ(skeletal->meshes[0]->id, fn::ComputeID(assets.Path("body.km1")));
    EXPECT_EQ(skeletal->meshes[0]->textures[0].width, 2);
    std::filesystem::remove(images.Path("skin.bmp"));
    Server::ClearData();
    EXPECT_EQ(Server::Load(assets.Path("hero.km3")), 0u);
    EXPECT_NE(std::string(LastError()).find("looked in " + images.Root() + ")"), std::string::npos)
        << LastError();
}

}  // namespace
}  // namespace kx::test
