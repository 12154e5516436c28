// The viewer's scene and panels: one model from kxtool's loading, the state that plays its
// motions, an orbit camera, and the ImGui windows that drive them. Needs the window's OpenGL
// context and a started ImGui frame for Panels; the rest only needs the context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/model_state.h"
#include "render_scene.h"

namespace kxtool {

// Turns and zooms around a target point; y is up, as in the engine.
struct OrbitCamera {
    kx::math::V3 target;
    float yaw = 0.0f;     // radians about y; 0 looks at the model's front (down -z)
    float pitch = 0.25f;  // radians above the horizon
    float distance = 1.0f;
    float nearest = 0.01f;  // zoom limits, set by Frame
    float farthest = 100.0f;

    // Looks at the model's bounds from the front so that they fill the view.
    void Frame(const kx::graphics::Model& model);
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

struct FrameTimes {
    double frameMs = 0;
    double updateMs = 0;
    double drawMs = 0;
};

class Viewer {
  public:
    RenderModel& scene;
    std::unique_ptr<kx::graphics::ModelState> state;
    const kx::graphics::MeshState* mesh = nullptr;  // attached to the server's render list
    OrbitCamera camera;
    ViewOptions options;
    FrameTimes times;
    int idleMotion = -1;      // the motion the idle track plays; -1 for none
    int selectedMotion = -1;  // the motion the track buttons act on
    float timeFactor = 1.0f;  // scales real seconds before they reach the state
    bool paused = false;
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
    // Plays motion `index` as the idle track (with a cycle at full weight, so that both kinds
    // of model show it) and says so on stdout.
    void PlayIdle(int index);
    void AddCycle(int index);
    void AddOverlay(int index);
    void DecayMotion(int index);
    void RemoveMotion(int index);
    // Advances the state by `seconds` of real time, scaled by the time factor.
    void Advance(float seconds);
    // Moves the idle motion (and the cycles in step with it) to `fraction` of its length.
    void Scrub(float fraction);
    // The keys and mouse that ImGui does not take.
    void HandleInput(int viewHeight);
    // The model, floor and bones for a view of w x h pixels.
    void Draw(int w, int h);
    void Panels(int w, int h);
    std::string StatusLine() const;

  private:
    float floorY = 0.0f;
    uint32_t baseTrack = 0;  // the cycle that shows the idle motion; 0 for none

    uint32_t MotionID(int index) const;
    void ApplyOptions() const;
    void DrawFloor() const;
    void DrawBones() const;
    void MotionsPanel();
    void TracksPanel();
    void PlaybackPanel();
    void OptionsPanel();
    void HandleKey(int key);
};

}  // namespace kxtool
