// The engine's camera and light: the calls it makes (recorded) and the picture they give (drawn
// for real into an offscreen context).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/offscreen_context.h"
#include "server/server.h"
#include "server/view.h"
#include "support/byte_writer.h"
#include "support/gl_recorder.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

using graphics::Server;
using graphics::View;

// The name of each call, without its arguments.
std::vector<std::string> Names(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& call : calls) names.push_back(call.substr(0, call.find('(')));
    return names;
}

// The numbers between the parentheses of a recorded call.
std::vector<double> Arguments(const std::string& call) {
    std::vector<double> values;
    const char* p = call.c_str() + call.find('(') + 1;
    while (*p && *p != ')') {
        char* end = nullptr;
        // strtod stops at the separator, and the next step skips the comma with its space:
        // "glViewport(10, 20, 200, 100)" gives 10, 20, 200 and 100. Pass calls with purely numeric
        // arguments, since strtod does not advance over a symbolic name such as GL_LIGHT0.
        values.push_back(std::strtod(p, &end));
        p = *end == ',' ? end + 2 : end;
    }
    return values;
}

// Returns the first match, or an empty string if there is none. The parenthesis added to the name
// keeps "glLight" from matching "glLightfv".
std::string CallNamed(const GlRecorder& gl, const std::string& name) {
    for (const std::string& call : gl.calls) {
        if (call.rfind(name + "(", 0) == 0)
            return call;
    }
    return "";
}

// The box measures 2 x 2 x 1 around the centre (0, 1, 0), so its half diagonal is sqrt(1 + 1 +
// 0.25) = 1.5; the camera test uses both. The field of view is left at its default.
View BoxView(float azimuth) {
    View view;
    view.x = 10;
    view.y = 20;
    view.width = 200;
    view.height = 100;
    view.lo = math::V3(-1.0f, 0.0f, -0.5f);
    view.hi = math::V3(1.0f, 2.0f, 0.5f);
    view.azimuth = azimuth;
    return view;
}

TEST(View, SetsViewportClearProjectionLightAndCameraInThatOrder) {
    GlRecorder gl;
    ASSERT_TRUE(graphics::SetView(BoxView(0.0f)));
    // The checks below index into this order. The scissor must be set and enabled before glClear,
    // because clearing ignores the viewport and would otherwise wipe the whole window. The light
    // must come before gluLookAt, because OpenGL transforms a light position by the modelview
    // matrix current at that call.
    const std::vector<std::string> expected = {
        "glViewport",     "glScissor",    "glEnable",       "glClearColor",   "glClear",
        "glDisable",      "glMatrixMode", "glLoadIdentity", "gluPerspective", "glMatrixMode",
        "glLoadIdentity", "glLightfv",    "glLightfv",      "glLightModelfv", "glEnable",
        "glEnable",       "gluLookAt",    "glColor3f",      "glBindTexture"};
    EXPECT_EQ(Names(gl.calls), expected);
    EXPECT_EQ(gl.calls[0], "glViewport(10, 20, 200, 100)");
    EXPECT_EQ(gl.calls[1], "glScissor(10, 20, 200, 100)");
    EXPECT_EQ(gl.calls[2], "glEnable(GL_SCISSOR_TEST)");
    EXPECT_EQ(gl.calls[4], "glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)");
    EXPECT_EQ(gl.calls[6], "glMatrixMode(GL_PROJECTION)");
    EXPECT_EQ(gl.calls[9], "glMatrixMode(GL_MODELVIEW)");
    // The light is placed under the identity: in eye space, a direction (w = 0).
    EXPECT_EQ(gl.calls[11], "glLightfv(GL_LIGHT0, GL_POSITION, -0.4, 0.6, 1, 0)");
    EXPECT_EQ(gl.calls[12], "glLightfv(GL_LIGHT0, GL_DIFFUSE, 0.9, 0.9, 0.9, 1)");
    EXPECT_EQ(gl.calls[13], "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, 0.45, 0.45, 0.45, 1)");
    EXPECT_EQ(gl.calls[14], "glEnable(GL_LIGHT0)");
    EXPECT_EQ(gl.calls[15], "glEnable(GL_NORMALIZE)");
    EXPECT_EQ(gl.calls[17], "glColor3f(1, 1, 1)");
    EXPECT_EQ(gl.calls[18], "glBindTexture(GL_TEXTURE_2D, 0)");
    const std::vector<double> projection = Arguments(gl.calls[8]);
    // The default field of view in degrees, followed by the aspect ratio 200 / 100 = 2.
    EXPECT_EQ(projection[0], 30.0);
    EXPECT_EQ(projection[1], 2.0);
    EXPECT_LT(projection[2], projection[3]);
}

