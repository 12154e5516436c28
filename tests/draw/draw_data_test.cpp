// Draw data against the render pass: for the sample's vertex and skeletal models and an imported
// one, the filled draw vertices, taken in index order, are the corners the pass sends to OpenGL
// (recorded), and the bone palette applied to the bind pose gives the skinned vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "facade/kx_api.h"
#include "foundation/last_error.h"
#include "gl_recorder.h"
#include "graphics/track_data.h"
#include "server/server.h"
#include "skeletal/skeletal_draw_data.h"
#include "skeletal/skeletal_mesh_state.h"
#include "support/scratch_dir.h"
#include "support/skeletal_fixture.h"
#include "vertex/vertex_draw_data.h"

namespace kx::test {
namespace {

using namespace kx::graphics;

// One corner as OpenGL receives it: the current texture coordinate, normal and colour at the
// glVertex call.
struct GlCorner {
    float v[8];
    math::V3 color;
    bool colored;
};

// The recorder, also keeping every corner of the pass as triangles, the strips and fans
// triangulated as OpenGL defines them.
class CornerRecorder : public GlRecorder {
  public:
    std::vector<GlCorner> triangles;

    void Begin(GLenum mode) override {
        GlRecorder::Begin(mode);
        this->mode = mode;
        primitive.clear();
    }
    void End() override {
        GlRecorder::End();
        for (size_t i = 2; i < primitive.size(); ++i) {
            if (mode == GL_TRIANGLES && i % 3 == 2)
                Add(i - 2, i - 1, i);
            else if (mode == GL_TRIANGLE_FAN)
                Add(0, i - 1, i);
            else if (mode == GL_TRIANGLE_STRIP)
                i % 2 == 0 ? Add(i - 2, i - 1, i) : Add(i - 1, i - 2, i);
        }
    }
    void TexCoord2f(GLfloat s, GLfloat t) override {
        GlRecorder::TexCoord2f(s, t);
        current.v[6] = s;
        current.v[7] = t;
    }
    void TexCoord2fv(const GLfloat* st) override { TexCoord2f(st[0], st[1]); }
    void Normal3fv(const GLfloat* n) override {
        GlRecorder::Normal3fv(n);
        std::copy(n, n + 3, current.v + 3);
    }
    void Color3fv(const GLfloat* c) override {
        GlRecorder::Color3fv(c);
        current.color = {c[0], c[1], c[2]};
        current.colored = true;
    }
    void Vertex3fv(const GLfloat* p) override {
        GlRecorder::Vertex3fv(p);
        std::copy(p, p + 3, current.v);
        primitive.push_back(current);
    }

  private:
    GLenum mode = 0;
    GlCorner current{};
    std::vector<GlCorner> primitive;

    void Add(size_t a, size_t b, size_t c) {
        for (size_t k : {a, b, c}) triangles.push_back(primitive[k]);
    }
};

// The sample and an imported glTF model, written once by kxtool for the whole program.
const ScratchDir& Models() {
    static const ScratchDir dir;
    static const bool written = [] {
        const std::string tool = KX_TOOL;
        const std::string sample = tool + " sample '" + dir.Root() + "' > /dev/null";
        const std::string import = tool + " import " + KX_ASSIMP_MODELS_DIR +
                                   "/glTF2/simple_skin/simple_skin.gltf '" + dir.Root() +
                                   "' --name skin > /dev/null";
        return std::system(sample.c_str()) == 0 && std::system(import.c_str()) == 0;
    }();
    EXPECT_TRUE(written);
    return dir;
}

// A vertex model finds its texture in the current directory: the models' folder while it lives.
class InModels {
  public:
    InModels() : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(Models().Root());
    }
    ~InModels() { std::filesystem::current_path(previous); }

  private:
    std::filesystem::path previous;
};

class DrawDataOfModel : public ::testing::TestWithParam<const char*> {
  protected:
    InModels folder;
    CornerRecorder gl;
    ModelState* state = nullptr;
    uint32_t modelID = 0;
    float size = 1.0f;

