// The render pass and the render options through the GL recorder: the exact calls, their order
// and their values, without a context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_recorder.h"
#include "graphics_doubles.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kx::test {
namespace {

using Calls = std::vector<std::string>;

// A vertex model built in code: three vertices, one strip over all three and a fan over two,
// with a texture that already has an OpenGL name.
struct StripAndFan {
    VertexModel model;
    std::unique_ptr<VertexModelState> state;

    explicit StripAndFan(GLuint textureName) {
        model.vertexCount = 3;
        model.texture.glName = textureName;
        model.commands.push_back({1, {{0.0f, 0.5f, 0}, {1.0f, 0.5f, 1}, {0.5f, 1.0f, 2}}});
        model.commands.push_back({0, {{0.25f, 0.0f, 2}, {0.75f, 0.0f, 0}}});
        state = std::make_unique<VertexModelState>(&model, Server::kVertexStateFps);
        VertexMeshState& mesh = *state->meshState;
        mesh.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        mesh.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    }
    const MeshState* Mesh() const { return state->meshState.get(); }
};

// What one pass over StripAndFan sends, starting with the bind of texture 7.
const Calls kStripAndFanCalls = {
    "glBindTexture(GL_TEXTURE_2D, 7)",
    "glBegin(GL_TRIANGLE_STRIP)",
    "glTexCoord2f(0, 0.5)",
    "glNormal3fv(0, 0, 1)",
    "glVertex3fv(1, 2, 3)",
    "glTexCoord2f(1, 0.5)",
    "glNormal3fv(0, 1, 0)",
    "glVertex3fv(4, 5, 6)",
    "glTexCoord2f(0.5, 1)",
    "glNormal3fv(1, 0, 0)",
    "glVertex3fv(7, 8, 9)",
    "glEnd()",
    "glBegin(GL_TRIANGLE_FAN)",
    "glTexCoord2f(0.25, 0)",
    "glNormal3fv(1, 0, 0)",
    "glVertex3fv(7, 8, 9)",
    "glTexCoord2f(0.75, 0)",
    "glNormal3fv(0, 0, 1)",
    "glVertex3fv(1, 2, 3)",
    "glEnd()",
};

// A skeletal mesh built in code with its skinned arrays filled in: a textured group (texture
// name 9) with a red material group of face 0 and an empty blue one, then a group without a
// texture whose blue material group holds face 1.
struct TwoGroups {
    SkeletalMesh mesh;
    std::unique_ptr<SkeletalMeshState> state;

