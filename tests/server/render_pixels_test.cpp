// The render pass drawing for real into an offscreen context on Mesa: what it draws must show up
// where the camera puts it, in the texture's or material's colours.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "platform/gl_headers.h"
#include "platform/offscreen_context.h"
#include "server/server.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kx::test {
namespace {

using graphics::Server;
using graphics::TrackData;
using graphics::VertexModel;
using graphics::VertexModelState;
using Rgb = std::array<int, 3>;

constexpr int kSize = 64;
constexpr int kMiddleRow = kSize / 2;
const Rgb kBackground = {0, 0, 0};
const Rgb kRed = {255, 0, 0};
const Rgb kGreen = {0, 255, 0};
const Rgb kWhite = {255, 255, 255};
const Rgb kBlue = {0, 0, 255};

Rgb PixelAt(int x, int y) {
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Lighting may round a channel by a step or two.
testing::AssertionResult Near(const Rgb& actual, const Rgb& expected) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(actual[c] - expected[c]) > 3) {
            return testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return testing::AssertionSuccess();
}

// A quad whose frame 0 fills x in [0, 0.9] and whose frame 1 fills x in [-0.9, 0], y in
// [-0.5, 0.5], facing the viewer; the texture is red on its left half and green on its right.
// The strip winds clockwise, so the quad shows only because vertex models draw without culling.
Kv1Fields SlidingQuad() {
    Kv1Fields fields;
    fields.vertexCount = 4;
    for (const float left : {0.0f, -0.9f}) {
        const float right = left + 0.9f;
        fields.frames.push_back({{{left, 0.5f, 0}, {0, 0, 1}},
                                 {{right, 0.5f, 0}, {0, 0, 1}},
                                 {{left, -0.5f, 0}, {0, 0, 1}},
                                 {{right, -0.5f, 0}, {0, 0, 1}}});
    }
    fields.motions.push_back({"slide", 1, 0.0f, 0.0f, 0.15f, 1.0f, {0, 1}});
    fields.commands.push_back({1, {{0, 1, 0}, {1, 1, 1}, {0, 0, 2}, {1, 0, 3}}});
    return fields;
}

struct PanelShape {
    float z = 0.0f;
    bool woundClockwise = false;  // the back side faces the viewer
};

// A panel of six vertices in the plane z = shape.z, its normals towards the viewer, moved whole
// by one root bone: its left half, x in [-0.9, 0], is red, its right half, x in [0, 0.9], blue.
// Its faces wind counter-clockwise, the front side under the default culling, unless the shape
// asks otherwise.
Km1Fields TwoColourPanel(const PanelShape& shape) {
    Km1Fields f;
    for (const float y : {-0.5f, 0.5f}) {
        for (const float x : {-0.9f, 0.0f, 0.9f}) f.positions.push_back({x, y, shape.z});
    }
    for (int32_t v = 0; v < 6; ++v) {
        f.normals.push_back({0, 0, 1});
        f.normalLists.push_back({v});
    }
    for (const std::array<int32_t, 3> corners :
         {std::array<int32_t, 3>{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}}) {
        Km1Face face;
        for (int k = 0; k < 3; ++k) {
            const int32_t corner = corners[shape.woundClockwise ? 2 - k : k];
            face.vertex[k] = face.normal[k] = corner;
        }
        face.mappings.resize(1);
        f.faces.push_back(face);
    }
    f.materials = {{{1, 0, 0}}, {{0, 0, 1}}};
    Km1Bone root;
    root.name = "root";
    root.boneID = io::functions::ComputeID("root");
    root.vertices = {0, 1, 2, 3, 4, 5};
    f.bones = {root};
    f.textureGroups = {{-1, {{0, {0, 1}}, {1, {2, 3}}}}};
    return f;
}

// One second in which the root bone slides from x = 0 to x = -0.9, linearly.
Km2Fields SlideLeft() {
    Km2Fields m;
    m.length = 1.0f;
    Km2Track root;
    root.name = "root";
    const uint8_t linear = kKm2NoTangents | kKm2Linear;
    const float rest[10] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 1};
    for (int c = 0; c < 10; ++c) root.channels[c] = Km2Curve({{0, rest[c]}}, linear);
    root.channels[0] = Km2Curve({{0, 0}, {1, -0.9f}}, linear);
    m.tracks = {root};
    return m;
}