    void SetUp() override {
        ASSERT_TRUE(Server::Initialize());
        const std::string path = Models().Path(GetParam());
        const uint32_t id = Server::Load(path);
        ASSERT_NE(id, 0u) << path << ": " << kx::io::LastError();
        modelID = id;
        state = Server::GetModelState(id);
        ASSERT_NE(state, nullptr);
        ASSERT_GT(state->GetNumMotions(), 0);
        TrackData idle;
        idle.id = state->GetMotionID(
            std::min(1, state->GetNumMotions() - 1));  // the walk where there is one
        idle.motionType = CYCLE;
        ASSERT_TRUE(state->SetIdleTrack(idle));
        Model* model = Server::GetModel(id);
        model->CalculateBounds();
        size = std::max({model->size.x, model->size.y, model->size.z, 1e-3f});
        Server::ResetOptions();
    }
    void TearDown() override {
        delete state;
        Server::Destroy();
    }

    // The draw data of the state's mesh, built the way the C ABI builds it.
    static DrawData Build(const MeshState& mesh) {
        if (auto* vertex = dynamic_cast<const VertexMeshState*>(&mesh))
            return BuildDrawData(*vertex->owner->vertexModel);
        return BuildDrawData(*dynamic_cast<const SkeletalMeshState&>(mesh).mesh);
    }
    static bool Fill(const DrawData& data, const MeshState& mesh, std::span<float> out) {
        if (auto* vertex = dynamic_cast<const VertexMeshState*>(&mesh))
            return FillDrawVertices(data, *vertex, out);
        return FillDrawVertices(data, dynamic_cast<const SkeletalMeshState&>(mesh), out);
    }
};

TEST_P(DrawDataOfModel, FilledVerticesAreThePassCornersInIndexOrder) {
    for (const float dtime : {0.0f, 0.37f, 0.81f}) {
        const MeshState* mesh = state->Update(dtime);
        ASSERT_NE(mesh, nullptr);
        const DrawData data = Build(*mesh);
        std::vector<float> filled(data.FloatCount());
        ASSERT_TRUE(Fill(data, *mesh, filled));

        gl.triangles.clear();
        Server::AttachMeshState(mesh);
        Server::Update();
        Server::RemoveMeshState(mesh);

        ASSERT_EQ(data.indices.size(), gl.triangles.size());
        ASSERT_GT(data.indices.size(), 0u);
        for (const DrawBatch& batch : data.batches) {
            for (uint32_t i = batch.firstIndex; i < batch.firstIndex + batch.indexCount; ++i) {
                const GlCorner& corner = gl.triangles[i];
                const float* vertex = &filled[data.indices[i] * kDrawVertexFloats];
                // An untextured batch sends no texture coordinate.
                const size_t floats = batch.texture < 0 ? 6 : kDrawVertexFloats;
                for (size_t f = 0; f < floats; ++f)
                    ASSERT_EQ(vertex[f], corner.v[f]) << "index " << i << ", float " << f;
                if (corner.colored) {
                    ASSERT_EQ(batch.color, corner.color) << "index " << i;
                }
            }
        }
        // Welding keeps one vertex per distinct corner.
        EXPECT_LE(data.VertexCount(), data.indices.size());
    }
}

// Palette times bind pose, blended by each draw vertex's influences, against the CPU skin:
// positions within 1e-5 of the model's size, normals within 1e-5.
void ExpectPaletteGivesTheCpuSkin(const DrawData& data, const SkeletalMeshState& skeletal,
                                  float size) {
    const std::span<const math::Mat44> palette = BonePalette(skeletal);
    ASSERT_GE(palette.size(), skeletal.mesh->bones.size());
    ASSERT_EQ(data.influences.size(), data.VertexCount());
    for (size_t v = 0; v < data.VertexCount(); ++v) {
        const DrawCorner& corner = data.corners[v];
        const BoneInfluences& influences = data.influences[v];
        math::V3 position = skeletal.mesh->positions[corner.position];
        math::V3 normal = skeletal.mesh->normals[corner.normal];
        float total = 0.0f;
        if (influences.weight[0] > 0.0f) {
            position = normal = {};
            for (int k = 0; k < 4; ++k) {
                const float w = influences.weight[k];
                const math::Mat44& m = palette[static_cast<size_t>(influences.bone[k])];
                position += (skeletal.mesh->positions[corner.position] * m) * w;
                normal += (skeletal.mesh->normals[corner.normal] * math::Mat33(m)) * w;
                total += w;
            }
            ASSERT_NEAR(total, 1.0f, 1e-6f) << "vertex " << v;
        }
        const math::V3& cpuPosition = skeletal.positions[corner.position];
        const math::V3& cpuNormal = skeletal.normals[corner.normal];
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(position[c], cpuPosition[c], 1e-5f * size) << "vertex " << v;
            ASSERT_NEAR(normal[c], cpuNormal[c], 1e-5f) << "vertex " << v;
        }
    }
}

