#include "server/view.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graphics/gl_api.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh_state.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kx::graphics {
namespace {

// A track that is at full weight from its first update: a ramp this short starts already run.
constexpr float kInstantRamp = 1e-4f;
// Times of one pass of a motion that the framing samples besides the given ones.
constexpr int kFramingSamples = 24;

constexpr double kRadians = std::numbers::pi / 180.0;

// A vertex state without tracks keeps its mesh state as constructed; a model without motions
// is shown in its first frame instead.
void ShowFirstFrame(VertexModelState& state) {
    const VertexModel& model = *state.vertexModel;
    if (model.frames.empty())
        return;
    VertexMeshState& mesh = *state.meshState;
    const auto& vertices = model.frames.front().vertices;
    const size_t count = std::min(vertices.size(), mesh.positions.size());
    for (size_t i = 0; i < count; ++i) {
        mesh.positions[i] = vertices[i].position;
        mesh.normals[i] = vertices[i].normal;
    }
}

// The positions a mesh state drew; empty for a kind the server does not draw.
std::span<const math::V3> DrawnPositions(const MeshState& mesh) {
    if (const auto* vertex = dynamic_cast<const VertexMeshState*>(&mesh))
        return vertex->positions;
    if (const auto* skeletal = dynamic_cast<const SkeletalMeshState*>(&mesh))
        return skeletal->positions;
    return {};
}

void AddPose(Model& model, int motionIndex, float seconds, Framing& framing) {
    const MeshState* mesh = nullptr;
    const auto state = PoseModel(model, motionIndex, seconds, mesh);
    if (state && mesh) {
        for (const math::V3& p : DrawnPositions(*mesh)) framing.Add(p);
    }
}

bool Finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Clears the viewport only, so that the cells of a sheet keep each other.
void ClearViewport(const View& view) {
    GlApi& gl = Gl();
    gl.Scissor(view.x, view.y, view.width, view.height);
    gl.Enable(GL_SCISSOR_TEST);
    gl.ClearColor(view.background[0], view.background[1], view.background[2], view.background[3]);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
}

struct Camera {
    double distance, zNear, zFar;
};

// The distance at which the box fills the frame, with the clip planes around it.
Camera Place(const View& view, const math::V3& size, double radius) {
    const double aspect = double(view.width) / view.height;
    const double halfY = view.fovY * 0.5 * kRadians;
    const double halfX = std::atan(std::tan(halfY) * aspect);
    if (view.fit == ViewFit::SPHERE) {
        const double distance = radius * view.margin / std::sin(std::min(halfX, halfY));
        return {distance, distance * 0.1, distance * 4.0};
    }
    // The box's upright side as the camera sees it from its azimuth. A flat or empty box falls
    // back to its enclosing sphere.
    const double a = view.azimuth * kRadians;
    const double across = std::abs(size.x * std::cos(a)) + std::abs(size.z * std::sin(a));
    const double depth = std::abs(size.x * std::sin(a)) + std::abs(size.z * std::cos(a));
    const double halfHeight = std::max(double(size.y) * 0.5, radius * 0.2) * view.margin;
    const double halfWidth = std::max(across * 0.5, radius * 0.2) * view.margin;
    const double distance =
        std::max(halfHeight / std::tan(halfY), halfWidth / std::tan(halfX)) + depth * 0.5;
    return {distance, std::max(distance - radius * 1.5, distance * 0.01), distance + radius * 1.5};
}

}  // namespace