// One light along the view axis and an orthographic camera over [-1, 1] x [-1, 1]: a model
// coordinate x lands in pixel column (x + 1) * 32.
class RenderPixels : public testing::Test {
  protected:
    platform::OffscreenContext context;
    TestFolder folder;  // the model's texture is found in the current directory
    std::unique_ptr<VertexModel> model;
    std::unique_ptr<graphics::ModelState> quadState;   // of model
    std::unique_ptr<graphics::ModelState> panelState;  // of the server's skeletal model

    void SetUp() override {
        ASSERT_TRUE(context.Create(kSize, kSize)) << context.error();
        ASSERT_TRUE(Server::Initialize());
        Server::ResetOptions();
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -2, 2);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_LIGHT0);
        // Without ambient light a lit colour is exactly the material's.
        const GLfloat noAmbient[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
        glColor3f(1, 1, 1);
    }
    void TearDown() override {
        quadState.reset();
        panelState.reset();
        model.reset();
        Server::Destroy();
    }

    void LoadSlidingQuad() {
        ASSERT_TRUE(ByteWriter{BuildKv1(SlidingQuad())}.Save("quad.kv1"));
        ASSERT_TRUE(WriteTinyBmp("quad.bmp"));
        model.reset(VertexModel::Load("quad.kv1", 0));
        ASSERT_NE(model, nullptr);
        model->texture.SetFilter(GL_NEAREST, GL_NEAREST);
        model->GenerateTexture();
        quadState = std::make_unique<VertexModelState>(model.get(), Server::kVertexStateFps);
        ASSERT_TRUE(quadState->SetIdleTrack(TrackData(model->motions[0]->id)));
    }

    // The panel through the server, as an application loads it: a manifest of its mesh and
    // motion. With `play`, the slide plays at full weight from the start.
    void LoadPanel(bool play, const PanelShape& shape = {}) {
        ASSERT_TRUE(ByteWriter{BuildKm1(TwoColourPanel(shape))}.Save("panel.km1"));
        ASSERT_TRUE(ByteWriter{BuildKm2(SlideLeft())}.Save("slide.km2"));
        ASSERT_TRUE(WriteKm3("panel.km3", {"panel.km1", "slide.km2"}));
        const uint32_t id = Server::Load("panel.km3");
        ASSERT_NE(id, 0u) << io::LastError();
        panelState.reset(Server::GetModelState(id));
        ASSERT_NE(panelState, nullptr);
        if (!play)
            return;
        const uint32_t slide = io::functions::ComputeID("slide");
        ASSERT_TRUE(panelState->SetIdleTrack(TrackData(slide, graphics::CYCLE)));
        const float ramp = 1e-4f;  // started that far in: at full weight from the first update
        ASSERT_TRUE(panelState->AddTrack(TrackData(slide, graphics::CYCLE, 1, 1, ramp, 0, -ramp)));
    }

    // Clears, shows the loaded states after `seconds` and draws them through the render pass.
    void Draw(float seconds) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (graphics::ModelState* state : {quadState.get(), panelState.get()}) {
            if (state)
                Server::AttachMeshState(state->Update(seconds));
        }
        Server::Update();
        Server::ClearMeshs();
        glFinish();
    }
};

