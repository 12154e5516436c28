// `kxtool render MODEL --out FILE.png`: draws a model through the server's render pass into an
// offscreen OpenGL context and saves what it drew; `--frames N` lays N times of the motion side
// by side in one picture, `--list` names the motions.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>

#include "command.h"
#include "foundation/last_error.h"
#include "image/decoded_image.h"
#include "image/texture.h"
#include "imported_model.h"
#include "output.h"
#include "platform/offscreen_context.h"
#include "render_scene.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh_state.h"
#include "vertex/vertex_model_state.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;

// Pbuffers on llvmpipe go well beyond this; a larger sheet is more likely a typing slip.
constexpr int kMaxSheetSide = 8192;

struct RenderArgs {
    std::string model;
    std::string out;
    std::string motion;  // a name or an index; empty: the first motion
    std::string skin;    // an MD2's skin; empty: the one the engine finds
    std::optional<float> time;
    int width = 512;
    int height = 512;
    int frames = 1;
    bool list = false;
};

struct Sheet {
    int columns = 1;
    int rows = 1;
};

// A strip up to four frames, a near-square contact sheet beyond.
Sheet Layout(int frames) {
    Sheet s;
    s.columns = frames <= 4 ? frames : static_cast<int>(std::ceil(std::sqrt(double(frames))));
    s.rows = (frames + s.columns - 1) / s.columns;
    return s;
}

bool ParseSize(const std::string& text, int& w, int& h) {
    char x = 0;
    std::istringstream in(text);
    return in >> w >> x >> h && x == 'x' && in.eof() && w > 0 && h > 0;
}

bool ParseFloat(const std::string& text, float& value) {
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// Empty on success, else what is wrong with the command line.
std::string Parse(const std::vector<std::string>& args, RenderArgs& r) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--list") {
            r.list = true;
        } else if (arg == "--out" || arg == "--motion" || arg == "--time" || arg == "--size" ||
                   arg == "--frames" || arg == "--skin") {
            if (!hasValue)
                return arg + " needs a value";
            const std::string& value = args[++i];
            float t = 0;
            if (arg == "--out") {
                r.out = value;
            } else if (arg == "--skin") {
                r.skin = value;
            } else if (arg == "--motion") {
                r.motion = value;
            } else if (arg == "--time") {
                if (!ParseFloat(value, t) || t < 0)
                    return "--time wants seconds >= 0, not '" + value + "'";
                r.time = t;
            } else if (arg == "--size") {
                if (!ParseSize(value, r.width, r.height))
                    return "--size wants WIDTHxHEIGHT, not '" + value + "'";
            } else {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n < 1 || n > 1024)
                    return "--frames wants a count from 1 to 1024, not '" + value + "'";
                r.frames = static_cast<int>(n);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (r.model.empty()) {
            r.model = arg;
        } else {
            return "more than one model given";
        }
    }
    if (r.model.empty())
        return "no model given";
    if (!r.skin.empty() && LowerExtension(r.model) != "md2")
        return "--skin gives an MD2's skin; " + r.model + " names its own textures";
    const Sheet sheet = Layout(r.frames);
    if (sheet.columns * int64_t(r.width) > kMaxSheetSide ||
        sheet.rows * int64_t(r.height) > kMaxSheetSide) {
        return "the picture would exceed " + std::to_string(kMaxSheetSide) + " pixels a side";
    }
    if (!r.list && r.out.empty())
        return "no --out FILE given";
    // Refused before anything is drawn: a picture that cannot be saved is not worth the wait.
    if (!r.out.empty() && !gfx::image::FormatOfName(r.out))
        return "--out " + r.out + ": the picture is saved as png, bmp, tga or jpg by its extension";
    return "";
}

int ListMotions(const std::string& path, const gfx::Model& model) {
    std::cout << path << ": " << Count(model.motions.size(), "motion") << "\n";
    for (size_t i = 0; i < model.motions.size(); ++i) {
        const gfx::Motion& motion = *model.motions[i];
        std::cout << "  " << i << " " << motion.name << ": " << Number(motion.GetLength()) << " s, "
                  << MotionTypeName(motion.GetMotionType()) << "\n";
    }
    return kOk;
}

// The index of the motion named `wanted`, else of the index it spells; -1 for a model without
// motions when nothing was asked for.
bool FindMotion(const gfx::Model& model, const std::string& wanted, int& index) {
    const int count = static_cast<int>(model.motions.size());
    index = count > 0 ? 0 : -1;
    if (wanted.empty())
        return true;
    for (int i = 0; i < count; ++i) {
        if (model.motions[i]->name == wanted) {
            index = i;
            return true;
        }
    }
    char* end = nullptr;
    const long n = std::strtol(wanted.c_str(), &end, 10);
    if (*end != '\0' || n < 0 || n >= count)
        return false;
    index = static_cast<int>(n);
    return true;
}

