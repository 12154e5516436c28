// The two ways a renderer can show a skeletal mesh agree: the CPU skin's positions and normals,
// and the bind pose moved by palette × influences of the draw data, as a vertex shader moves it.
// Checked for every skeletal file of the test data that loads, for the importer's output of the
// assimp models the import tests use, and for a rigid mesh that lists vertices under several
// bones (the palette then holds the product of their world matrices).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/model_state.h"
#include "graphics/track_data.h"
#include "server/server.h"
#include "skeletal/skeletal_draw_data.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;
using namespace kx::graphics;
using kx::math::Mat33;
using kx::math::Mat44;
using kx::math::V3;

float Extent(const SkeletalMesh& mesh) {
    float extent = 1.0f;
    for (const V3& p : mesh.positions) {
        for (int c = 0; c < 3; ++c) {
            if (std::isfinite(p[c]))
                extent = std::max(extent, std::fabs(p[c]));
        }
    }
    return extent;
}

// Per normal: the one vertex whose list turns it, or -1 (none, or several).
std::vector<int32_t> OwnerOfNormals(const SkeletalMesh& mesh) {
    std::vector<int32_t> owner(mesh.normals.size(), -1);
    std::vector<int> lists(mesh.normals.size(), 0);
    for (size_t v = 0; v < mesh.vertexNormalLists.size(); ++v) {
        for (const int32_t n : mesh.vertexNormalLists[v]) {
            owner[static_cast<size_t>(n)] = static_cast<int32_t>(v);
            ++lists[static_cast<size_t>(n)];
        }
    }
    for (size_t n = 0; n < owner.size(); ++n) {
        if (lists[n] != 1)
            owner[n] = -1;
    }
    return owner;
}

// Every draw vertex's bind position moved by palette × influences is where the CPU skin put it,
// up to rounding, and so is its normal where the normal turns with that vertex alone (a draw
// vertex has one set of influences for both). Returns the draw vertices whose normals were
// compared.
size_t ExpectPaletteIsTheCpuSkin(const SkeletalMeshState& state) {
    const SkeletalMesh& mesh = *state.mesh;
    const DrawData data = BuildDrawData(mesh);
    const std::span<const Mat44> palette = BonePalette(state);
    const std::vector<int32_t> owner = OwnerOfNormals(mesh);
    const float tolerance = 1e-4f * Extent(mesh);
    size_t normals = 0;
    for (size_t v = 0; v < data.VertexCount(); ++v) {
        const DrawCorner& corner = data.corners[v];
        const BoneInfluences& in = data.influences[v];
        const V3& bind = mesh.positions[static_cast<size_t>(corner.position)];
        const V3& bindNormal = mesh.normals[static_cast<size_t>(corner.normal)];
        V3 position = bind, normal = bindNormal;
        if (in.weight[0] > 0.0f) {
            position = normal = V3();
            for (int k = 0; k < 4; ++k) {
                if (in.weight[k] == 0.0f)
                    continue;
                EXPECT_LT(static_cast<size_t>(in.bone[k]), palette.size()) << "vertex " << v;
                const Mat44& m = palette[static_cast<size_t>(in.bone[k])];
                position += (bind * m) * in.weight[k];
                normal += (bindNormal * Mat33(m)) * in.weight[k];
            }
        }
        const V3& cpu = state.positions[static_cast<size_t>(corner.position)];
        const bool own = owner[static_cast<size_t>(corner.normal)] == corner.position;
        normals += own;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(position[c], cpu[c], tolerance) << "draw vertex " << v;
            if (own) {
                EXPECT_NEAR(normal[c], state.normals[static_cast<size_t>(corner.normal)][c], 1e-4f)
                    << "draw vertex " << v;
            }
        }
        if (testing::Test::HasFailure())
            break;
    }
    return normals;
}

// A pose of the bones of its own: each turned and moved a little differently from frame to
// frame.
void PoseBones(SkeletalMeshState& state, int frame) {
    for (size_t b = 0; b < state.boneNodes.size(); ++b) {
        const float t = 0.37f * static_cast<float>(frame + 1) + 0.11f * static_cast<float>(b);
        state.BoneMatrix(static_cast<int32_t>(b)) =
            Mat44::RotationZ(std::sin(t)) * Mat44::RotationX(0.5f * std::cos(t)) *
            Mat44::Translation(V3(0.1f * std::sin(2 * t), 0.2f, -0.1f * t));
    }
}

// Loads the km3 through the server and plays its first motion as the only cycle, at full weight,
// for a few frames; each frame the palette must give the CPU skin. False when the model does not
// load.
bool ExpectPlayedModelAgrees(const std::string& km3) {
    SCOPED_TRACE(km3);
    EXPECT_TRUE(Server::Initialize());
    const uint32_t id = Server::Load(km3);
    ModelState* state = id ? Server::GetModelState(id) : nullptr;
    if (!state) {
        Server::Destroy();
        return false;
    }
    if (state->GetNumMotions() > 0) {
        const float ramp = 1e-4f;
        const uint32_t motion = state->GetMotionID(0);
        EXPECT_TRUE(state->SetIdleTrack(TrackData(motion, CYCLE)));
        EXPECT_TRUE(state->AddTrack(TrackData(motion, CYCLE, 1.0f, 1.0f, ramp, 0.0f, -ramp)));
    }
    for (const float dtime : {0.0f, 0.31f, 0.57f}) {
        const auto* skeletal = dynamic_cast<const SkeletalMeshState*>(state->Update(dtime));
        if (!skeletal)
            break;
        ExpectPaletteIsTheCpuSkin(*skeletal);
    }
    delete state;
    Server::Destroy();
    return true;
}

