// `kxtool view MODEL`: a window on the engine (GLFW, with Dear ImGui's panels) that shows a
// model lit on a floor and plays, blends and scrubs its motions. `--screenshot FILE --frames N`
// draws N frames and saves the last, for scripts and tests.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "command.h"
#include "foundation/last_error.h"
#include "graphics/motion.h"
#include "image/texture.h"
#include "imported_model.h"
#include "server/server.h"
#include "viewer.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;

// Frames of the --screenshot run advance by this much, so that frame N always shows the same
// time of the motion.
constexpr float kScreenshotStep = 1.0f / 30.0f;
// A stall (a dragged window, a debugger) is not played as one long step.
constexpr float kLongestStep = 0.25f;
constexpr double kFrameSeconds = 1.0 / 60.0;

struct ViewArgs {
    std::string model;
    std::string screenshot;
    std::string skin;  // an MD2's skin; empty: the one the engine finds
    int frames = 0;
    int width = 1280;
    int height = 720;
    // What plays from the first frame, by motion and bone names: for scripts and screenshots.
    std::string idle, overlay, maskBone;
    bool upperBody = false;
    bool rootMotion = false;
    bool rig = false;  // the arm reaching, the head looking and the sword held from the start
};

// The index of the motion named `name` in the model, or -1.
int MotionIndex(const kx::graphics::Model& model, const std::string& name) {
    for (size_t i = 0; i < model.motions.size(); ++i) {
        if (model.motions[i]->name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Plays what the command line asked for; the cause when a name names nothing.
std::string StartPlaying(Playback& playback, const ViewArgs& v) {
    if (!v.idle.empty()) {
        const int index = MotionIndex(playback.model, v.idle);
        if (index < 0)
            return "--idle: the model has no motion '" + v.idle + "'";
        playback.PlayIdle(index);
    }
    if (!v.maskBone.empty()) {
        int bone = -1;
        for (int b = 0; b < playback.BoneCount() && bone < 0; ++b) {
            if (v.maskBone == playback.BoneName(b))
                bone = b;
        }
        if (bone < 0)
            return "--mask-bone: the model has no bone '" + v.maskBone + "'";
        playback.SetMaskBone(bone);
    }
    if (v.upperBody) {
        if (playback.BoneCount() == 0)
            return "--upper-body: the model has no bones to mask";
        playback.SetUpperBody(true);
    }
    if (v.rootMotion) {
        if (playback.BoneCount() == 0)
            return "--root-motion: the model has no root bone to move";
        playback.SetRootMotion(true);
    }
    if (!v.overlay.empty()) {
        const int index = MotionIndex(playback.model, v.overlay);
        if (index < 0)
            return "--overlay: the model has no motion '" + v.overlay + "'";
        playback.AddOverlay(index);
    }
    return "";
}

std::string Parse(const std::vector<std::string>& args, ViewArgs& v) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--upper-body" || arg == "--root-motion") {
            (arg == "--upper-body" ? v.upperBody : v.rootMotion) = true;
            continue;
        }
        if (arg == "--idle" || arg == "--overlay" || arg == "--mask-bone") {
            if (i + 1 >= args.size())
                return arg + " needs a value";
            std::string& field = arg == "--idle"      ? v.idle
                                 : arg == "--overlay" ? v.overlay
                                                      : v.maskBone;
            field = args[++i];
            continue;
        }
        if (arg == "--screenshot" || arg == "--frames" || arg == "--size" || arg == "--skin") {
            if (i + 1 >= args.size())
                return arg + " needs a value";
            const std::string& value = args[++i];
            if (arg == "--screenshot" || arg == "--skin") {
                (arg == "--skin" ? v.skin : v.screenshot) = value;
                continue;
            }
            char* end = nullptr;
            if (arg == "--frames") {
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n < 1 || n > 100000)
                    return "--frames wants a count from 1 to 100000, not '" + value + "'";
                v.frames = static_cast<int>(n);
                continue;
            }
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(value.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' ||
                w < 64 || h < 64 || w > 8192 || h > 8192)
                return "--size wants WIDTHxHEIGHT from 64 to 8192, not '" + value + "'";
            v.width = w;
            v.height = h;
        } else if (arg == "--rig") {
            v.rig = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (v.model.empty()) {
            v.model = arg;
        } else {
            return "more than one model given";
        }
    }
    if (v.model.empty())
        return "no model given";
    if (!v.skin.empty() && LowerExtension(v.model) != "md2")
        return "--skin gives an MD2's skin; " + v.model + " names its own textures";
    if (v.frames > 0 && v.screenshot.empty())
        return "--frames counts the frames before --screenshot FILE";
    if (!v.screenshot.empty() && v.frames == 0)
        v.frames = 1;
    return "";
}

