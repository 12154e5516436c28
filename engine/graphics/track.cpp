#include "graphics/track.h"

#include <cmath>

namespace kx::graphics {

namespace {

// A weight of a ramp. Played forwards a ramp stays within its length, but time that runs
// backwards (a negative time factor or step) takes rampTime below 0 or past the ramp, and a
// denormal attack or decay turns any such time into an infinity: both would reach the blends,
// where a negative weight can cancel another to a division by zero. Outside [0, 1] the weight
// is clamped (a NaN, which finite times cannot give, would count as 0).
float RampWeight(float share) {
    return share > 0.0f ? (share < 1.0f ? share : 1.0f) : 0.0f;
}

}  // namespace

Track::Track(MotionInstance* instance, const TrackData& trackData)
    : data(trackData), motionInstance(instance) {}

void Track::Restart() {
    decayStartTime = 0.0f;
    rampTime = 0.0f;
    elapsedTime = 0.0f;
    motionTime = 0.0f;
    if (data.delayStart < 0.0f) {
        // A negative delay starts the track that far into its attack.
        const float head = -data.delayStart;
        data.delayStart = 0.0f;
        elapsedTime = rampTime = motionTime = head;
        phase = ATTACK;
    } else if (data.delayStart > 0.0f) {
        phase = DELAY;
    } else {
        phase = data.attack > 0.0f ? ATTACK : SUSTAIN;
    }
}

void Track::Update(float dtime) {
    if (phase == FINISHED)
        return;
    // The step may overflow (a huge step at a high speed), but every clock stays finite
    // (BoundedTime): an infinity, once in a clock, would stay there.
    const float step = dtime * data.timefactor;
    motionTime = BoundedTime(motionTime + step);
    const float length = GetLength();
    if (length <= motionTime) {
        // fmod by a zero length is NaN; a motion without length only has its first pose.
        motionTime = length > 0.0f ? std::fmod(motionTime, length) : 0.0f;
    }
    rampTime = BoundedTime(rampTime + step);
    elapsedTime = BoundedTime(elapsedTime + step);
    const float e = elapsedTime;
    switch (phase) {
        case DELAY:
            if (e < data.delayStart)
                return;
            rampTime = 0.0f;
            [[fallthrough]];
        case ATTACK:
            phase = ATTACK;
            if (rampTime == 0.0f)
                rampTime = BoundedTime(e - data.delayStart);
            if (e < data.delayStart + data.attack)
                return;
            [[fallthrough]];
        case SUSTAIN:
            phase = SUSTAIN;
            if (e < decayStartTime)
                return;
            rampTime = BoundedTime(e - decayStartTime);
            [[fallthrough]];
        case DECAY:
            phase = DECAY;
            if (e >= decayEndTime)
                phase = FINISHED;
            break;
        case FINISHED:
            break;
    }
}

void Track::Decay() {
    switch (phase) {
        case DELAY:
            phase = FINISHED;
            break;
        case ATTACK: {
            // Fade out from the weight reached so far, at the decay's own slope.
            const float weight = GetWeight();
            phase = DECAY;
            decayStartTime = elapsedTime;
            rampTime = (1.0f - weight) * data.decay;
            decayEndTime = elapsedTime + weight * data.decay;
            break;
        }
        case SUSTAIN:
            phase = DECAY;
            rampTime = 0.0f;
            decayStartTime = elapsedTime;
            decayEndTime = elapsedTime + data.decay;
            break;
        case DECAY:
        case FINISHED:
            break;
    }
}

float Track::GetWeight() const {
    switch (phase) {
        case ATTACK:
            // A zero attack is a jump to full weight; only Restart with a negative delay can
            // leave a track here before the next Update moves it on.
            return data.attack == 0.0f ? 1.0f : RampWeight(rampTime / data.attack);
        case SUSTAIN:
            return 1.0f;
        case DECAY:
            // A zero decay is a cut: the weight is gone at once, until Update finishes the track.
            return data.decay == 0.0f ? 0.0f : RampWeight((data.decay - rampTime) / data.decay);
        case DELAY:
        case FINISHED:
            break;
    }
    return 0.0f;
}

void Track::SetDelayStart(float delay) {
    data.delayStart = delay;
    Restart();
    ScheduleDecay();
}

CycleTrack::CycleTrack(MotionInstance* instance, const TrackData& trackData)
    : Track(instance, trackData) {
    Restart();
    ScheduleDecay();
}

void CycleTrack::ScheduleDecay() {
    decayStartTime = data.decayStart;
    decayEndTime = data.decayStart < math::Infinity ? data.decayStart + data.decay : math::Infinity;
}

OverlayTrack::OverlayTrack(MotionInstance* instance, const TrackData& trackData)
    : Track(instance, trackData) {
    Restart();
    ScheduleDecay();
}

void OverlayTrack::ScheduleDecay() {
    const float passEnd = GetLength() + data.delayStart;
    // Unless an earlier decay is asked for, the fade-out ends exactly with the first pass.
    decayStartTime = passEnd <= data.decayStart ? passEnd - data.decay : data.decayStart;
    decayEndTime = decayStartTime + data.decay;
}

}  // namespace kx::graphics