// palette[b] moves bind-pose vertices and normals of bone b where the CPU skin put them; on the
// imported glTF model blended by the weights of the vertices that have two bones.
class PaletteOfModel : public DrawDataOfModel {};

TEST_P(PaletteOfModel, PaletteTimesBindPoseIsTheCpuSkin) {
    // The bones pose from cycles only: the walk also plays as one, at full weight at once.
    const float ramp = 1e-4f;
    TrackData walk(state->GetMotionID(std::min(1, state->GetNumMotions() - 1)), CYCLE, 1.0f, 1.0f,
                   ramp, 0.0f, -ramp);
    ASSERT_TRUE(state->AddTrack(walk));
    auto* skeletal = dynamic_cast<const SkeletalMeshState*>(state->Update(0.0f));
    ASSERT_NE(skeletal, nullptr);
    const DrawData data = BuildDrawData(*skeletal->mesh);
    const bool weighted = !skeletal->mesh->influences.empty();
    EXPECT_EQ(weighted, std::string(GetParam()) == "skin.km3");
    EXPECT_EQ(data.influencesPerVertex, weighted ? 4 : 1);
    const auto blended = std::count_if(data.influences.begin(), data.influences.end(),
                                       [](const BoneInfluences& i) { return i.weight[1] > 0.0f; });
    EXPECT_EQ(blended > 0, weighted);
    for (const float dtime : {0.29f, 0.53f}) {
        state->Update(dtime);
        size_t moved = 0;
        for (size_t p = 0; p < skeletal->positions.size(); ++p)
            moved +=
                (skeletal->positions[p] - skeletal->mesh->positions[p]).Length() > 1e-3f * size;
        EXPECT_GT(moved, 0u) << "the walk moves the figure at " << dtime;
        ExpectPaletteGivesTheCpuSkin(data, *skeletal, size);
    }
}

// Posing without skinning gives the palette bit for bit as skinning gives it and moves no
// vertex: a renderer that skins on the GPU does not pay for the CPU skin.
TEST_P(PaletteOfModel, PoseOnlyUpdatesGiveTheSamePaletteAndLeaveTheVertices) {
    const float ramp = 1e-4f;
    const uint32_t walkID = state->GetMotionID(std::min(1, state->GetNumMotions() - 1));
    const std::unique_ptr<ModelState> twin(Server::GetModelState(modelID));
    ASSERT_NE(twin, nullptr);
    for (ModelState* s : {state, twin.get()})
        ASSERT_TRUE(s->AddTrack(TrackData(walkID, CYCLE, 1.0f, 1.0f, ramp, 0.0f, -ramp)));
    auto* skinned = dynamic_cast<const SkeletalMeshState*>(state->Update(0.0f));
    auto* posed = dynamic_cast<SkeletalMeshState*>(const_cast<MeshState*>(twin->Update(0.0f)));
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(posed, nullptr);
    posed->skinVertices = false;
    const std::vector<math::V3> before = posed->positions;
    for (const float dtime : {0.29f, 0.53f}) {
        state->Update(dtime);
        twin->Update(dtime);
        const std::span<const math::Mat44> a = BonePalette(*skinned), b = BonePalette(*posed);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size_bytes()), 0) << "at " << dtime;
        EXPECT_EQ(
            std::memcmp(posed->positions.data(), before.data(), before.size() * sizeof(math::V3)),
            0)
            << "no vertex moves at " << dtime;
    }
}

// A mesh made in memory, skinned by bone matrices of its own: three bones (root 0, its children
// 1 and 2) and five vertices, vertex 2 listed by bones 1 and 2 and vertex 3 by none.
SkeletalMesh FiveVertexMesh() {
    SkeletalMesh mesh;
    mesh.bones = {kx::test::NamedBone("root"), kx::test::NamedBone("arm"),
                  kx::test::NamedBone("leg")};
    kx::test::LinkBones(mesh.bones, {-1, 0, 0});
    const int32_t bones[] = {0, 1, 1, -1, 2};
    for (int32_t v = 0; v < 5; ++v) {
        const float f = static_cast<float>(v);
        math::V3 normal(1, f, 2);
        normal.Normalize();
        kx::test::AddVertex(mesh, {f, 1.0f + 0.5f * f, -f}, normal, bones[v]);
    }
    mesh.bones[2].vertices.push_back(2);
    mesh.materials.resize(1);
    mesh.materials[0].color = {1, 1, 1};
    for (const auto& corners : {std::array{0, 1, 2}, std::array{2, 3, 4}}) {
        Face face;
        std::copy(corners.begin(), corners.end(), face.vertex);
        std::copy(corners.begin(), corners.end(), face.normal);
        mesh.faces.push_back(face);
    }
    mesh.textureGroups = {{-1, {{0, {0, 1}}}}};
    return mesh;
}

