#include "render_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <utility>

#include "command.h"
#include "foundation/last_error.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "md2_skin.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "vertex/vertex_model_state.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;

// A track that is at full weight from its first update: a ramp this short starts already run.
constexpr float kInstantRamp = 1e-4f;
// Times of one pass of a motion that the framing samples besides the drawn ones.
constexpr int kFramingSamples = 24;

// The first image that reads, of the MD2's own name and the skins its header names.
bool FindMd2Skin(const std::string& md2Path, const kx::md2::Md2& md2, gfx::Texture& texture) {
    for (const std::filesystem::path& candidate : SkinCandidates(md2Path, md2, SkinNames::kBase)) {
        if (texture.LoadImage(candidate.string())) {
            texture.fileName = candidate.string();
            return true;
        }
    }
    return false;
}

// A vertex state without tracks keeps its mesh state as constructed; a model without motions
// is shown in its first frame instead.
void ShowFirstFrame(gfx::VertexModelState& state) {
    const gfx::VertexModel& model = *state.vertexModel;
    if (model.frames.empty())
        return;
    gfx::VertexMeshState& mesh = *state.meshState;
    const auto& vertices = model.frames.front().vertices;
    const size_t count = std::min(vertices.size(), mesh.positions.size());
    for (size_t i = 0; i < count; ++i) {
        mesh.positions[i] = vertices[i].position;
        mesh.normals[i] = vertices[i].normal;
    }
}

// The positions a mesh state drew; empty for a kind this tool does not draw.
std::span<const kx::math::V3> DrawnPositions(const gfx::MeshState& mesh) {
    if (const auto* vertex = dynamic_cast<const gfx::VertexMeshState*>(&mesh))
        return vertex->positions;
    if (const auto* skeletal = dynamic_cast<const gfx::SkeletalMeshState*>(&mesh))
        return skeletal->positions;
    return {};
}

}  // namespace

void Framing::Add(const kx::math::V3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return;
    if (empty) {
        lo = hi = p;
        empty = false;
        return;
    }
    lo = kx::math::V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = kx::math::V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

Framing RenderModel::Frame(int motionIndex, const std::vector<float>& times) const {
    std::vector<float> samples = times;
    const float length = motionIndex >= 0 ? model->motions[motionIndex]->GetLength() : 0.0f;
    for (int i = 0; length > 0.0f && i < kFramingSamples; ++i)
        samples.push_back(length * float(i) / float(kFramingSamples));
    // The box of the rest pose picks the side the camera looks at.
    Framing rest;
    if (const gfx::MeshState* mesh = nullptr; const auto state = Pose(-1, 0.0f, mesh)) {
        if (mesh) {
            for (const kx::math::V3& p : DrawnPositions(*mesh)) rest.Add(p);
        }
    }
    if (rest.empty) {
        const kx::math::V3 c = model->GetCenter(), half = model->GetSize() * 0.5f;
        rest.Add(c - half);
        rest.Add(c + half);
    }
    Framing framing;
    for (float t : samples) {
        const gfx::MeshState* mesh = nullptr;
        const auto state = Pose(motionIndex, t, mesh);
        if (!state || !mesh)
            continue;
        for (const kx::math::V3& p : DrawnPositions(*mesh)) framing.Add(p);
    }
    if (framing.empty)
        framing = rest;
    const kx::math::V3 restSize = rest.hi - rest.lo;
    framing.fromSide = restSize.z > restSize.x;
    return framing;
}

bool RenderModel::Load(const std::string& fileName, std::string& error) {
    kind = LowerExtension(fileName);
    kx::io::ClearLastError();
    if (kind == "md2") {
        std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(fileName));
        if (!md2) {
            error = WithCause("cannot read MD2 file " + fileName);
            return false;
        }
        converted.reset(kx::md2::Export::ToVertexModel(std::move(*md2)));
        if (!converted) {
            error = WithCause("cannot convert " + fileName);
            return false;
        }
        textured = FindMd2Skin(fileName, *md2, converted->texture);
        textureName = converted->texture.fileName;
        model = converted.get();
        vertices = static_cast<size_t>(converted->vertexCount);
        return true;
    }
    if (kind != "kv1" && kind != "km3") {
        error = "cannot render files of type '" + kind + "' (kv1, md2 or km3)";
        return false;
    }
    const uint32_t id = gfx::Server::Load(fileName);
    model = id ? gfx::Server::GetModel(id) : nullptr;
    if (!model) {
        error = WithCause("cannot load " + fileName);
        return false;
    }
    if (auto* vertexModel = dynamic_cast<gfx::VertexModel*>(model)) {
        vertices = static_cast<size_t>(vertexModel->vertexCount);
        textured = true;  // a vertex model only loads with its image
        textureName = vertexModel->texture.fileName;
    } else if (auto* skeletalModel = dynamic_cast<gfx::SkeletalModel*>(model)) {
        DescribeSkeletal(*skeletalModel);
    }
    return true;
}

