// Draw data of a vertex model: its strips and fans as one batch of triangles with the model's
// texture, and the per-frame fill from a vertex mesh state.
#pragma once

#include <span>

#include "graphics/draw_data.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kx::graphics {

// Strips and fans become triangles in the winding OpenGL gives them (a strip's odd triangles
// swap their first two corners); a corner whose index leaves the model's vertices is dropped
// before that, as the render pass skips it. The one batch binds the model's texture and is
// white: the pass sets no colour for vertex models.
DrawData BuildDrawData(const VertexModel& model);

// The state's blended vertices, 8 floats each, into out. False, writing nothing, when the data
// was built from another model, the state has not been updated yet or out is too small.
[[nodiscard]] bool FillDrawVertices(const DrawData& data, const VertexMeshState& meshState,
                                    std::span<float> out);

}  // namespace kx::graphics