// The camera looks at the box's centre from the azimuth's side, a little from above, with the
// box between the clip planes.
TEST(View, CameraLooksAtTheBoxFromItsAzimuth) {
    struct Case {
        float azimuth;
        double eyeX, eyeZ;  // signs: +1, 0 or -1
    };
    for (const Case c : {Case{0.0f, 0, 1}, Case{90.0f, 1, 0}, Case{180.0f, 0, -1}}) {
        GlRecorder gl;
        ASSERT_TRUE(graphics::SetView(BoxView(c.azimuth)));
        const std::vector<double> look = Arguments(CallNamed(gl, "gluLookAt"));
        ASSERT_EQ(look.size(), 9u);
        // The 1.0 is the centre's height; its x and z are 0, so this is the distance from the eye
        // to the centre of the box.
        const double distance = std::hypot(look[0], look[1] - 1.0, look[2]);
        // Dividing by the distance leaves a unit direction. With the eye raised by 0.245 radians,
        // its horizontal part is cos(0.245), about 0.970: at azimuth 90 that falls entirely on x,
        // and z is 0.
        EXPECT_NEAR(look[0] / distance, c.eyeX * std::cos(0.245), 1e-3) << c.azimuth;
        EXPECT_NEAR(look[2] / distance, c.eyeZ * std::cos(0.245), 1e-3) << c.azimuth;
        EXPECT_GT(look[1], 1.0) << c.azimuth;
        // The last six arguments are the target, the box centre (0, 1, 0), and the up vector (0,
        // 1, 0).
        EXPECT_EQ(std::vector<double>(look.begin() + 3, look.end()),
                  (std::vector<double>{0, 1, 0, 0, 1, 0}));
        const std::vector<double> projection = Arguments(CallNamed(gl, "gluPerspective"));
        // The half diagonal of 1.5 is the farthest any corner lies from the centre, so these
        // bounds keep the box unclipped from every azimuth.
        EXPECT_LT(projection[2], distance - 1.5);
        EXPECT_GT(projection[3], distance + 1.5);
    }
}