// A mesh alone is shown as the model of one mesh: a manifest in the temporary folder names it
// where it is, so that its textures are still found beside it. Gives the km3 to load, or empty.
std::string ManifestOf(const fs::path& mesh, TemporaryFolder& folder) {
    if (!folder.Make("view")) {
        Fail("view: cannot make a folder for the model of " + mesh.string());
        return "";
    }
    const fs::path km3 = folder.path / (mesh.stem().string() + ".km3");
    std::ofstream manifest(km3, std::ios::binary);
    manifest << mesh.string();
    manifest.close();
    if (!manifest) {
        Fail("view: cannot write the model of " + mesh.string() + " into " + km3.string());
        return "";
    }
    return km3.string();
}

std::string glfwCause;

void KeepGlfwError(int, const char* description) {
    glfwCause = description ? description : "unknown error";
}

bool SaveScreenshot(const std::string& path, int w, int h) {
    glViewport(0, 0, w, h);
    gfx::Texture shot;
    shot.Screenshot("");
    // The framebuffer's alpha says nothing about the picture; the file is opaque.
    shot.SetAlpha(255);
    kx::io::ClearLastError();
    return shot.SaveImage(path);
}

// ImGui's own handling first (installed by its GLFW backend, which this replaces), then the
// viewer's queue of presses.
void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
    auto* viewer = static_cast<Viewer*>(glfwGetWindowUserPointer(window));
    if (viewer && (action == GLFW_PRESS || action == GLFW_REPEAT))
        viewer->pressedKeys.push_back(key);
}

// The frame loop; the window's context is current and the model's textures are made.
int Run(GLFWwindow* window, RenderModel& scene, const ViewArgs& v, const std::string& shotPath) {
    Viewer viewer(scene);
    if (!viewer.Start())
        return Fail("view: " + v.model + " has nothing to draw (no state or no mesh)");
    if (const std::string problem = StartPlaying(*viewer.playback, v); !problem.empty())
        return Fail("view: " + problem);
    glfwSetWindowUserPointer(window, &viewer);
    if (v.rig && viewer.rig) {
        viewer.rig->reach = viewer.rig->look = viewer.rig->prop = true;
        viewer.rig->Apply();
        // From the front left, where the reach and the sword do not point at the eye.
        viewer.camera.yaw = 0.8f;
    }
    glfwSetKeyCallback(window, OnKey);
    int frame = 0;
    double last = glfwGetTime();
    while (!glfwWindowShouldClose(window) && !viewer.quit && !EndSignals::Came()) {
        // Without a vertical sync to wait for (a virtual display) frames would come as fast
        // as the processor draws them; a frame waits for input up to a 60th of a second.
        if (v.frames > 0)
            glfwPollEvents();
        else
            glfwWaitEventsTimeout(std::max(0.0, kFrameSeconds - (glfwGetTime() - last)));
        const double now = glfwGetTime();
        const float step =
            v.frames > 0 ? kScreenshotStep : std::min(float(now - last), kLongestStep);
        viewer.times.frameMs = (now - last) * 1000.0;
        last = now;

        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        int fbw = 0, fbh = 0, ww = 0, wh = 0;
        glfwGetFramebufferSize(window, &fbw, &fbh);
        glfwGetWindowSize(window, &ww, &wh);
        viewer.HandleInput(fbh);
        viewer.playback->Frame(step);
        viewer.Draw(fbw, fbh);
        viewer.Panels(ww, wh);
        ImGui::Render();
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());

        if (v.frames > 0 && ++frame == v.frames) {
            if (!SaveScreenshot(shotPath, fbw, fbh))
                return FailWithCause("view: cannot write " + v.screenshot);
            std::cout << "saved frame " << frame << " of " << fbw << "x" << fbh << " -> "
                      << v.screenshot << std::endl;
            break;
        }
        glfwSwapBuffers(window);
    }
    return kOk;
}

