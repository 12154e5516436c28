// The record that tells a model state how to play one motion.
#pragma once

#include <cstdint>

#include "foundation/math.h"
#include "graphics/motion_enum.h"

namespace kx::graphics {

struct TrackData {
    float attack;        // seconds of fade-in; 0: the motion's attack length
    float decay;         // seconds of fade-out; 0: the motion's decay length
    float delayStart;    // track time before the start; negative starts that far in
    float decayStart;    // track time at which the decay begins by itself; Infinity: never
    float weightfactor;  // carried along; no blend reads it
    float timefactor;    // track time per real second
    uint32_t id;         // motion to play, and the track's identifier; 0 is never a track
    MotionEnum motionType;
    uint32_t appendedID;  // AppendTrack: the playing track after which this one starts
    bool hasAppended;     // set on a playing cycle track once a track waits for its decay

    // The argument order differs from the storage order; every new record has hasAppended false.
    explicit TrackData(uint32_t id_ = 0, MotionEnum motionType_ = DEFAULT,
                       float weightfactor_ = 1.0f, float timefactor_ = 1.0f, float attack_ = 0.0f,
                       float decay_ = 0.0f, float delayStart_ = 0.0f,
                       float decayStart_ = math::Infinity, uint32_t appendedID_ = 0)
        : attack(attack_),
          decay(decay_),
          delayStart(delayStart_),
          decayStart(decayStart_),
          weightfactor(weightfactor_),
          timefactor(timefactor_),
          id(id_),
          motionType(motionType_),
          appendedID(appendedID_),
          hasAppended(false) {}
};

}  // namespace kx::graphics