TEST(View, UnusableViewSetsNothing) {
    struct Case {
        const char* what;
        // Changes one field of an otherwise usable view, so a refusal has a single cause. The
        // lambdas capture nothing and so convert to plain function pointers.
        void (*spoil)(View&);
    };
    const Case cases[] = {
        {"no width", [](View& v) { v.width = 0; }},
        {"negative height", [](View& v) { v.height = -3; }},
        {"no field of view", [](View& v) { v.fovY = 0.0f; }},
        {"a field of view of 180", [](View& v) { v.fovY = 180.0f; }},
        {"a box corner not finite",
         [](View& v) { v.hi.y = std::numeric_limits<float>::infinity(); }},
        {"an azimuth not a number",
         [](View& v) { v.azimuth = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        GlRecorder gl;
        View view = BoxView(0.0f);
        c.spoil(view);
        EXPECT_FALSE(graphics::SetView(view)) << c.what;
        // The view has to be checked before the first OpenGL call; a refusal midway would leave
        // the state half set.
        EXPECT_TRUE(gl.calls.empty()) << c.what;
    }
}

// A small quad far from the origin, framed by the view over its motion: it covers the middle of
// the picture and leaves the corners to the background.
TEST(View, FramedModelFillsTheMiddleOfThePicture) {
    constexpr int kWidth = 96, kHeight = 64;
    // Must be created before the texture is generated and anything is drawn, since those calls
    // need a current context.
    platform::OffscreenContext context;
    ASSERT_TRUE(context.Create(kWidth, kHeight)) << context.error();
    TestFolder folder;
    Kv1Fields quad;
    quad.vertexCount = 4;
    // Two frames of one quad 0.3 wide and 0.2 high, the second shifted by 0.05 along x.
    for (const float dx : {0.0f, 0.05f}) {
        quad.frames.push_back({{{40.0f + dx, 10.2f, -7.0f}, {0, 0, 1}},
                               {{40.3f + dx, 10.2f, -7.0f}, {0, 0, 1}},
                               {{40.0f + dx, 10.0f, -7.0f}, {0, 0, 1}},
                               {{40.3f + dx, 10.0f, -7.0f}, {0, 0, 1}}});
    }
    quad.motions.push_back({"sway", 1, 0.0f, 0.0f, 0.15f, 1.0f, {0, 1}});
    quad.commands.push_back({1, {{0, 1, 0}, {1, 1, 1}, {0, 0, 2}, {1, 0, 3}}});
    ASSERT_TRUE(ByteWriter{BuildKv1(quad)}.Save("quad.kv1"));
    ASSERT_TRUE(WriteTinyBmp("quad.bmp"));
    ASSERT_TRUE(Server::Initialize());
    Server::ResetOptions();
    const uint32_t id = Server::Load("quad.kv1");
    graphics::Model* model = Server::GetModel(id);
    ASSERT_NE(model, nullptr);
    model->GenerateTexture();

    // Measured over both frames of motion 0: the right edge reaches 40.3 + 0.05 = 40.35, where the
    // first frame alone would end at 40.3.
    const graphics::Framing framing = graphics::FrameModel(*model, 0);
    ASSERT_FALSE(framing.empty);
    EXPECT_NEAR(framing.hi.x, 40.35f, 1e-4f);  // the motion's reach, beyond the rest pose
    View view = View::Of(framing, kWidth, kHeight);
    // A black background lets the pixel test below take any colour at all as the model.
    view.background[0] = view.background[1] = view.background[2] = 0.0f;
    ASSERT_TRUE(graphics::SetView(view));
    const graphics::MeshState* mesh = nullptr;
    const auto state = graphics::PoseModel(*model, 0, 0.0f, mesh);
    ASSERT_NE(mesh, nullptr);
    // Update draws what is attached, so the order is attach, update, remove. The server is given a
    // pointer, which is taken back before the posed state goes out of scope.
    Server::AttachMeshState(mesh);
    Server::Update();
    Server::RemoveMeshState(mesh);

    // Reads one pixel, counted from the lower left corner, and calls it lit when any colour
    // channel is above zero; alpha is left out.
    auto lit = [](int x, int y) {
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0] + rgba[1] + rgba[2] > 0;
    };
    EXPECT_TRUE(lit(kWidth / 2, kHeight / 2));
    // At x = 24 of 96, this shows that the quad fills a good part of the width and is not just a
    // speck in the centre.
    EXPECT_TRUE(lit(kWidth / 4, kHeight / 2));
    EXPECT_FALSE(lit(1, 1));
    EXPECT_FALSE(lit(kWidth - 2, kHeight - 2));
    // Done while the server still holds the model and the context is still alive.
    model->DeleteTexture();
    Server::Destroy();
}

// The camera's side follows the model as it is drawn, not its rest pose: each side counts at its
// narrowest over the motion, so a figure that rests lying along z and stands up as it plays is
// seen from the front, and so is a walker whose stride is long in z for part of a step only.
TEST(View, FramingPicksTheSideTheMotionShows) {
    struct Case {
        const char* name;
        // The half sizes in x and z of the rest frame and of the motion's two frames.
        float rest[2], first[2], second[2];
        float azimuth;
    };
    const Case cases[] = {
        {"rests lying along z, stands as it plays",
         {0.1f, 0.5f},
         {0.25f, 0.1f},
         {0.25f, 0.1f},
         0.0f},
        {"a stride long in z for half a step", {0.25f, 0.1f}, {0.25f, 0.45f}, {0.25f, 0.1f}, 0.0f},
        {"long in z throughout", {0.1f, 0.5f}, {0.1f, 0.5f}, {0.1f, 0.45f}, 90.0f},
        {"rests broad in x, plays long in z", {0.5f, 0.1f}, {0.1f, 0.5f}, {0.1f, 0.45f}, 90.0f},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        Kv1Fields box;
        box.vertexCount = 2;
        for (const float* half : {c.rest, c.first, c.second})
            box.frames.push_back(
                {{{-half[0], 0.0f, -half[1]}, {0, 0, 1}}, {{half[0], 1.8f, half[1]}, {0, 0, 1}}});
        box.motions.push_back({"play", 1, 0.0f, 0.0f, 0.15f, 15.0f, {1, 2}});
        ASSERT_TRUE(ByteWriter{BuildKv1(box)}.Save("box.kv1"));
        ASSERT_TRUE(WriteTinyBmp("box.bmp"));
        ASSERT_TRUE(Server::Initialize());
        graphics::Model* model = Server::GetModel(Server::Load("box.kv1"));
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_EQ(graphics::FrameModel(*model, 0).azimuth, c.azimuth) << c.name;
        Server::Destroy();
    }
}

}  // namespace
}  // namespace kx::test
