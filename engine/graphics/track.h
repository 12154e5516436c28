// One playing motion of a model state: a copy of its TrackData plus the phase machine that
// yields the track's blend weight and the point of the motion it shows.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/motion_instance.h"
#include "graphics/track_data.h"

namespace kx::graphics {

enum TrackPhase : int32_t {
    DELAY = 0,
    ATTACK = 1,
    SUSTAIN = 2,
    DECAY = 3,
    FINISHED = 4,
};

// A track time or length computed from finite ones, kept finite: a sum, difference, product or
// quotient that overflows (a huge step backwards, a division by a denormal speed) stays at the
// largest float of its sign instead of becoming an infinity that no later step can undo. Results
// that fit are returned as they are.
inline float BoundedTime(float t) {
    return std::isinf(t) ? std::copysign(std::numeric_limits<float>::max(), t) : t;
}

// All times are track time: real seconds multiplied by data.timefactor.
class Track {
  public:
    TrackData data;
    TrackPhase phase = DELAY;
    float decayStartTime = 0.0f;     // elapsedTime at which the decay begins
    float decayEndTime = 0.0f;       // elapsedTime at which the track is over
    float rampTime = 0.0f;           // time spent in the current attack or decay
    float elapsedTime = 0.0f;        // since the (re)start, the delay included
    float motionTime = 0.0f;         // elapsedTime wrapped by the motion length
    MotionInstance* motionInstance;  // shared by copies; owned by the model state

    Track(const Track&) = default;
    Track& operator=(const Track&) = default;

    virtual void Restart();
    virtual void Update(float dtime);
    virtual void Decay();
    virtual float GetElapsedTime() const { return elapsedTime; }
    // The ramp's share, always in [0, 1] (see Track::GetWeight).
    virtual float GetWeight() const;
    virtual float GetLength() const { return motionInstance->GetLength(); }
    virtual float GetAttack() const { return data.attack; }
    virtual float GetDecay() const { return data.decay; }
    virtual float GetDelayStart() const { return data.delayStart; }
    virtual float GetDecayStartTime() const { return decayStartTime; }
    // After the operations above, so that they keep their table slots; the idle track is
    // deleted through this base.
    virtual ~Track() = default;

    // Restarts the track with a new delay and lays out its decay again by the rule of its kind.
    void SetDelayStart(float delay);

  protected:
    Track(MotionInstance* instance, const TrackData& trackData);
    // The only difference between the kinds: when the decay starts and ends.
    virtual void ScheduleDecay() = 0;
};

// A looping track: it decays when its data says so, or when it is told to.
class CycleTrack : public Track {
  public:
    CycleTrack(MotionInstance* instance, const TrackData& trackData);

  protected:
    void ScheduleDecay() override;
};

// A one-shot track: unless told to decay earlier, its fade-out ends with the first pass.
class OverlayTrack : public Track {
  public:
    OverlayTrack(MotionInstance* instance, const TrackData& trackData);

  protected:
    void ScheduleDecay() override;
};

}  // namespace kx::graphics
