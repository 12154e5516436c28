// What `kxtool render` draws: one model loaded the way an application would load it, the
// states that play its motions, and the frame (camera, light, clear) the render pass draws into.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/model.h"
#include "graphics/model_state.h"
#include "server/view.h"
#include "skeletal/skeletal_model.h"
#include "vertex/vertex_model.h"

namespace kxtool {

struct RenderModel {
    std::string kind;  // "kv1", "md2" or "km3"
    // kv1 and km3 models belong to the graphics server; an MD2 is converted in memory and
    // stays here.
    std::unique_ptr<kx::graphics::VertexModel> converted;
    kx::graphics::Model* model = nullptr;
    size_t vertices = 0;      // drawn per frame
    bool textured = false;    // an image was found and uploaded
    std::string textureName;  // the image file, when textured

    // Loads `fileName` from the current directory; an MD2 with the image `skin` when one is
    // given (a path from the current directory), else with the skin the engine finds. False
    // with the cause in `error`.
    bool Load(const std::string& fileName, std::string& error, const std::string& skin = "");
    // Makes the OpenGL textures; needs the current context.
    void GenerateTextures();
    // A new state playing motion `motionIndex` (-1: none) for `seconds`, with the mesh state
    // it produced in `mesh`; null when the state cannot be made.
    std::unique_ptr<kx::graphics::ModelState> Pose(int motionIndex, float seconds,
                                                   const kx::graphics::MeshState*& mesh) const;

    // The box the drawn mesh fills over `times` and over one pass of the motion sampled
    // evenly, so that a motion that reaches beyond the rest pose or carries the model away
    // stays in frame; the model's own bounds when nothing could be posed.
    kx::graphics::Framing Frame(int motionIndex, const std::vector<float>& times) const;

  private:
    void DescribeSkeletal(const kx::graphics::SkeletalModel& skeletal);
};

// Fills the cell of the window at (x, y) with size w x h with the background.
void ClearCell(int x, int y, int w, int h);
// Clears the cell and sets a camera that frames the box from the model's broader side (the
// front, or the side for a model longer in z than in x at rest), a little from above, with one
// light from over the viewer's shoulder.
void PrepareCell(const kx::graphics::Framing& framing, int x, int y, int w, int h);

}  // namespace kxtool
