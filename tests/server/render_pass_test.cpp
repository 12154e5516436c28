// The render pass and the render options through the GL recorder: the exact calls, their order
// and their values, without a context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_recorder.h"
#include "graphics_doubles.h"
#include "server/server.h"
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

TEST_F(RenderPass, ClearDataEmptiesTheLists) {
    StripAndFan model(7);
    Server::AttachMeshState(model.Mesh());
    Server::ClearData();
    EXPECT_TRUE(Record(Server::Update).empty());
}

}  // namespace
}  // namespace kx::test
