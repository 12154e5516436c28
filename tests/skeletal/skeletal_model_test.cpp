/*
 * Checks how a skeletal model treats its list of meshes and how the server builds such models from
 * files. The first tests fill a SkeletalModel by hand with meshes the test owns. The file tests
 * write small meshes and images to a scratch folder and load them back. The server tests add a
 * manifest that names mesh paths: Server::Load turns it into an id, and the model is then looked
 * up by that id. Server holds static state, so it is initialized and destroyed around each server
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "support/gl_recorder.h"
#include "support/km1_file.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"

namespace {

using kx::graphics::Server;
using kx::graphics::SkeletalMesh;
using kx::graphics::SkeletalModel;
using kx::math::V3;
using namespace kx::test;

// The caller has to keep the returned pointer, since a model stores only the raw pointer that
// get() gives.
std::unique_ptr<SkeletalMesh> MeshWith(uint32_t id, std::vector<V3> positions = {}) {
    auto mesh = std::make_unique<SkeletalMesh>();
    mesh->id = id;
    mesh->positions = std::move(positions);
    return mesh;
}

TEST(SkeletalModel, RemoveMeshDropsTheFirstMatchAndKeepsTheOrder) {
    // Ids 1, 2, 1 give the removal two candidates: only a goes, c stays although it has the same
    // id, and b moves to the front.
    const auto a = MeshWith(1), b = MeshWith(2), c = MeshWith(1);
    SkeletalModel model;
    EXPECT_EQ(model.GetModelType(), kx::graphics::SKELETAL);
    model.AddMesh(a.get());
    model.AddMesh(b.get());
    model.AddMesh(c.get());
    EXPECT_FALSE(model.RemoveMesh(7));
    EXPECT_EQ(model.meshes, (std::vector<SkeletalMesh*>{a.get(), b.get(), c.get()}));
    EXPECT_TRUE(model.RemoveMesh(1));
    EXPECT_EQ(model.meshes, (std::vector<SkeletalMesh*>{b.get(), c.get()}));
}

struct BoundsCase {
    const char* name;
    std::vector<std::vector<V3>> meshes;
    V3 size, center;
};

// In the first case x runs from -1 to 3, y from -2 to 2 and z from 0 to 4, so the size is (4, 4,
// 4) and the center (1, 0, 2). The point at 100 in the second mesh must not count.
TEST(SkeletalModel, BoundsComeFromTheFirstMeshOnly) {
    const BoundsCase cases[] = {
        {"first mesh",
         {{{-1, 2, 0}, {3, -2, 4}, {0, 0, 1}}, {{100, 100, 100}}},
         {4, 4, 4},
         {1, 0, 2}},
        {"one point", {{{5, 6, 7}}}, {0, 0, 0}, {5, 6, 7}},
        {"empty first mesh", {{}, {{1, 1, 1}, {3, 3, 3}}}, {0, 0, 0}, {0, 0, 0}},
        {"no meshes", {}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SkeletalMesh>> meshes;
        SkeletalModel model;
        // Starting from 9 proves that CalculateBounds writes the zeros itself when there are no
        // positions to measure.
        model.size = V3(9, 9, 9);
        model.center = V3(9, 9, 9);
        for (const auto& positions : c.meshes) {
            meshes.push_back(MeshWith(1, positions));
            model.AddMesh(meshes.back().get());
        }
        model.CalculateBounds();
        EXPECT_EQ(model.GetSize(), c.size);
        EXPECT_EQ(model.GetCenter(), c.center);
    }
}

class SkeletalModelFiles : public testing::Test {
  protected:
    ScratchDir dir;

    // The returned path serves twice: manifests list it, and ComputeID of it is the id under which
    // the server finds the mesh.
    std::string WriteMesh(const std::string& name, const Km1Fields& fields) {
        const std::string path = dir.Path(name);
        EXPECT_TRUE(ByteWriter{BuildKm1(fields)}.Save(path));
        return path;
    }
    std::unique_ptr<SkeletalMesh> TexturedMesh(const std::string& image) {
        EXPECT_TRUE(WriteTinyBmp(dir.Path(image)));
        const std::string path = WriteMesh(image + ".km1", TexturedKm1(dir.Path(image)));
        // The result can be null, because EXPECT_TRUE records a failure without leaving the
        // helper, so callers assert on it before use.
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
        EXPECT_TRUE(mesh) << kx::io::LastError();
        return mesh;
    }
};

TEST_F(SkeletalModelFiles, TextureLoopsVisitTheMeshesInOrder) {
    SkeletalModel model;
    // A model without meshes counts as a success.
    EXPECT_EQ(model.InitTexture(1), 1);
    std::vector<std::unique_ptr<SkeletalMesh>> meshes;
    for (const char* image : {"a.bmp", "b.bmp", "c.bmp"}) {
        meshes.push_back(TexturedMesh(image));
        ASSERT_TRUE(meshes.back());
        // With the pixels dropped, a non-null pointer later on can only come from InitTexture.
        meshes.back()->textures[0].pixels.reset();
        model.AddMesh(meshes.back().get());
    }
    // Mesh a is read, b fails and the loop stops there, so c still has no pixels and the error
    // names b.bmp.
    std::filesystem::remove(dir.Path("b.bmp"));
    EXPECT_EQ(model.InitTexture(0), 0);
    EXPECT_TRUE(meshes[0]->textures[0].pixels);
    EXPECT_FALSE(meshes[2]->textures[0].pixels);
    EXPECT_NE(std::strstr(kx::io::LastError(), "b.bmp"), nullptr) << kx::io::LastError();

    GlRecorder gl;
    ASSERT_TRUE(WriteTinyBmp(dir.Path("b.bmp")));
    EXPECT_EQ(model.InitTexture(0), 1);
    model.GenerateTexture();
    for (const auto& mesh : meshes) EXPECT_NE(mesh->textures[0].glName, 0u);
    model.DeleteTexture();
    for (const auto& mesh : meshes) EXPECT_EQ(mesh->textures[0].glName, 0u);
}

class SkeletalServer : public SkeletalModelFiles {
  protected:
    // The factories go in before Initialize. If the assertion fails, googletest skips the test
    // body but still runs TearDown.
    void SetUp() override {
        Server::SetFactories(Server::DefaultFactories());
        ASSERT_TRUE(Server::Initialize());
    }
    void TearDown() override { Server::Destroy(); }

    std::string WriteManifest(const std::vector<std::string>& lines) {
        const std::string path = dir.Path("hero.km3");
        EXPECT_TRUE(WriteKm3(path, lines));
        return path;
    }
};

TEST_F(SkeletalServer, ManifestBuildsAModelOfRealMeshesWithItsBounds) {
    Km1Fields body = SmallKm1();
    // The extra vertex gets a normal and a normal list along with its position, and it is the one
    // that stretches the box.
    body.positions.push_back({-2, 4, 6});
    body.normals.push_back({0, 1, 0});
    body.normalLists.push_back({4});
    const std::string bodyPath = WriteMesh("body.km1", body);
    const std::string armPath = WriteMesh("arm.km1", EmptyKm1());
    const uint32_t id = Server::Load(WriteManifest({bodyPath, armPath, bodyPath}));
    ASSERT_NE(id, 0u) << kx::io::LastError();
    auto* model = dynamic_cast<SkeletalModel*>(Server::GetModel(id));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->meshes.size(), 3u);
    // The manifest lists the body path twice, which gives two slots that point to one shared mesh.
    EXPECT_EQ(model->meshes[0], model->meshes[2]);
    EXPECT_EQ(model->meshes[0]->id, kx::io::functions::ComputeID(bodyPath));
    EXPECT_EQ(model->meshes[0]->bones.size(), 3u);
    // The box runs from (-2, 0, 0) to (1, 4, 6), so the center's x is (-2 + 1) / 2 = -0.5.
    EXPECT_EQ(model->GetSize(), V3(3, 4, 6));
    EXPECT_EQ(model->GetCenter(), V3(-0.5f, 2, 3));
    EXPECT_EQ(Server::GetSkeletalMesh(kx::io::functions::ComputeID(armPath)), model->meshes[1]);
}

TEST_F(SkeletalServer, ManifestWhoseFirstMeshIsEmptyHasZeroBounds) {
    const std::string empty = WriteMesh("empty.km1", EmptyKm1());
    const std::string body = WriteMesh("body.km1", SmallKm1());
    const uint32_t id = Server::Load(WriteManifest({empty, body}));
    ASSERT_NE(id, 0u) << kx::io::LastError();
    EXPECT_EQ(Server::GetModel(id)->GetSize(), V3());
    EXPECT_EQ(Server::GetModel(id)->GetCenter(), V3());
}

TEST_F(SkeletalServer, MeshLoadsOnceAndABrokenOneFailsItsManifest) {
    const std::string body = WriteMesh("body.km1", SmallKm1());
    const uint32_t id = Server::Load(body);
    ASSERT_EQ(id, kx::io::functions::ComputeID(body)) << kx::io::LastError();
    // With the file gone, the second Load can succeed only from what the server already holds.
    std::filesystem::remove(body);
    EXPECT_EQ(Server::Load(body), id);
    EXPECT_NE(Server::GetSkeletalMesh(id), nullptr);
    // A mesh id finds nothing among the models, as the two are looked up separately.
    EXPECT_EQ(Server::GetModel(id), nullptr);

    Km1Fields cycle = SmallKm1();
    // Bone 2 now links back to bone 1, which the loader refuses as a bone reached twice.
    cycle.bones[2].nextSibling = 1;
    const std::string broken = WriteMesh("broken.km1", cycle);
    // The server still holds body although its file was deleted, so the broken mesh alone fails
    // the manifest. Neither the model nor the broken mesh can be found afterwards.
    const std::string manifest = WriteManifest({body, broken});
    EXPECT_EQ(Server::Load(manifest), 0u);
    EXPECT_NE(std::strstr(kx::io::LastError(), "reached twice"), nullptr) << kx::io::LastError();
    EXPECT_EQ(Server::GetModel(kx::io::functions::ComputeID(manifest)), nullptr);
    EXPECT_EQ(Server::GetSkeletalMesh(kx::io::functions::ComputeID(broken)), nullptr);
}

}  // namespace