TEST_F(RenderPixels, TexturedVertexModelShowsItsTextureWhereTheCameraPutsIt) {
    LoadSlidingQuad();
    Draw(0.0f);
    EXPECT_TRUE(Near(PixelAt(39, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(54, kMiddleRow), kGreen));
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kBackground));
    EXPECT_TRUE(Near(PixelAt(46, 56), kBackground)) << "above the quad";
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling is back on after the pass";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderPixels, TexturingOffShowsTheLitColourInstead) {
    LoadSlidingQuad();
    Server::SetOption(graphics::TEXTURING, 0);
    Draw(0.0f);
    EXPECT_TRUE(Near(PixelAt(39, kMiddleRow), kWhite));
    EXPECT_TRUE(Near(PixelAt(54, kMiddleRow), kWhite));
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kBackground));
}

TEST_F(RenderPixels, AnimatedFrameDiffersFromTheRestPose) {
    LoadSlidingQuad();
    // One second at one frame per second: frame 1 whole.
    Draw(1.0f);
    EXPECT_TRUE(Near(PixelAt(10, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(25, kMiddleRow), kGreen));
    EXPECT_TRUE(Near(PixelAt(54, kMiddleRow), kBackground));
}

TEST_F(RenderPixels, SkeletalModelShowsItsMaterialColoursWhereTheCameraPutsIt) {
    LoadPanel(false);
    Draw(0.0f);
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(24, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(48, kMiddleRow), kBlue));
    EXPECT_TRUE(Near(PixelAt(56, kMiddleRow), kBlue));
    EXPECT_TRUE(Near(PixelAt(32, 56), kBackground)) << "above the panel";
}

TEST_F(RenderPixels, AnimatedSkeletalFrameDiffersFromTheRestPose) {
    LoadPanel(true);
    // Half-way through the slide the panel has moved 0.45 to the left: x in [-1.35, 0.45].
    Draw(0.5f);
    EXPECT_TRUE(Near(PixelAt(4, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(24, kMiddleRow), kBlue));
    EXPECT_TRUE(Near(PixelAt(56, kMiddleRow), kBackground));
}

// Skeletal meshes draw under the caller's culling; vertex models never do (above).
TEST_F(RenderPixels, CullBackFaceHidesTheBackOfASkeletalModel) {
    LoadPanel(false, {.woundClockwise = true});
    Draw(0.0f);
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kBackground));
    Server::SetOption(graphics::CULLBACKFACE, 0);
    Draw(0.0f);
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(48, kMiddleRow), kBlue));
}

// The panel lies in front of the quad and is drawn first. While it writes depth it hides the
// quad where they overlap; without depth writes the quad, drawn later, covers it. A pass leaves
// the last material's colour current and sets none for vertex models, and it leaves the bound
// texture on untextured groups, so the two go in passes of their own, with white and no texture
// set before them as a caller would.
TEST_F(RenderPixels, DepthWriteDecidesWhetherTheNearerModelStaysInFront) {
    LoadSlidingQuad();
    LoadPanel(false, {.z = 0.5f});
    const auto drawBoth = [&] {
        // The depth mask also masks glClear: the depth buffer is cleared with writes on.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Server::SetOption(graphics::DEPTHWRITE, Server::IsOption(graphics::DEPTHWRITE));
        for (graphics::ModelState* state : {panelState.get(), quadState.get()}) {
            glColor3f(1, 1, 1);
            glBindTexture(GL_TEXTURE_2D, 0);
            Server::AttachMeshState(state->Update(0.0f));
            Server::Update();
            Server::ClearMeshs();
        }
        glFinish();
    };
    drawBoth();
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kRed)) << "the panel alone";
    EXPECT_TRUE(Near(PixelAt(39, kMiddleRow), kBlue));
    EXPECT_TRUE(Near(PixelAt(54, kMiddleRow), kBlue));
    Server::SetOption(graphics::DEPTHWRITE, 0);
    drawBoth();
    EXPECT_TRUE(Near(PixelAt(16, kMiddleRow), kRed));
    EXPECT_TRUE(Near(PixelAt(39, kMiddleRow), kRed)) << "the quad's red texel";
    EXPECT_TRUE(Near(PixelAt(54, kMiddleRow), kGreen));
}

}  // namespace
}  // namespace kx::test
