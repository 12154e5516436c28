// The viewer's ImGui windows: the model's motions with the buttons that add them as tracks, the
// playback controls and the drawing options on the left, the playing tracks with their phase
// and weight on the right, and a status line along the bottom. Needs a started ImGui frame.
#pragma once

#include <functional>
#include <string>

#include "drawing.h"
#include "playback.h"

namespace kxtool {

// One frame of the windows for a window of w x h points, each within its share of the window
// (the options fold away in a small one). The buttons act on `playback`, `options` and `camera`
// (framing `framing` again) as they are pressed; `status` gives the bottom line after they have.
void ShowPanels(Playback& playback, ViewOptions& options, OrbitCamera& camera,
                const kx::graphics::Framing& framing, const std::function<std::string()>& status,
                int w, int h);

}  // namespace kxtool