std::vector<fs::path> FilesUnder(const std::string& root, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PaletteAgreement, EverySkeletalMeshOfTheTestDataThatLoads) {
    KX_NEEDS_TESTDATA();
    size_t accepted = 0;
    for (const fs::path& path : FilesUnder(kx::test::TestDataDir(), ".km1")) {
        SCOPED_TRACE(path.string());
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path.string(), 0));
        if (!mesh)
            continue;
        ++accepted;
        SkeletalMeshState state(mesh.get());
        for (int frame = 0; frame < 3; ++frame) {
            PoseBones(state, frame);
            ASSERT_TRUE(state.Skin());
            ExpectPaletteIsTheCpuSkin(state);
        }
    }
    EXPECT_GT(accepted, 0u);
}

TEST(PaletteAgreement, EverySkeletalModelOfTheTestDataPlayed) {
    KX_NEEDS_TESTDATA();
    size_t accepted = 0;
    for (const fs::path& path : FilesUnder(kx::test::TestDataDir(), ".km3"))
        accepted += ExpectPlayedModelAgrees(path.string());
    EXPECT_GT(accepted, 0u);
}

TEST(PaletteAgreement, TheImportersOutputOfTheTestModelsPlayed) {
    const char* const models[] = {"glTF2/simple_skin/simple_skin.gltf",
                                  "X/anim_test.x",
                                  "FBX/huesitos.fbx",
                                  "Collada/box_nested_animation.dae",
                                  "X/BCN_Epileptic.X",
                                  "X/Testwuson.X",
                                  "SMD/WusonSMD.smd",
                                  "SMD/holy_grailref.smd",
                                  "FBX/animation_with_skeleton.fbx",
                                  "MD5/SimpleCube.md5mesh"};
    const kx::test::ScratchDir dir;
    for (const char* model : models) {
        const std::string name = fs::path(model).stem().string();
        const std::string out = dir.Path(name);
        const std::string command = std::string(KX_TOOL) + " import '" + KX_ASSIMP_MODELS_DIR +
                                    "/" + model + "' '" + out + "' --name " + name + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(ExpectPlayedModelAgrees(out + "/" + name + ".km3")) << kx::io::LastError();
    }
}

// The small mesh of the support builders without weights, its bones named as SmallKm2's tracks
// so that the motion drives them, and vertex 0 listed by bones 0 and 1, vertex 1 by bone 1 and
// twice by bone 2: the skin moves them by each entry in turn.
kx::test::Km1Fields ListedUnderSeveralBones() {
    kx::test::Km1Fields fields = kx::test::SmallKm1();
    for (kx::test::Km1Bone& bone : fields.bones)
        bone.boneID = kx::io::functions::ComputeID(bone.name);
    fields.bones[1].vertices = {1, 0};
    fields.bones[2].vertices = {1, 2, 1, 3};
    return fields;
}

TEST(PaletteAgreement, ARigidVertexListedUnderSeveralBonesFollowsTheirProduct) {
    const kx::test::ScratchDir dir;
    const std::string km1 = dir.Path("several.km1");
    ASSERT_TRUE(kx::test::ByteWriter{kx::test::BuildKm1(ListedUnderSeveralBones())}.Save(km1));
    std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(km1, 0));
    ASSERT_TRUE(mesh) << kx::io::LastError();
    SkeletalMeshState state(mesh.get());
    const DrawData data = BuildDrawData(*mesh);
    for (size_t v = 0; v < data.VertexCount(); ++v) {
        // Chains in the order of their first vertex: (0, 1) for vertex 0, (1, 2, 2) for vertex 1.
        const int32_t position = data.corners[v].position;
        const int32_t expected[] = {3, 4, 2, 2};
        EXPECT_EQ(data.influences[v].bone[0], expected[position]) << "position " << position;
        EXPECT_EQ(data.influences[v].weight[0], 1.0f);
    }
    for (int frame = 0; frame < 3; ++frame) {
        PoseBones(state, frame);
        ASSERT_TRUE(state.Skin());
        ASSERT_EQ(BonePalette(state).size(), 5u);
        // Face 1 draws normals that other vertices' lists turn; those of face 0 are their own.
        EXPECT_EQ(ExpectPaletteIsTheCpuSkin(state), 3u);
    }
    // The same through a model the server loads, played by a motion.
    ASSERT_TRUE(kx::test::ByteWriter{kx::test::BuildKm2(kx::test::SmallKm2())}.Save(
        dir.Path("wave.km2")));
    ASSERT_TRUE(kx::test::WriteKm3(dir.Path("several.km3"), {km1, dir.Path("wave.km2")}));
    EXPECT_TRUE(ExpectPlayedModelAgrees(dir.Path("several.km3"))) << kx::io::LastError();
}

}  // namespace
