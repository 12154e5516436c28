// What the viewer plays on one model: the motion chosen as the idle track, the cycles and
// overlays added beside it, the time factor, pause, single steps and the timeline's scrub. It
// drives the model's state and nothing else (no window, no OpenGL): the viewer's keys and panels
// call it, and a test can call it the same way.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "foundation/math.h"
#include "graphics/model.h"
#include "graphics/model_state.h"

namespace kxtool {

class Playback {
  public:
    const kx::graphics::Model& model;
    std::unique_ptr<kx::graphics::ModelState> state;
    const kx::graphics::MeshState* mesh;  // what the last update of the state produced
    int idleMotion = -1;                  // the motion the idle track plays; -1 for none
    int selectedMotion = -1;              // the motion the track buttons act on
    float timeFactor = 1.0f;              // scales real seconds before they reach the state
    bool paused = false;
    double updateMs = 0;  // how long the last advance took
    // Overlays on the upper body only: a mask of the subtree of maskBone on every overlay
    // (skeletal models only; a vertex model has no bones to mask).
    bool upperBody = false;
    int maskBone = -1;  // an index into the posed mesh's bones; -1 for none
    // Root motion (skeletal models only): the state keeps the root in place and the character
    // is moved by what it reports instead, to `place`, turned by `heading` (radians about y).
    bool rootMotion = false;
    kx::math::V3 place;
    float heading = 0.0f;

    // Plays `state`, a state of `model` that produced `mesh`. Each change of the idle motion is
    // written to `log`.
    Playback(const kx::graphics::Model& model, std::unique_ptr<kx::graphics::ModelState> state,
             const kx::graphics::MeshState* mesh, std::ostream& log);

    // Plays motion `index` as the idle track (with a cycle at full weight, so that both kinds
    // of model show it) and says so in the log. An index out of range, or the idle motion's
    // own, changes nothing.
    void PlayIdle(int index);
    // The next and the previous motion as the idle track, wrapping around at either end.
    void PlayNext();
    void PlayPrevious();
    void AddCycle(int index);
    void AddOverlay(int index);
    void DecayMotion(int index);
    void RemoveMotion(int index);
    // One frame of `seconds` of real time, scaled by the time factor; none while paused.
    void Frame(float seconds);
    // A thirtieth of a second of the motions' own time, paused or not.
    void Step();
    // Advances the state by `seconds` of real time, scaled by the time factor.
    void Advance(float seconds);
    // Pauses and moves the idle motion (and the cycles in step with it) to `fraction` of its
    // length, kept just short of the end so that the cycle does not wrap to its start.
    void Scrub(float fraction);
    // Skeletal models only: turns the upper-body mask of the overlays on or off, and chooses the
    // bone whose subtree it keeps (an index out of range changes nothing). The mask goes on
    // every overlay playing and every one added while it is on; cycles are never masked.
    void SetUpperBody(bool on);
    void SetMaskBone(int bone);
    // Skeletal models only: turns root motion on (the character starts from where it stands)
    // or off (it goes back to the origin). Only the travel is taken out: a walk's hips keep
    // their sway about the up axis.
    void SetRootMotion(bool on);
    // The bones a mask can start from, in bone order: those of the mesh the state poses.
    int BoneCount() const;
    const char* BoneName(int bone) const;
    // The track whose time the timeline shows: the cycle that plays the idle motion, or else
    // the idle track; null when neither plays.
    const kx::graphics::Track* BaseTrack() const;

  private:
    std::ostream& log;
    uint32_t baseTrack = 0;  // the cycle that shows the idle motion; 0 for none

    int MotionCount() const;
    uint32_t MotionID(int index) const;
    // Puts the mask on the overlays (when on) and takes it off every other track.
    void ApplyMask();
};

}  // namespace kxtool