// Each draw vertex's influences are those the skin moves it by: the listing bone of a rigid
// vertex (for the vertex listed by two bones, the palette entry after the bones that holds their
// product), none for an unlisted one, and with weights the weighted bones of a vertex with two to
// four and the bone lists for one with a single one (even when that one names another bone).
// Palette times bind pose is then the CPU skin.
TEST(SkeletalDrawData, InfluencesAreWhatTheSkinMovesEachVertexBy) {
    using Influence = std::vector<std::pair<int32_t, float>>;
    struct Case {
        const char* what;
        std::vector<Influence> weights;  // none: rigid
        std::vector<Influence> expected;
    };
    const std::vector<Case> cases = {
        {"rigid", {}, {{{0, 1.0f}}, {{1, 1.0f}}, {{3, 1.0f}}, {}, {{2, 1.0f}}}},
        {"weighted",
         {{{2, 1.0f}},
          {{1, 0.25f}, {2, 0.75f}},
          {{0, 0.2f}, {1, 0.3f}, {2, 0.5f}},
          {{2, 1.0f}},
          {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {2, 0.4f}}},
         {{{0, 1.0f}},
          {{1, 0.25f}, {2, 0.75f}},
          {{0, 0.2f}, {1, 0.3f}, {2, 0.5f}},
          {},
          {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {2, 0.4f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkeletalMesh mesh = FiveVertexMesh();
        for (const Influence& weights : c.weights) {
            VertexInfluences& in = mesh.influences.emplace_back();
            in.count = static_cast<uint8_t>(weights.size());
            for (size_t k = 0; k < weights.size(); ++k)
                std::tie(in.bone[k], in.weight[k]) = weights[k];
        }
        const DrawData data = BuildDrawData(mesh);
        ASSERT_EQ(data.VertexCount(), 5u);
        EXPECT_EQ(data.influencesPerVertex, c.weights.empty() ? 1 : 4);
        for (size_t v = 0; v < data.VertexCount(); ++v) {
            const auto position = static_cast<size_t>(data.corners[v].position);
            const Influence& expected = c.expected[position];
            for (size_t k = 0; k < 4; ++k) {
                const auto [bone, weight] = k < expected.size() ? expected[k] : std::pair{0, 0.0f};
                EXPECT_EQ(data.influences[v].bone[k], bone) << "position " << position;
                EXPECT_EQ(data.influences[v].weight[k], weight) << "position " << position;
            }
        }

        SkeletalMeshState skeletal(&mesh);
        skeletal.BoneMatrix(0) = math::Mat44::RotationZ(0.3f) * math::Mat44::Translation({1, 0, 0});
        skeletal.BoneMatrix(1) = math::Mat44::RotationX(0.7f) * math::Mat44::Translation({0, 2, 0});
        skeletal.BoneMatrix(2) = math::Mat44::RotationY(-0.4f);
        ASSERT_TRUE(skeletal.Skin());
        ExpectPaletteGivesTheCpuSkin(data, skeletal, 5.0f);
    }
}

std::string CaseName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Models, DrawDataOfModel,
                         ::testing::Values("hero.kv1", "hero.km3", "skin.km3"), CaseName);
INSTANTIATE_TEST_SUITE_P(Models, PaletteOfModel, ::testing::Values("hero.km3", "skin.km3"),
                         CaseName);

// Strips and fans as OpenGL winds them, corners outside the model dropped first, shared corners
// welded and different texture coordinates kept apart.
TEST(VertexDrawData, TrianglesInTheWindingOfTheStripsAndFans) {
    struct Case {
        const char* what;
        DrawCommand command;
        std::vector<uint32_t> indices;  // into the draw vertices, in order of first use
        size_t vertices;
    };
    const std::vector<Case> cases = {
        {"strip", {1, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}}}, {0, 1, 2, 2, 1, 3}, 4},
        {"fan", {0, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}}}, {0, 1, 2, 0, 2, 3}, 4},
        {"strip with a corner outside",
         {1, {{0, 0, 0}, {0, 0, 9}, {0, 0, 1}, {0, 0, 2}, {0, 0, -1}, {0, 0, 3}}},
         {0, 1, 2, 2, 1, 3},
         4},
        {"fan sharing a corner", {0, {{0, 0, 1}, {0, 0, 2}, {0, 0, 1}}}, {0, 1, 0}, 2},
        {"same index, other uv", {0, {{0, 0, 1}, {0, 0, 2}, {0.5f, 0, 1}}}, {0, 1, 2}, 3},
        {"two corners", {1, {{0, 0, 1}, {0, 0, 2}}}, {}, 0},
    };
    for (const Case& c : cases) {
        VertexModel model;
        model.vertexCount = 4;
        model.commands = {c.command};
        const DrawData data = BuildDrawData(model);
        EXPECT_EQ(data.indices, c.indices) << c.what;
        EXPECT_EQ(data.VertexCount(), c.vertices) << c.what;
        EXPECT_EQ(data.batches.size(), c.indices.empty() ? 0u : 1u) << c.what;
    }
}