void Framing::Add(const math::V3& p) {
    if (!Finite({p.x, p.y, p.z}))
        return;
    if (empty) {
        lo = hi = p;
        empty = false;
        return;
    }
    lo = math::V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = math::V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

View View::Of(const Framing& framing, int32_t width, int32_t height) {
    View view;
    view.width = width;
    view.height = height;
    if (!framing.empty) {
        view.lo = framing.lo;
        view.hi = framing.hi;
    }
    view.azimuth = framing.azimuth;
    return view;
}

bool SetView(const View& view) {
    const bool finite =
        Finite({view.lo.x, view.lo.y, view.lo.z, view.hi.x, view.hi.y, view.hi.z, view.azimuth,
                view.elevation, view.fovY, view.margin, view.aimLift, view.lightDirection[0],
                view.lightDirection[1], view.lightDirection[2]});
    if (view.width < 1 || view.height < 1 || !finite || !(view.fovY > 0.0f && view.fovY < 180.0f))
        return false;
    GlApi& gl = Gl();
    gl.Viewport(view.x, view.y, view.width, view.height);
    if (view.clear)
        ClearViewport(view);

    const math::V3 size = view.hi - view.lo;
    const math::V3 c = (view.lo + view.hi) * 0.5f;
    const double extent =
        std::sqrt(double(size.x) * size.x + double(size.y) * size.y + double(size.z) * size.z);
    const double radius = extent > 1e-6 ? extent * 0.5 : 1.0;
    const Camera camera = Place(view, size, radius);

    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Perspective(view.fovY, double(view.width) / view.height, camera.zNear, camera.zFar);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // Set under the identity, the light stays where it is in eye space as the camera moves.
    const GLfloat position[4] = {view.lightDirection[0], view.lightDirection[1],
                                 view.lightDirection[2], 0.0f};
    const GLfloat diffuse[4] = {view.lightDiffuse[0], view.lightDiffuse[1], view.lightDiffuse[2],
                                1.0f};
    const GLfloat ambient[4] = {view.ambient[0], view.ambient[1], view.ambient[2], 1.0f};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, position);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_NORMALIZE);
    const double a = view.azimuth * kRadians, e = view.elevation * kRadians;
    const double dx = std::sin(a) * std::cos(e), dy = std::sin(e), dz = std::cos(a) * std::cos(e);
    const double cy = c.y + radius * view.aimLift;
    gl.LookAt(c.x + camera.distance * dx, cy + camera.distance * dy, c.z + camera.distance * dz,
              c.x, cy, c.z, 0.0, 1.0, 0.0);
    gl.Color3f(1.0f, 1.0f, 1.0f);
    // Untextured groups of skeletal meshes leave the bound texture as it is, so a texture that
    // uploading left bound would tint every untextured group drawn before a textured one.
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

std::unique_ptr<ModelState> PoseModel(Model& model, int motionIndex, float seconds,
                                      const MeshState*& mesh) {
    mesh = nullptr;
    std::unique_ptr<ModelState> state;
    auto* vertexModel = dynamic_cast<VertexModel*>(&model);
    if (model.id != 0 && Server::GetModel(model.id) == &model)
        state.reset(Server::GetModelState(model.id));
    else if (vertexModel)
        state = std::make_unique<VertexModelState>(vertexModel, Server::kVertexStateFps);
    if (!state)
        return nullptr;
    if (motionIndex >= 0 && motionIndex < state->GetNumMotions()) {
        // The idle track drives the cycle clock, the cycle track at full weight is what shows.
        const uint32_t motionID = state->GetMotionID(motionIndex);
        state->SetIdleTrack(TrackData(motionID, CYCLE));
        state->AddTrack(TrackData(motionID, CYCLE, 1.0f, 1.0f, kInstantRamp, 0.0f, -kInstantRamp));
    } else if (auto* vertexState = dynamic_cast<VertexModelState*>(state.get())) {
        ShowFirstFrame(*vertexState);
    }
    mesh = state->Update(seconds);
    return state;
}

Framing FrameModel(Model& model, int motionIndex, std::span<const float> times) {
    const bool playing = motionIndex >= 0 && size_t(motionIndex) < model.motions.size();
    std::vector<float> samples(times.begin(), times.end());
    const float length = playing ? model.motions[motionIndex]->GetLength() : 0.0f;
    for (int i = 0; length > 0.0f && i < kFramingSamples; ++i)
        samples.push_back(length * float(i) / float(kFramingSamples));
    Framing rest;
    AddPose(model, -1, 0.0f, rest);
    if (rest.empty) {
        const math::V3 c = model.GetCenter(), half = model.GetSize() * 0.5f;
        rest.Add(c - half);
        rest.Add(c + half);
    }
    // The side is the one the posed model is broader on, which need not be the rest pose's (an
    // imported figure can rest lying down and stand up as it plays). Each side is taken at its
    // narrowest over the samples, so that a stride, wide in depth for part of a step only, does
    // not turn a walker sideways.
    Framing framing;
    float narrowestX = 0.0f, narrowestZ = 0.0f;
    bool posed = false;
    for (float t : samples) {
        Framing pose;
        AddPose(model, playing ? motionIndex : -1, t, pose);
        if (pose.empty)
            continue;
        const math::V3 size = pose.hi - pose.lo;
        narrowestX = posed ? std::min(narrowestX, size.x) : size.x;
        narrowestZ = posed ? std::min(narrowestZ, size.z) : size.z;
        posed = true;
        framing.Add(pose.lo);
        framing.Add(pose.hi);
    }
    if (!posed) {
        framing = rest;
        narrowestX = rest.hi.x - rest.lo.x;
        narrowestZ = rest.hi.z - rest.lo.z;
    }
    framing.azimuth = narrowestZ > narrowestX ? 90.0f : 0.0f;
    return framing;
}

}  // namespace kx::graphics