    TwoGroups() {
        Face first;
        first.vertex[0] = 0, first.vertex[1] = 1, first.vertex[2] = 2;
        first.normal[0] = 1, first.normal[1] = 0, first.normal[2] = 1;
        FaceMapping mapping;
        mapping.uv[0] = {0.0f, 0.25f}, mapping.uv[1] = {0.5f, 0.75f}, mapping.uv[2] = {1.0f, 1.0f};
        first.mappings = {mapping, FaceMapping()};
        Face second;
        second.vertex[0] = 2, second.vertex[1] = 1, second.vertex[2] = 0;
        second.mappings = {FaceMapping()};
        mesh.faces = {first, second};
        mesh.materials.resize(2);
        mesh.materials[0].color = {1, 0, 0};
        mesh.materials[1].color = {0, 0, 1};
        mesh.textures.resize(1);
        mesh.textures[0].glName = 9;
        mesh.textureGroups = {{0, {{0, {0}}, {1, {}}}}, {-1, {{1, {1}}}}};
        state = std::make_unique<SkeletalMeshState>(&mesh);
        state->positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        state->normals = {{0, 0, -1}, {0, -1, 0}};
    }
    const MeshState* Mesh() const { return state.get(); }
};

const Calls kTwoGroupsTextured = {
    "glBindTexture(GL_TEXTURE_2D, 9)",
    "glColor3fv(1, 0, 0)",
    "glBegin(GL_TRIANGLES)",
    "glTexCoord2fv(0, 0.25)",
    "glNormal3fv(0, -1, 0)",
    "glVertex3fv(1, 0, 0)",
    "glTexCoord2fv(0.5, 0.75)",
    "glNormal3fv(0, 0, -1)",
    "glVertex3fv(0, 1, 0)",
    "glTexCoord2fv(1, 1)",
    "glNormal3fv(0, -1, 0)",
    "glVertex3fv(0, 0, 1)",
    "glEnd()",
    "glColor3fv(0, 0, 1)",
    "glBegin(GL_TRIANGLES)",
    "glEnd()",
    "glColor3fv(0, 0, 1)",
    "glBegin(GL_TRIANGLES)",
    "glNormal3fv(0, 0, -1)",
    "glVertex3fv(0, 0, 1)",
    "glNormal3fv(0, 0, -1)",
    "glVertex3fv(0, 1, 0)",
    "glNormal3fv(0, 0, -1)",
    "glVertex3fv(1, 0, 0)",
    "glEnd()",
};

// Every group untextured: no bind, no texture coordinates, the same colours and corners.
Calls Untextured(const Calls& textured) {
    Calls calls;
    for (const std::string& call : textured) {
        if (call.rfind("glBindTexture", 0) != 0 && call.rfind("glTexCoord", 0) != 0)
            calls.push_back(call);
    }
    return calls;
}

Calls Concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Calls kCullingOff = {"glDisable(GL_CULL_FACE)"};
const Calls kCullingOn = {"glEnable(GL_CULL_FACE)"};

class RenderPass : public testing::Test {
  protected:
    GlRecorder gl;  // first in, last out: the models below delete their textures through it

    void SetUp() override { ASSERT_TRUE(Server::Initialize()); }
    void TearDown() override { Server::Destroy(); }