int ViewInWindow(RenderModel& scene, const ViewArgs& v, const std::string& shotPath) {
    glfwSetErrorCallback(KeepGlfwError);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return Fail(
            "view: no display to open a window on (DISPLAY is not set); "
            "'kxtool render' draws pictures without one");
    if (!glfwInit())
        return Fail("view: cannot open a window: " + glfwCause);
    // The render pass draws in immediate mode, which needs a compatibility context.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    const std::string title = "kxtool view - " + fs::path(v.model).filename().string();
    GLFWwindow* window = glfwCreateWindow(v.width, v.height, title.c_str(), nullptr, nullptr);
    if (!window) {
        const int result = Fail("view: cannot open a window: " + glfwCause);
        glfwTerminate();
        return result;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Nothing is written into the model's folder, where the viewer runs.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL2_Init();

    gfx::Server::ResetOptions();
    scene.GenerateTextures();
    const int result = Run(window, scene, v, shotPath);
    // Textures go while their context is still current.
    scene.model->DeleteTexture();

    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return result;
}

// The km3 (or kv1, md2) to open for `model`, made in `folder` for a mesh alone or a file of
// another format; empty when there is none (the cause is on stderr).
std::string Openable(const fs::path& model, TemporaryFolder& folder, const EndSignals& signals) {
    const std::string kind = LowerExtension(model.string());
    if (kind == "km1")
        return ManifestOf(model, folder);
    return NeedsImport(kind) ? ImportModel("view", model, folder, signals) : model.string();
}

// Like render, the viewer runs inside the model's folder, against which the engine resolves
// the textures and manifest lines the model names.
int View(const ViewArgs& v, const EndSignals& signals) {
    std::error_code ec;
    const std::string shotPath =
        v.screenshot.empty() ? "" : fs::absolute(v.screenshot, ec).string();
    const std::string skin = v.skin.empty() ? "" : fs::absolute(v.skin, ec).string();
    if (LowerExtension(v.model) == "km2")
        return Fail("view: " + v.model +
                    " is a motion, which has no mesh to play on: view a km3 that names it with a "
                    "mesh");
    TemporaryFolder made;
    const fs::path model = Openable(fs::absolute(v.model, ec), made, signals);
    if (model.empty())
        return kFailed;
    const fs::path previous = fs::current_path(ec);
    fs::current_path(model.parent_path(), ec);
    if (ec)
        return Fail("view: cannot enter the folder of " + v.model + ": " + ec.message());
    if (!gfx::Server::Initialize())
        return Fail("view: cannot start the graphics server: out of memory");
    RenderModel scene;
    std::string error;
    int result = kFailed;
    if (scene.Load(model.filename().string(), error, skin))
        result = ViewInWindow(scene, v, shotPath);
    else
        Fail("view: " + error);
    gfx::Server::Destroy();
    fs::current_path(previous, ec);
    return result;
}

int RunView(const std::vector<std::string>& args) {
    ViewArgs v;
    if (const std::string problem = Parse(args, v); !problem.empty())
        return UsageError("view: " + problem);
    EndSignals signals;
    const int result = View(v, signals);
    signals.RaiseEnd();
    return result;
}

const RegisterCommand kView(
    {"view",
     "kxtool view MODEL [--size WxH] [--skin IMAGE] [--rig] [--idle MOTION] [--overlay MOTION]\n"
     "                  [--upper-body] [--mask-bone BONE] [--root-motion]\n"
     "                  [--screenshot FILE --frames N]",
     "open a window that shows a model and plays its motions",
     "Opens a window on MODEL: a kv1, md2 (converted in memory), km3, km1 (a mesh alone), or\n"
     "any file 'kxtool import' reads (imported into a temporary folder, removed on exit, also\n"
     "when the viewer is ended by Ctrl-C, kill or a closed terminal). The model\n"
     "is drawn through the server's render pass, lit, on a floor grid; panels list its\n"
     "motions and the playing tracks with their phase and weight. A skeletal model with an arm\n"
     "gets the Rig panel: the arm reaches for a marker (two-bone IK), the head looks at it\n"
     "(aim IK) and the other hand holds a sword (a socket).\n"
     "  mouse      drag: turn, right or middle drag: pan, wheel: zoom, Ctrl + drag: the marker\n"
     "  keys       Space pause, Left/Right previous/next motion as the idle track, F frame\n"
     "             the model, C add the selected motion as a cycle, O as an overlay, D decay\n"
     "             it, Delete remove it, U the overlays on the upper body only, R root motion,\n"
     "             . one step, B bones, W wireframe, Escape quit\n"
     "  --size         the window's size (default 1280x720)\n"
     "  --skin         an MD2's skin, for when the engine finds none beside it\n"
     "  --rig          start with the reach, the look and the sword on, seen from the left\n"
     "  --idle         play MOTION as the idle track from the start (default: the first)\n"
     "  --overlay      play MOTION as an overlay from the start\n"
     "  --upper-body   the overlays on the upper body only: a mask of the subtree of the\n"
     "                 mask bone (--mask-bone BONE, else the first spine, torso or chest)\n"
     "  --root-motion  the character walks across the floor by its root's motion, the\n"
     "                 camera following (the root stays in place in the pose)\n"
     "  --screenshot   draw --frames frames (default 1), each 1/30 s on, save the last\n"
     "                 (png, bmp, tga or jpg) and quit\n"
     "Each change of the idle motion is written to stdout. Needs a display; without one it\n"
     "says so and exits with 1.",
     RunView});

}  // namespace
}  // namespace kxtool
