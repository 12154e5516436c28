// A camera and a light for a picture of one model: the viewport, a perspective projection, a
// camera that frames a box (the model's, or what a motion reaches) from the front or an orbit
// angle, and one directional light plus ambient, all in the current context's fixed-function
// state. The render pass sets none of these; an application without a camera of its own calls
// SetView before Server::Update.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/math.h"
#include "graphics/mesh_state.h"
#include "graphics/model.h"
#include "graphics/model_state.h"

namespace kx::graphics {

// What a camera frames: the box that holds the drawn vertices, and the side it is best seen from.
struct Framing {
    math::V3 lo, hi;
    bool empty = true;
    // Degrees around the up axis: 0 from the front (the camera on +z), 90 from the side (on +x)
    // for a model longer in z than in x as it is drawn. Each side counts at its narrowest over
    // the poses framed, so that a stride does not turn a figure sideways.
    float azimuth = 0.0f;

    // Grows the box to hold p; a non-finite point is left out.
    void Add(const math::V3& p);
};

// How the camera's distance follows from the box.
enum class ViewFit : int32_t {
    BOX = 0,     // the box's upright side, seen from the camera, fills the frame (tight)
    SPHERE = 1,  // the box's enclosing sphere fits the frame, whatever the angle
};

struct View {
    // The viewport, in pixels of the current surface.
    int32_t x = 0, y = 0, width = 1, height = 1;
    // The box to frame (model space, y up).
    math::V3 lo = math::V3(-1.0f, -1.0f, -1.0f), hi = math::V3(1.0f, 1.0f, 1.0f);
    // Degrees around the up axis (0 front, 90 from +x) and above the box's centre.
    float azimuth = 0.0f;
    float elevation = 14.036243f;  // a quarter as high as far
    float fovY = 30.0f;            // vertical field of view, degrees
    float margin = 1.15f;          // room around the fitted box or sphere
    ViewFit fit = ViewFit::BOX;
    // The camera aims this many radii of the box above its centre.
    float aimLift = 0.0f;
    // The light's direction in eye space (towards the light), its colour and the ambient light.
    float lightDirection[3] = {-0.4f, 0.6f, 1.0f};
    float lightDiffuse[3] = {0.9f, 0.9f, 0.9f};
    float ambient[3] = {0.45f, 0.45f, 0.45f};
    // The viewport is cleared to this colour (and depth) first, unless clear is false.
    float background[4] = {0.18f, 0.2f, 0.24f, 1.0f};
    bool clear = true;

    // A view of the framing's box from its side in a width x height viewport at (0, 0).
    static View Of(const Framing& framing, int32_t width, int32_t height);
};

// Sets the view in the current context through the engine's OpenGL layer. Leaves the model-view
// matrix current, lighting's light 0 and normalisation on (blended normals are not unit length),
// the colour white (vertex models take no colour from the render pass) and no texture bound.
// False, changing nothing, when the viewport is empty or a field is not finite.
bool SetView(const View& view);

// A new state of `model` playing motion `motionIndex` (-1: none, a vertex model shows its first
// frame) as a cycle at full weight for `seconds`, with the mesh state it produced in `mesh`.
// A registered model's state comes from the server; an unregistered vertex model gets one of
// its own. Null when no state can be made.
std::unique_ptr<ModelState> PoseModel(Model& model, int motionIndex, float seconds,
                                      const MeshState*& mesh);

// The box the drawn mesh fills over `times` and over one pass of the motion sampled evenly, so
// that a motion reaching beyond the rest pose or carrying the model away stays in frame; the
// rest pose's box without a motion, the model's own bounds when nothing could be posed.
Framing FrameModel(Model& model, int motionIndex, std::span<const float> times = {});

}  // namespace kx::graphics