// Evenly spaced over the span: --time when given, else one pass of the motion.
std::vector<float> FrameTimes(const RenderArgs& r, const gfx::Model& model, int motion) {
    if (r.frames == 1)
        return {r.time.value_or(0.0f)};
    const float span = r.time ? *r.time : (motion >= 0 ? model.motions[motion]->GetLength() : 0);
    std::vector<float> times;
    for (int i = 0; i < r.frames; ++i) times.push_back(span * float(i) / float(r.frames));
    return times;
}

// The positions a mesh state holds for drawing: those of a vertex or skeletal mesh state.
std::span<const kx::math::V3> DrawnPositions(const gfx::MeshState& mesh) {
    if (const auto* vertex = dynamic_cast<const gfx::VertexMeshState*>(&mesh))
        return vertex->positions;
    if (const auto* skeletal = dynamic_cast<const gfx::SkeletalMeshState*>(&mesh))
        return skeletal->positions;
    return {};
}

size_t FinitePositions(const gfx::MeshState& mesh) {
    const std::span<const kx::math::V3> positions = DrawnPositions(mesh);
    return static_cast<size_t>(std::count_if(positions.begin(), positions.end(), [](const auto& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }));
}

// Whether any pixel of the shot differs from the background the cells are cleared to (by more
// than the rounding of its colour to bytes).
bool ShowsAnything(const gfx::Texture& shot) {
    const gfx::View defaults;
    int background[3];
    for (int c = 0; c < 3; ++c)
        background[c] = static_cast<int>(defaults.background[c] * 255.0f + 0.5f);
    const size_t pixels = size_t(shot.width) * size_t(shot.height);
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(shot.pixels[4 * i + size_t(c)]) - background[c]) > 1)
                return true;
        }
    }
    return false;
}

// Draws the frames of the sheet, top left first, into the current context; cells past the
// last frame show the background. `finite` counts the drawn positions that are finite, over
// every frame.
bool DrawSheet(const RenderModel& scene, int motion, const std::vector<float>& times,
               const RenderArgs& r, const Sheet& sheet, size_t& finite) {
    finite = 0;
    // One camera for every cell, so that the frames of a sheet compare.
    const gfx::Framing framing = scene.Frame(motion, times);
    for (int i = 0; i < sheet.columns * sheet.rows; ++i) {
        const int x = (i % sheet.columns) * r.width;
        const int y = (sheet.rows - 1 - i / sheet.columns) * r.height;
        if (static_cast<size_t>(i) >= times.size()) {
            ClearCell(x, y, r.width, r.height);
            continue;
        }
        PrepareCell(framing, x, y, r.width, r.height);
        const gfx::MeshState* mesh = nullptr;
        const auto state = scene.Pose(motion, times[i], mesh);
        if (!state || !mesh)
            return false;
        finite += FinitePositions(*mesh);
        gfx::Server::AttachMeshState(mesh);
        gfx::Server::Update();
        gfx::Server::RemoveMeshState(mesh);
    }
    glViewport(0, 0, sheet.columns * r.width, sheet.rows * r.height);
    return true;
}

void Report(const RenderArgs& r, const RenderModel& scene, int motion,
            const std::vector<float>& times, const std::string& out) {
    std::cout << "drew " << r.model << " (" << scene.kind << ", "
              << Count(scene.vertices, "vertex", "vertices") << ", ";
    if (scene.textured)
        std::cout << "texture " << scene.textureName;
    else
        std::cout << "no texture";
    std::cout << "), motion ";
    if (motion >= 0)
        std::cout << motion << " '" << scene.model->motions[motion]->name << "'";
    else
        std::cout << "none";
    std::cout << (times.size() == 1 ? ", time " : ", times ");
    for (size_t i = 0; i < times.size(); ++i) std::cout << (i ? ", " : "") << Number(times[i]);
    std::cout << " s, " << Count(times.size(), "frame") << " of " << r.width << "x" << r.height
              << " -> " << out << "\n";
}

