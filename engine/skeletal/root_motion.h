// Root motion: the root bone's travel taken out of a skeletal state's pose and reported instead,
// for a game that moves the character itself. Each update then leaves the root over the spot it
// has in the bind pose (its height still moves), and, when asked, facing the bind pose's way,
// and gives the displacement that this update's tracks made: each track's own root travel since
// the previous update (across the loop of a cycle, the travel to the end and on from the start),
// blended with the weights the pose blends the root with.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math.h"
#include "skeletal/skeletal_curves.h"

namespace kx::graphics {

class SkeletalModelState;
class SkeletalMeshState;
struct BoneTrackState;

// What one update moved the character by, in the model's own axes (y up): a translation in the
// ground plane (y is 0) and a turn about +y in radians (counter-clockwise seen from above; 0
// unless the turn is taken out too). A caller facing the model by its own heading moves it by
// the translation turned by that heading, then adds the turn to the heading.
struct RootDisplacement {
    math::V3 translation;
    float turn = 0.0f;
};

class RootMotion {
  public:
    bool enabled = false;
    bool takesTurn = false;  // also the turn about the up axis
    RootDisplacement last;   // of the latest update; zero while not enabled

    // Before the tracks advance: the motion time at which every playing track shows the root.
    void Remember(const SkeletalModelState& state);
    // After the bones are posed, before the skin: the displacement since Remember into `last`,
    // and the root bone's matrix moved back over its place (and turned back).
    void Take(const SkeletalModelState& state, SkeletalMeshState& meshState);
    // Forgets the tracks' times, so that the next update starts without a displacement to give.
    void Reset();

  private:
    // Where a track's motion puts the root at one time, against the bind pose.
    struct Place {
        math::V3 ground;  // the root's origin moved by, y dropped
        float yaw = 0.0f;
    };
    struct Shown {
        uint32_t trackID;
        float time;
    };
    // A track's root as the latest update saw it, with the cursors that follow it.
    struct Seen {
        uint32_t trackID;
        const BoneTrack* track;
        float time;
        Place place;
        TrackCursors cursors;
    };

    Place PlaceAt(const SkeletalModelState& state, const BoneTrackState& track,
                  TrackCursors& cursors, float time) const;

    std::vector<Shown> shown;  // from Remember
    std::vector<Seen> seen, next;
};

}  // namespace kx::graphics