    // The calls of fn alone.
    template <typename Fn>
    Calls Record(Fn fn) {
        gl.calls.clear();
        fn();
        return gl.calls;
    }
};

TEST_F(RenderPass, ResetOptionsSetsTheRenderStateInOrder) {
    for (uint32_t option = 0; option < 4; ++option) EXPECT_EQ(Server::IsOption(option), 0);
    EXPECT_TRUE(gl.calls.empty()) << "Initialize touches no OpenGL state";

    const Calls expected = {
        "glEnable(GL_LIGHTING)",
        "glEnable(GL_TEXTURE_2D)",
        "glDepthMask(GL_TRUE)",
        "glEnable(GL_CULL_FACE)",
        "glEnable(GL_BLEND)",
        "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)",
        "glEnable(GL_ALPHA_TEST)",
        "glAlphaFunc(GL_GREATER, 0)",
        "glShadeModel(GL_SMOOTH)",
        "glClearDepth(1)",
        "glEnable(GL_DEPTH_TEST)",
        "glDepthFunc(GL_LEQUAL)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
        "glColorMaterial(GL_FRONT, GL_DIFFUSE)",
        "glEnable(GL_COLOR_MATERIAL)",
    };
    EXPECT_EQ(Record(Server::ResetOptions), expected);
    for (uint32_t option = 0; option < 4; ++option) EXPECT_EQ(Server::IsOption(option), 1);
}

TEST_F(RenderPass, SetOptionStoresTheValueAndDrivesItsState) {
    struct Case {
        ServerOption option;
        int32_t state;
        std::string call;
    };
    const Case cases[] = {
        {LIGHTING, 1, "glEnable(GL_LIGHTING)"},      {LIGHTING, 0, "glDisable(GL_LIGHTING)"},
        {TEXTURING, -1, "glEnable(GL_TEXTURE_2D)"},  {TEXTURING, 0, "glDisable(GL_TEXTURE_2D)"},
        {DEPTHWRITE, 5, "glDepthMask(GL_TRUE)"},     {DEPTHWRITE, 0, "glDepthMask(GL_FALSE)"},
        {DEPTHWRITE, 256, "glDepthMask(GL_TRUE)"},   {DEPTHWRITE, -1, "glDepthMask(GL_TRUE)"},
        {CULLBACKFACE, 2, "glEnable(GL_CULL_FACE)"}, {CULLBACKFACE, 0, "glDisable(GL_CULL_FACE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call + " from " + std::to_string(c.state));
        EXPECT_EQ(Record([&] { Server::SetOption(c.option, c.state); }), Calls{c.call});
        EXPECT_EQ(Server::IsOption(c.option), c.state);
    }
}

TEST_F(RenderPass, OptionsOutsideTheTableChangeNothing) {
    Server::ResetOptions();
    Server::SetOption(DEPTHWRITE, 5);
    for (const uint32_t option : {4u, 5u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(option);
        EXPECT_TRUE(Record([&] { Server::SetOption(option, 9); }).empty());
        EXPECT_EQ(Server::IsOption(option), 0);
    }
    EXPECT_EQ(Server::IsOption(LIGHTING), 1);
    EXPECT_EQ(Server::IsOption(TEXTURING), 1);
    EXPECT_EQ(Server::IsOption(DEPTHWRITE), 5);
    EXPECT_EQ(Server::IsOption(CULLBACKFACE), 1);
}

TEST_F(RenderPass, EmptyPassStillSwitchesCullingOffAndOn) {
    Server::ResetOptions();
    EXPECT_EQ(Record(Server::Update), Concat({kCullingOff, kCullingOn}));
    EXPECT_EQ(Server::IsOption(CULLBACKFACE), 1);

    Server::SetOption(CULLBACKFACE, 0);
    EXPECT_TRUE(Record(Server::Update).empty());
    EXPECT_EQ(Server::IsOption(CULLBACKFACE), 0);
}

// The texture is bound and coordinates are sent whatever the options say; only culling follows
// the options.
TEST_F(RenderPass, VertexMeshStatesDrawTexturedUnderEveryOption) {
    StripAndFan model(7);
    Server::AttachMeshState(model.Mesh());
    struct Case {
        int32_t lighting, texturing, culling;
    };
    for (const Case c : {Case{1, 1, 1}, Case{0, 1, 0}, Case{1, 0, 1}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.lighting << c.texturing << c.culling);
        Server::SetOption(LIGHTING, c.lighting);
        Server::SetOption(TEXTURING, c.texturing);
        Server::SetOption(CULLBACKFACE, c.culling);
        const Calls expected =
            c.culling ? Concat({kCullingOff, kStripAndFanCalls, kCullingOn}) : kStripAndFanCalls;
        EXPECT_EQ(Record(Server::Update), expected);
    }
}

// Skeletal meshes draw textured only while LIGHTING and TEXTURING are both on; vertex meshes
// bind and send coordinates whatever the options.
TEST_F(RenderPass, SkeletalMeshStatesDrawTexturedOnlyWithLightingAndTexturing) {
    TwoGroups skeletal;
    StripAndFan vertex(7);
    Server::AttachMeshState(skeletal.Mesh());
    Server::AttachMeshState(vertex.Mesh());
    Server::SetOption(CULLBACKFACE, 0);
    struct Case {
        int32_t lighting, texturing;
        bool textured;
    };
    for (const Case c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}, Case{0, 0, false},
                         Case{-3, 7, true}}) {
        SCOPED_TRACE(testing::Message() << c.lighting << " " << c.texturing);
        Server::SetOption(LIGHTING, c.lighting);
        Server::SetOption(TEXTURING, c.texturing);
        const Calls skeletalCalls =
            c.textured ? kTwoGroupsTextured : Untextured(kTwoGroupsTextured);
        EXPECT_EQ(Record(Server::Update), Concat({skeletalCalls, kStripAndFanCalls}));
    }
}

TEST_F(RenderPass, VertexMeshStatesAreDrawnAfterSkeletalOnesWhateverTheOrder) {
    TwoGroups skeletal;
    StripAndFan vertex(7);
    Server::ResetOptions();
    Server::AttachMeshState(vertex.Mesh());
    Server::AttachMeshState(skeletal.Mesh());
    Server::AttachMeshState(skeletal.Mesh());
    EXPECT_EQ(Record(Server::Update), Concat({kTwoGroupsTextured, kTwoGroupsTextured, kCullingOff,
                                              kStripAndFanCalls, kCullingOn}));
    Server::RemoveMeshState(skeletal.Mesh());
    EXPECT_EQ(Record(Server::Update), Concat({kCullingOff, kStripAndFanCalls, kCullingOn}));
}

// The loader refuses meshes whose indices point outside their arrays; one built in code, or a
// mesh state not yet skinned, leaves such faces out instead of reading out of bounds. A texture
// index past the entries draws untextured, like -1, and a material group without a material
// draws nothing.
TEST_F(RenderPass, SkeletalRecordsOutsideTheirArraysAreLeftOut) {
    TwoGroups skeletal;
    skeletal.mesh.textureGroups = {{5, {{0, {0, 7, -1}}}}, {0, {{2, {0}}, {0, {1}}}}};
    Server::SetOption(LIGHTING, 1);
    Server::SetOption(TEXTURING, 1);
    Server::AttachMeshState(skeletal.Mesh());
    const Calls untextured = Untextured(kTwoGroupsTextured);
    const Calls firstFaceUntextured(untextured.begin(), untextured.begin() + 8);
    EXPECT_EQ(Record(Server::Update),
              Concat({firstFaceUntextured,
                      {"glEnd()", "glBindTexture(GL_TEXTURE_2D, 9)", "glColor3fv(1, 0, 0)",
                       "glBegin(GL_TRIANGLES)", "glTexCoord2fv(0, 0)", "glNormal3fv(0, 0, -1)",
                       "glVertex3fv(0, 0, 1)", "glTexCoord2fv(0, 0)", "glNormal3fv(0, 0, -1)",
                       "glVertex3fv(0, 1, 0)", "glTexCoord2fv(0, 0)", "glNormal3fv(0, 0, -1)",
                       "glVertex3fv(1, 0, 0)", "glEnd()"}}));

    SkeletalMeshState unskinned(&skeletal.mesh);
    Server::ClearMeshs();
    Server::AttachMeshState(&unskinned);
    EXPECT_EQ(Record(Server::Update),
              Concat({{"glColor3fv(1, 0, 0)", "glBegin(GL_TRIANGLES)", "glEnd()"},
                      {"glBindTexture(GL_TEXTURE_2D, 9)", "glColor3fv(1, 0, 0)",
                       "glBegin(GL_TRIANGLES)", "glEnd()"}}));
}

TEST_F(RenderPass, ModelWithoutTextureNameDrawsWithoutBinding) {
    StripAndFan model(0);
    Server::AttachMeshState(model.Mesh());
    const Calls expected(kStripAndFanCalls.begin() + 1, kStripAndFanCalls.end());
    EXPECT_EQ(Record(Server::Update), expected);
}

TEST_F(RenderPass, EveryAttachmentIsDrawnAndOneRemoveTakesThemAll) {
    StripAndFan first(7), second(7);
    Server::AttachMeshState(first.Mesh());
    Server::AttachMeshState(second.Mesh());
    Server::AttachMeshState(first.Mesh());
    second.state->meshState->positions[0] = {0, 0, 0};
    EXPECT_EQ(Record(Server::Update).size(), 3 * kStripAndFanCalls.size());

    Server::RemoveMeshState(first.Mesh());
    const Calls secondOnly = Record(Server::Update);
    ASSERT_EQ(secondOnly.size(), kStripAndFanCalls.size());
    EXPECT_EQ(secondOnly[4], "glVertex3fv(0, 0, 0)");

    // A pointer that is not attached changes nothing; ClearMeshs empties the lists.
    Server::RemoveMeshState(first.Mesh());
    EXPECT_EQ(Record(Server::Update).size(), kStripAndFanCalls.size());
    Server::ClearMeshs();
    EXPECT_TRUE(Record(Server::Update).empty());
}

// A mesh state that reports the vertex kind without being a vertex mesh state stays attached
// but is not drawn: the pass reads only what it knows how to read.
TEST_F(RenderPass, MeshStateOfAnUnknownClassIsNotDrawn) {
    TestMeshState foreign;
    StripAndFan model(7);
    Server::AttachMeshState(&foreign);
    Server::AttachMeshState(model.Mesh());
    EXPECT_EQ(Record(Server::Update), kStripAndFanCalls);
}

// Models loaded from files have every corner index checked; one built in code may not, and its
// bad corner is left out instead of read outside the arrays.
TEST_F(RenderPass, CornerOutsideTheMeshStateIsSkipped) {
    StripAndFan model(7);
    model.model.commands[1].vertices[0].index = 3;
    model.model.commands[1].vertices[1].index = -1;
    Server::AttachMeshState(model.Mesh());
    Calls expected(kStripAndFanCalls.begin(), kStripAndFanCalls.begin() + 13);
    expected.push_back("glEnd()");
    EXPECT_EQ(Record(Server::Update), expected);
}

// A model loaded through the server reads its image but makes no OpenGL texture; the caller makes
// it once a context is current, and the upload releases the image, so after DeleteTexture only
// InitTexture brings a texture back. The pass binds whichever texture the model has.
TEST_F(RenderPass, ModelTextureLivesFromGenerateToDelete) {
    TestFolder folder;
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("hero.kv1"));
    ASSERT_TRUE(WriteTinyBmp("hero.bmp"));
    Model* model = nullptr;
    EXPECT_TRUE(Record([&] { model = Server::GetModel(Server::Load("hero.kv1")); }).empty());
    ASSERT_NE(model, nullptr);
    std::unique_ptr<ModelState> state(Server::GetModelState(model->id));
    ASSERT_NE(state, nullptr);
    Server::AttachMeshState(state->Update(0.0f));
    const auto firstCalls = [](const Calls& calls) {
        return calls.empty() ? std::string() : calls.front();
    };
    EXPECT_EQ(firstCalls(Record(Server::Update)), "glBegin(GL_TRIANGLE_STRIP)");

