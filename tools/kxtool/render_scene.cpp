#include "render_scene.h"

#include <GL/gl.h>

#include <utility>

#include "command.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "md2_skin_choice.h"
#include "server/server.h"
#include "server/view.h"
#include "skeletal/skeletal_model.h"

namespace kxtool {

namespace gfx = kx::graphics;

gfx::Framing RenderModel::Frame(int motionIndex, const std::vector<float>& times) const {
    return gfx::FrameModel(*model, motionIndex, times);
}

bool RenderModel::Load(const std::string& fileName, std::string& error, const std::string& skin) {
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
        // Drawn as the engine would load it: without a skin it would not load at all.
        if (!ChooseSkin(fileName, *md2, skin, converted->texture, error))
            return false;
        textured = true;
        textureName = converted->texture.fileName;
        // The conversion names no model; the file's base name shows in the viewer's panels.
        converted->name = kx::io::functions::BaseName(fileName);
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
    // Without a mesh the counts stay untouched, and front() on the empty list would be undefined.
    if (skeletal.meshes.empty())
        return;
    const gfx::SkeletalMesh& mesh = *skeletal.meshes.front();
    vertices = mesh.positions.size();
    textured = !mesh.textures.empty();
    for (const gfx::MeshTexture& texture : mesh.textures) {
        // Appends with a space between names, so two textures give "a.bmp b.bmp".
        textureName += (textureName.empty() ? "" : " ") + texture.fileName;
    }
}

void RenderModel::GenerateTextures() {
    model->GenerateTexture();
}

std::unique_ptr<gfx::ModelState> RenderModel::Pose(int motionIndex, float seconds,
                                                   const gfx::MeshState*& mesh) const {
    return gfx::PoseModel(*model, motionIndex, seconds, mesh);
}

void ClearCell(int x, int y, int w, int h) {
    glViewport(x, y, w, h);
    // glClear ignores the viewport and is limited only by the scissor box; without it, clearing
    // one cell would wipe the whole window.
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    // The background the engine's views clear to, so that empty cells match drawn ones.
    const gfx::View defaults;
    glClearColor(defaults.background[0], defaults.background[1], defaults.background[2],
                 defaults.background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void PrepareCell(const gfx::Framing& framing, int x, int y, int w, int h) {
    gfx::View view = gfx::View::Of(framing, w, h);
    // View::Of is given only the size, so the cell's place must be filled in before SetView
    // receives the view.
    view.x = x;
    view.y = y;
    gfx::SetView(view);
}

}  // namespace kxtool
