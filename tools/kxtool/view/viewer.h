// The viewer of one model from kxtool's loading: its playback, an orbit camera and the drawing
// options, driven by the window's keys and mouse and by the panels. Needs the window's OpenGL
// context, and a started ImGui frame for HandleInput and Panels.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "drawing.h"
#include "playback.h"
#include "render_scene.h"
#include "rig.h"

namespace kxtool {

struct FrameTimes {
    double frameMs = 0;
    double drawMs = 0;
};

class Viewer {
  public:
    RenderModel& scene;
    std::optional<Playback> playback;  // made by Start; its mesh is on the server's render list
    std::optional<Rig> rig;            // made by Start for a skeletal model with an arm to reach
    kx::graphics::Framing framing;     // over all motions: the camera's first view, the floor
    OrbitCamera camera;
    ViewOptions options;
    FrameTimes times;
    bool quit = false;
    // Keys pressed since the last frame, from the window's key callback: a tap shorter than a
    // frame is seen too, which ImGui's key state (down at the start of a frame) would miss.
    std::vector<int> pressedKeys;
    size_t triangles = 0;

    explicit Viewer(RenderModel& scene_);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // False when the model gives no state to play.
    bool Start();
    // The keys and mouse that ImGui does not take.
    void HandleInput(int viewHeight);
    // The model, floor and bones for a view of w x h pixels.
    void Draw(int w, int h);
    void Panels(int w, int h);
    std::string StatusLine() const;

  private:
    void HandleKey(int key);
    // Writes the rig into the state's jobs after a change.
    void ShowRigChange();

    kx::math::V3 followed;  // where the camera last saw the character placed
};

}  // namespace kxtool
