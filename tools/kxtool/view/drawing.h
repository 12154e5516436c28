// What the viewer draws: an orbit camera around the model, the options of the render pass, and
// the frame itself (the model through the server's render pass, a floor grid under it and its
// bones). Needs the window's OpenGL context.
#pragma once

#include <functional>

#include "framing.h"
#include "graphics/mesh_state.h"
#include "graphics/model.h"

namespace kxtool {

// Turns and zooms around a target point; y is up, as in the engine.
struct OrbitCamera {
    kx::math::V3 target;
    float yaw = 0.0f;     // radians about y; 0 looks at the model's front (down -z)
    float pitch = 0.25f;  // radians above the horizon
    float distance = 1.0f;
    float nearest = 0.01f;  // zoom limits, set by Frame
    float farthest = 100.0f;

    // Looks at the box from its side so that it fills the view.
    void Frame(const kx::graphics::Framing& framing);
    void Turn(float dx, float dy);
    void Zoom(float steps);
    // Moves the target in the view plane by a drag of (dx, dy) pixels of a view `height` high.
    void Pan(float dx, float dy, int height);
    // Sets the projection and the modelview for a view of w x h pixels.
    void Apply(int w, int h) const;
};

struct ViewOptions {
    bool lighting = true;
    bool texturing = true;
    bool depthWrite = true;
    bool cullBackFace = true;
    bool wireframe = false;
    bool bones = false;
    bool floor = true;
};

// Draws the model whose state produced `mesh` (attached to the server's render list), with the
// floor under `framing` and the bones the options ask for, into a view of w x h pixels; the model
// moved to `place` on the floor and turned by `heading` radians about y, the floor's lines
// staying where they are.
void DrawScene(const kx::graphics::Framing& framing, const kx::graphics::MeshState* mesh,
               const OrbitCamera& camera, const ViewOptions& options, int w, int h,
               const kx::math::V3& place = {}, float heading = 0.0f);

// Runs `draw` (OpenGL drawing in the model's space) with the model moved to `place` and turned by
// `heading` radians about y, as DrawScene places it.
void AtPlace(const kx::math::V3& place, float heading, const std::function<void()>& draw);

}  // namespace kxtool