// A skeletal model state poses and skins only the first mesh, so that is what is drawn.
void RenderModel::DescribeSkeletal(const gfx::SkeletalModel& skeletal) {
    if (skeletal.meshes.empty())
        return;
    const gfx::SkeletalMesh& mesh = *skeletal.meshes.front();
    vertices = mesh.positions.size();
    textured = !mesh.textures.empty();
    for (const gfx::MeshTexture& texture : mesh.textures) {
        textureName += (textureName.empty() ? "" : " ") + texture.fileName;
    }
}

void RenderModel::GenerateTextures() {
    model->GenerateTexture();
}

std::unique_ptr<gfx::ModelState> RenderModel::Pose(int motionIndex, float seconds,
                                                   const gfx::MeshState*& mesh) const {
    std::unique_ptr<gfx::ModelState> state;
    if (converted) {
        state =
            std::make_unique<gfx::VertexModelState>(converted.get(), gfx::Server::kVertexStateFps);
    } else {
        state.reset(gfx::Server::GetModelState(model->id));
    }
    if (!state)
        return nullptr;
    if (motionIndex >= 0) {
        // The idle track drives the cycle clock, the cycle track at full weight is what shows.
        const uint32_t motionID = state->GetMotionID(motionIndex);
        state->SetIdleTrack(gfx::TrackData(motionID, gfx::CYCLE));
        state->AddTrack(
            gfx::TrackData(motionID, gfx::CYCLE, 1.0f, 1.0f, kInstantRamp, 0.0f, -kInstantRamp));
    } else if (auto* vertexState = dynamic_cast<gfx::VertexModelState*>(state.get())) {
        ShowFirstFrame(*vertexState);
    }
    mesh = state->Update(seconds);
    return state;
}

void ClearCell(int x, int y, int w, int h) {
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.18f, 0.2f, 0.24f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void PrepareCell(const Framing& framing, int x, int y, int w, int h) {
    ClearCell(x, y, w, h);

    const kx::math::V3 size = framing.hi - framing.lo;
    const kx::math::V3 c = (framing.lo + framing.hi) * 0.5f;
    const double extent =
        std::sqrt(double(size.x) * size.x + double(size.y) * size.y + double(size.z) * size.z);
    const double radius = extent > 1e-6 ? extent * 0.5 : 1.0;
    const double aspect = double(w) / h;
    const double fovY = 30.0;
    const double halfY = fovY * 0.5 * M_PI / 180.0;
    const double halfX = std::atan(std::tan(halfY) * aspect);
    // Engine coordinates are y-up; the camera looks at the model's broader upright side: the
    // front (along -z), or its side (along -x) for a model longer in z than in x at rest.
    const bool fromSide = framing.fromSide;
    const double across = fromSide ? size.z : size.x;
    const double depth = fromSide ? size.x : size.z;
    // The box seen a little from above, with a margin, fills the frame. A flat or empty box
    // falls back to its enclosing sphere.
    const double margin = 1.15;
    const double halfHeight = std::max(double(size.y) * 0.5, radius * 0.2) * margin;
    const double halfWidth = std::max(across * 0.5, radius * 0.2) * margin;
    const double distance =
        std::max(halfHeight / std::tan(halfY), halfWidth / std::tan(halfX)) + depth * 0.5;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovY, aspect, std::max(distance - radius * 1.5, distance * 0.01),
                   distance + radius * 1.5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The light is placed in eye space, up and to the left of the viewer.
    const GLfloat lightPosition[4] = {-0.4f, 0.6f, 1.0f, 0.0f};
    const GLfloat lightDiffuse[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    const GLfloat ambient[4] = {0.45f, 0.45f, 0.45f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    // Blended normals are not unit length.
    glEnable(GL_NORMALIZE);
    const double dx = fromSide ? 1.0 : 0.0, dy = 0.25, dz = fromSide ? 0.0 : 1.0;
    const double norm = std::sqrt(dx * dx + dy * dy + dz * dz);
    gluLookAt(c.x + distance * dx / norm, c.y + distance * dy / norm, c.z + distance * dz / norm,
              c.x, c.y, c.z, 0.0, 1.0, 0.0);
    // The pass sets no colour for vertex models: white shows their texture as it is.
    glColor3f(1.0f, 1.0f, 1.0f);
    // Untextured groups of skeletal meshes leave the bound texture as it is, so a texture that
    // uploading left bound would tint every untextured group drawn before a textured one.
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace kxtool