// Two corners share a draw vertex only when position, normal and texture coordinate bits all
// agree: a hard edge (one position, two normals) keeps a vertex per side.
TEST(DrawDataBuilder, WeldsOnlyCornersEqualInEveryField) {
    const DrawCorner corner{3, 5, {0.25f, 0.5f}};
    const struct {
        const char* what;
        DrawCorner other;
        bool welded;
    } cases[] = {
        {"the same corner", corner, true},
        {"another normal", {3, 6, {0.25f, 0.5f}}, false},
        {"another position", {4, 5, {0.25f, 0.5f}}, false},
        {"another s", {3, 5, {0.75f, 0.5f}}, false},
        {"another t", {3, 5, {0.25f, 0.0f}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawData data;
        DrawDataBuilder builder(data);
        builder.BeginBatch(-1, {1, 1, 1});
        builder.AddTriangle(corner, {0, 0, {}}, {1, 1, {}});
        builder.AddTriangle(c.other, {1, 1, {}}, {2, 2, {}});
        builder.EndBatch();
        ASSERT_EQ(data.indices.size(), 6u);
        EXPECT_EQ(data.indices[3] == data.indices[0], c.welded);
        EXPECT_EQ(data.VertexCount(), c.welded ? 4u : 5u);
        EXPECT_EQ(data.indices[4], data.indices[2]) << "corner {1, 1} is shared";
    }
}

// Fill takes the arrays of a mesh state: each must hold every element the corners read, and
// the buffer every float; one element short of any, it writes nothing.
TEST(DrawData, FillRefusesArraysOneElementShort) {
    DrawData data;
    DrawDataBuilder builder(data);
    builder.BeginBatch(-1, {1, 1, 1});
    builder.AddTriangle({0, 2, {0, 0}}, {4, 1, {1, 0}}, {1, 0, {0, 1}});
    builder.EndBatch();
    ASSERT_EQ(data.positionsNeeded, 5u);
    ASSERT_EQ(data.normalsNeeded, 3u);
    const struct {
        const char* what;
        size_t positions, normals, floats;
        bool fills;
    } cases[] = {
        {"exactly enough", 5, 3, 24, true},
        {"one position short", 4, 3, 24, false},
        {"one normal short", 5, 2, 24, false},
        {"one float short", 5, 3, 23, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<math::V3> positions(c.positions, math::V3(1, 2, 3));
        std::vector<math::V3> normals(c.normals, math::V3(0, 1, 0));
        std::vector<float> out(c.floats, -7.0f);
        EXPECT_EQ(data.Fill(positions, normals, out), c.fills);
        if (c.fills) {
            EXPECT_EQ(out[8], 1.0f);
        } else {
            EXPECT_EQ(out, std::vector<float>(c.floats, -7.0f));
        }
    }
}

// Through the C ABI: the arrays of the C++ draw data without a copy, the fill and the palette,
// and the refusals of a mesh state of another model, a short buffer and a vertex mesh state.
TEST(DrawDataCAbi, HandsOutTheEngineArraysAndRefusesWhatDoesNotFit) {
    const InModels folder;
    ASSERT_TRUE(Server::Initialize());
    const uint32_t hero = Server::Load(Models().Path("hero.km3"));
    const uint32_t skin = Server::Load(Models().Path("skin.km3"));
    const uint32_t morph = Server::Load(Models().Path("hero.kv1"));
    ASSERT_TRUE(hero && skin && morph) << kx::io::LastError();
    std::unique_ptr<ModelState> state(Server::GetModelState(hero));
    std::unique_ptr<ModelState> other(Server::GetModelState(skin));
    std::unique_ptr<ModelState> vertex(Server::GetModelState(morph));
    const MeshState* mesh = state->Update(0.2f);
    const auto* handle = reinterpret_cast<const kx_mesh_state*>(mesh);
    const auto* otherHandle = reinterpret_cast<const kx_mesh_state*>(other->Update(0.2f));
    const auto* vertexHandle = reinterpret_cast<const kx_mesh_state*>(vertex->Update(0.2f));

    kx_draw_data* data = kx_draw_data_create(handle);
    ASSERT_NE(data, nullptr);
    const auto& skeletal = dynamic_cast<const SkeletalMeshState&>(*mesh);
    const DrawData reference = BuildDrawData(*skeletal.mesh);
    int32_t count = -1;
    const uint32_t* indices = kx_draw_data_indices(data, &count);
    ASSERT_EQ(static_cast<size_t>(count), reference.indices.size());
    EXPECT_TRUE(std::equal(reference.indices.begin(), reference.indices.end(), indices));
    const kx_draw_batch* batches = kx_draw_data_batches(data, &count);
    ASSERT_EQ(static_cast<size_t>(count), reference.batches.size());
    for (size_t b = 0; b < reference.batches.size(); ++b) {
        EXPECT_EQ(batches[b].first_index, reference.batches[b].firstIndex);
        EXPECT_EQ(batches[b].index_count, reference.batches[b].indexCount);
        EXPECT_EQ(batches[b].texture, reference.batches[b].texture);
        EXPECT_EQ(batches[b].color[2], reference.batches[b].color.z);
    }
    EXPECT_EQ(kx_draw_data_influences_per_vertex(data), reference.influencesPerVertex);
    ASSERT_NE(kx_draw_data_influences(data, &count), nullptr);
    EXPECT_EQ(static_cast<size_t>(count), reference.VertexCount());
    kx_draw_texture texture{};
    ASSERT_EQ(kx_draw_data_num_textures(data), static_cast<int32_t>(reference.textures.size()));
    ASSERT_EQ(kx_draw_data_get_texture(data, 0, &texture), 1);
    EXPECT_EQ(texture.width, reference.textures[0]->width);
    EXPECT_EQ(texture.pixels, reference.textures[0]->pixels.get());
    EXPECT_EQ(kx_draw_data_get_texture(data, kx_draw_data_num_textures(data), &texture), 0);

    const int32_t floats = kx_draw_data_num_vertices(data) * 8;
    std::vector<float> expected(reference.FloatCount());
    ASSERT_TRUE(FillDrawVertices(reference, skeletal, expected));
    std::vector<float> filled(static_cast<size_t>(floats) + 1, -7.0f);
    EXPECT_EQ(kx_draw_data_fill(data, handle, filled.data(), floats), 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), filled.begin()));
    EXPECT_EQ(filled.back(), -7.0f);

    std::vector<float> untouched(filled.size(), -7.0f);
    for (const auto& [what, meshState, size] : {std::tuple{"another model", otherHandle, floats},
                                                {"short buffer", handle, floats - 1},
                                                {"vertex state", vertexHandle, floats}}) {
        std::vector<float> buffer(untouched);
        EXPECT_EQ(kx_draw_data_fill(data, meshState, buffer.data(), size), 0) << what;
        EXPECT_EQ(buffer, untouched) << what;
        EXPECT_STRNE(kx_last_error(), "") << what;
    }

    const float* palette = kx_mesh_state_bone_palette(handle, &count);
    ASSERT_EQ(static_cast<size_t>(count), skeletal.mesh->bones.size());
    EXPECT_EQ(palette, &BonePalette(skeletal).front().row[0].x);
    EXPECT_EQ(kx_mesh_state_bone_palette(vertexHandle, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kx_draw_data_num_vertices(nullptr), 0);
    EXPECT_EQ(kx_draw_data_indices(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    kx_draw_data_destroy(data);
    state.reset();
    other.reset();
    vertex.reset();
    Server::Destroy();
}

}  // namespace
}  // namespace kx::test