    const Calls generated = Record([&] {
        model->GenerateTexture();
        model->GenerateTexture();
    });
    ASSERT_EQ(generated.size(), 7u);
    EXPECT_EQ(generated[0], "glGenTextures(1) -> 1");
    EXPECT_EQ(generated[6],
              "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_BGRA_EXT, "
              "GL_UNSIGNED_BYTE, pixels)");
    EXPECT_EQ(firstCalls(Record(Server::Update)), "glBindTexture(GL_TEXTURE_2D, 1)");

    EXPECT_EQ(Record([&] { model->DeleteTexture(); }), Calls{"glDeleteTextures(1, 1)"});
    EXPECT_TRUE(Record([&] { model->GenerateTexture(); }).empty());
    EXPECT_EQ(firstCalls(Record(Server::Update)), "glBegin(GL_TRIANGLE_STRIP)");

    EXPECT_EQ(model->InitTexture(1), 1);
    EXPECT_EQ(firstCalls(Record(Server::Update)), "glBindTexture(GL_TEXTURE_2D, 2)");
    Server::ClearMeshs();
}

TEST_F(RenderPass, ClearDataEmptiesTheLists) {
    StripAndFan model(7);
    Server::AttachMeshState(model.Mesh());
    Server::ClearData();
    EXPECT_TRUE(Record(Server::Update).empty());
}

}  // namespace
}  // namespace kx::test