// Runs in the model's own folder with the server initialised.
int RenderInFolder(const RenderArgs& r, const std::string& fileName, const std::string& out,
                   const std::string& skin) {
    RenderModel scene;
    std::string error;
    if (!scene.Load(fileName, error, skin))
        return Fail("render: " + error);
    if (r.list)
        return ListMotions(r.model, *scene.model);
    int motion = -1;
    if (!FindMotion(*scene.model, r.motion, motion))
        return Fail("render: " + r.model + " has no motion '" + r.motion + "' (see --list)");

    const Sheet sheet = Layout(r.frames);
    kx::platform::OffscreenContext context;
    if (!context.Create(sheet.columns * r.width, sheet.rows * r.height))
        return Fail("render: no offscreen OpenGL context: " + context.error());
    gfx::Server::ResetOptions();
    scene.GenerateTextures();

    const std::vector<float> times = FrameTimes(r, *scene.model, motion);
    size_t finite = 0;
    const bool drawn = DrawSheet(scene, motion, times, r, sheet, finite);
    gfx::Texture shot;
    shot.Screenshot("");
    const bool visible = shot.pixels && ShowsAnything(shot);
    // Textures go while their context is still current.
    scene.model->DeleteTexture();
    if (!drawn)
        return Fail("render: " + r.model + " has nothing to draw (no state or no mesh)");
    // The framebuffer's alpha says nothing about the picture; the file is opaque.
    shot.SetAlpha(255);
    kx::io::ClearLastError();
    if (!shot.SaveImage(out))
        return FailWithCause("render: cannot write " + out);
    Report(r, scene, motion, times, out);
    // The picture is saved and the run succeeds, but a blank picture is worth a word: a script
    // that checks only the exit code would not see it.
    if (!visible)
        std::cerr << "kxtool: render: drew nothing visible: "
                  << (finite == 0 ? "no drawn position is finite"
                                  : "the picture shows only the background")
                  << "\n";
    return kOk;
}

// Textures and manifest lines are named relative to the model's folder, and the engine
// resolves them against the current directory: the render runs inside that folder. A file of
// another format is imported first into a folder that goes before this returns.
int Render(const RenderArgs& r, const EndSignals* signals) {
    std::error_code ec;
    TemporaryFolder imported;
    fs::path model = fs::absolute(r.model, ec);
    if (signals) {
        model = ImportModel("render", model, imported, *signals);
        if (model.empty())
            return kFailed;
    }
    const fs::path out = r.out.empty() ? fs::path() : fs::absolute(r.out, ec);
    const fs::path skin = r.skin.empty() ? fs::path() : fs::absolute(r.skin, ec);
    const fs::path previous = fs::current_path(ec);
    fs::current_path(model.parent_path(), ec);
    if (ec)
        return Fail("render: cannot enter the folder of " + r.model + ": " + ec.message());
    if (!gfx::Server::Initialize())
        return Fail("render: cannot start the graphics server: out of memory");
    const int result = RenderInFolder(r, model.filename().string(), out.string(), skin.string());
    gfx::Server::Destroy();
    fs::current_path(previous, ec);
    return result;
}

int RunRender(const std::vector<std::string>& args) {
    RenderArgs r;
    if (const std::string problem = Parse(args, r); !problem.empty())
        return UsageError("render: " + problem);
    if (!NeedsImport(LowerExtension(r.model)))
        return Render(r, nullptr);
    EndSignals signals;
    const int result = Render(r, &signals);
    signals.RaiseEnd();
    return result;
}

const RegisterCommand kRender(
    {"render",
     "kxtool render MODEL --out FILE.png [--motion NAME|INDEX] [--time T] [--size WxH] "
     "[--frames N] [--skin IMAGE]\n  kxtool render --list MODEL",
     "draw a kv1, md2, km3 or imported model offscreen into a picture",
     "Draws a kv1, md2 (converted in memory), km3 or any file 'kxtool import' reads (imported\n"
     "into a temporary folder, removed after) through the server's render pass into an\n"
     "offscreen OpenGL context and saves the picture (png, bmp, tga or jpg by FILE's\n"
     "extension). The camera frames what the motion reaches over one pass, seen from the\n"
     "model's broader side; one light shines from over the viewer's shoulder.\n"
     "  --motion   the motion to play, by name or index (default: the first)\n"
     "  --time     seconds the motion has played (default 0)\n"
     "  --size     pixels of one frame (default 512x512)\n"
     "  --frames   N evenly spaced times of the motion in one picture (up to 4 in a row,\n"
     "             more in a square grid): over --time seconds when given, else over one\n"
     "             pass of the motion\n"
     "  --skin     an MD2's skin, for when the engine finds none beside it (without one the\n"
     "             MD2 is not drawn: the engine would not load it)\n"
     "  --list     lists the model's motions and draws nothing\n"
     "Textures and manifest lines are found relative to the model's own folder. A picture\n"
     "that shows only the background is still saved (exit 0), with a line on stderr that\n"
     "says it drew nothing visible.",
     RunRender});

}  // namespace
}  // namespace kxtool
