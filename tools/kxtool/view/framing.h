// What the viewer frames: the box a model fills over all its motions, which for an imported
// character can lie far from its rest pose. Needs no OpenGL context.
#pragma once

#include "graphics/model.h"
#include "server/view.h"

namespace kxtool {

// The box the model fills over all its motions (up to a few dozen), seen from the side most of
// them show it broader on: what the camera frames and the floor lies under. The rest pose's box
// for a model without motions.
kx::graphics::Framing FrameMotions(kx::graphics::Model& model);

}  // namespace kxtool
