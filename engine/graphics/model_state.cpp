#include "graphics/model_state.h"

#include <algorithm>
#include <cmath>

#include "foundation/last_error.h"

namespace kx::graphics {

namespace {

// A time that is not a number, or an endless ramp or speed, would spread into the clocks of
// every track and stay there; such a track is refused before it plays. Only the waits may be
// endless: a delay or a decay start of +Infinity means "not until told".
bool CheckTrackTimes(const TrackData& data) {
    const struct {
        const char* name;
        float value;
        bool mayBeEndless;
    } fields[] = {{"attack", data.attack, false},
                  {"decay", data.decay, false},
                  {"delay start", data.delayStart, true},
                  {"decay start", data.decayStart, true},
                  {"weight factor", data.weightfactor, false},
                  {"time factor", data.timefactor, false}};
    for (const auto& field : fields) {
        if (std::isfinite(field.value) || (field.mayBeEndless && field.value == math::Infinity))
            continue;
        return io::Fail("track %u: the %s %g is not a finite time; the track is refused", data.id,
                        field.name, static_cast<double>(field.value));
    }
    return true;
}

// cycleLength plus a motion's length at the speed of a track, for its share of the weight. A
// time factor of 0 or a denormal one overflows the share per speed, and shares of opposite
// speeds would then add up to inf - inf: each part stays finite (BoundedTime), and so does the
// sum.
float AddPlayingLength(float cycleLength, float length, float weight, float timefactor) {
    return BoundedTime(cycleLength + BoundedTime(length * BoundedTime(weight / timefactor)));
}

template <typename TrackList>
auto FindTrack(TrackList& tracks, uint32_t trackID) -> decltype(&tracks.front()) {
    for (auto& track : tracks) {
        if (track.data.id == trackID)
            return &track;
    }
    return nullptr;
}

template <typename TrackList>
bool EraseFirst(TrackList& tracks, uint32_t trackID) {
    for (auto it = tracks.begin(); it != tracks.end(); ++it) {
        if (it->data.id == trackID) {
            tracks.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

// The instances are made in the model's motion order and motions only leave it, so while
// nothing has left, the instances' motions are the first ones of the model, in order.
bool ModelState::InstancesFollowModel() const {
    if (motionInstances.size() > model->motions.size())
        return false;
    for (size_t i = 0; i < motionInstances.size(); ++i) {
        if (motionInstances[i]->motion != model->motions[i])
            return false;
    }
    return true;
}

void ModelState::ForgetInstance(const MotionInstance* instance) {
    const auto plays = [instance](const Track& track) { return track.motionInstance == instance; };
    cycleTracks.remove_if(plays);
    overlayTracks.remove_if(plays);
    if (idleTrack && plays(*idleTrack))
        idleTrack.reset();
}

// The server deletes a motion right after the models drop it (Unload), so a motion that is no
// longer the model's is only compared by address here, never read.
void ModelState::ForgetRemovedMotions() {
    if (InstancesFollowModel())
        return;
    const std::vector<Motion*>& motions = model->motions;
    for (auto it = motionInstances.begin(); it != motionInstances.end();) {
        if (std::find(motions.begin(), motions.end(), (*it)->motion) != motions.end()) {
            ++it;
            continue;
        }
        ForgetInstance(it->get());
        it = motionInstances.erase(it);
    }
}

MotionInstance* ModelState::FindMotionInstance(uint32_t motionID) const {
    for (const auto& instance : motionInstances) {
        if (instance->GetID() == motionID)
            return instance.get();
    }
    return nullptr;
}

bool ModelState::SetIdleTrack(TrackData trackData) {
    if (!CheckTrackTimes(trackData))
        return false;
    ForgetRemovedMotions();
    MotionInstance* instance = FindMotionInstance(trackData.id);
    if (!instance)
        return false;
    idleData = trackData;
    idleTrack = std::make_unique<CycleTrack>(instance, idleData);
    return true;
}

bool ModelState::AddTrack(TrackData trackData) {
    if (!CheckTrackTimes(trackData))
        return false;
    ForgetRemovedMotions();
    if (trackData.id == 0)
        return false;
    if (IsTrackAdded(trackData.id))
        return true;
    MotionInstance* instance = FindMotionInstance(trackData.id);
    if (!instance)
        return false;
    if (trackData.attack == 0.0f)
        trackData.attack = instance->GetAttackLength();
    if (trackData.decay == 0.0f)
        trackData.decay = instance->GetDecayLength();
    if (trackData.motionType == DEFAULT)
        trackData.motionType = instance->GetMotionType();
    if (trackData.motionType == CYCLE) {
        cycleTracks.emplace_back(instance, trackData);
    } else if (trackData.motionType == OVERLAY) {
        overlayTracks.emplace_back(instance, trackData);
    }
    return true;
}

bool ModelState::AppendTrack(TrackData trackData) {
    // The delay is computed below from the playing track; the caller's is never used.
    TrackData asked = trackData;
    asked.delayStart = 0.0f;
    if (!CheckTrackTimes(asked))
        return false;
    ForgetRemovedMotions();
    Track* after = FindTrack(overlayTracks, trackData.appendedID);
    if (!after) {
        CycleTrack* cycle = FindTrack(cycleTracks, trackData.appendedID);
        if (!cycle)
            return false;
        cycle->data.hasAppended = true;
        after = cycle;
    }
    trackData.delayStart = after->GetDecayStartTime() - after->GetElapsedTime();
    AddTrack(trackData);
    return true;
}

void ModelState::DecayTrack(uint32_t trackID) {
    if (OverlayTrack* overlay = FindTrack(overlayTracks, trackID)) {
        overlay->Decay();
        return;
    }
    for (auto& track : cycleTracks) {
        if (track.data.id == trackID && track.phase != DECAY) {
            track.Decay();
            return;
        }
    }
}

void ModelState::DecayAllTracks() {
    for (auto& track : overlayTracks) track.Decay();
    for (auto& track : cycleTracks) track.Decay();
}

void ModelState::RemoveTrack(uint32_t trackID) {
    if (!EraseFirst(overlayTracks, trackID))
        EraseFirst(cycleTracks, trackID);
}

void ModelState::RemoveAllTracks() {
    cycleTracks.clear();
    overlayTracks.clear();
    AddTrack(idleData);
}

// An index outside the model's motions answers 0 and the empty name instead of reading past
// the list: the facade passes indices through unchecked.
uint32_t ModelState::GetMotionID(int index) const {
    if (index < 0 || index >= GetNumMotions())
        return 0;
    return model->motions[static_cast<size_t>(index)]->id;
}

std::string ModelState::GetMotionName(int index) const {
    if (index < 0 || index >= GetNumMotions())
        return std::string();
    return model->motions[static_cast<size_t>(index)]->name;
}

bool ModelState::PlayMotion(uint32_t motionID, float fadeSeconds) {
    if (!std::isfinite(fadeSeconds) || fadeSeconds < 0.0f)
        return io::Fail("the fade %g is not a finite number of seconds from 0; nothing changed",
                        static_cast<double>(fadeSeconds));
    ForgetRemovedMotions();
    if (motionID == 0 || !FindMotionInstance(motionID))
        return io::Fail("motion %u is none of the %d motions of model %u; nothing changed",
                        motionID, GetNumMotions(), model->id);
    // A fade of 0 starts the cycle this short a ramp into its attack, so that its first update
    // gives it full weight (an attack of 0 would take the motion's own attack).
    constexpr float kInstantRamp = 1e-4f;
    const float ramp = std::max(fadeSeconds, kInstantRamp);
    SetIdleTrack(TrackData(motionID, CYCLE));
    // The other cycles fade out over the same time, so that the weights of a cross-fade add up
    // to 1 throughout. With none of them showing there is nothing to fade from: the weight left
    // would go to the idle track (this motion) on a vertex state but to the rest pose on a
    // skeletal one, so the motion shows at once on both.
    bool crossFade = false;
    for (auto& track : cycleTracks) {
        if (track.data.id == motionID || track.phase == DECAY)
            continue;
        crossFade = crossFade || track.phase == ATTACK || track.phase == SUSTAIN;
        track.data.decay = ramp;
        track.Decay();
    }
    if (CycleTrack* shown = FindTrack(cycleTracks, motionID)) {
        if (shown->phase == ATTACK || shown->phase == SUSTAIN)
            return true;
        // Waiting, or fading out from before: it starts again.
        EraseFirst(cycleTracks, motionID);
    }
    const float delay = crossFade && fadeSeconds > 0.0f ? 0.0f : -ramp;
    return AddTrack(TrackData(motionID, CYCLE, 1.0f, 1.0f, ramp, ramp, delay));
}

int ModelState::GetNumMotions() const {
    return static_cast<int>(model->motions.size());
}

bool ModelState::IsTrackAdded(uint32_t trackID) const {
    return FindTrack(cycleTracks, trackID) || FindTrack(overlayTracks, trackID);
}

Track* ModelState::GetTrack(uint32_t trackID) {
    ForgetRemovedMotions();
    if (CycleTrack* cycle = FindTrack(cycleTracks, trackID))
        return cycle;
    return FindTrack(overlayTracks, trackID);
}

// A step that is not a finite number of seconds would stay in every clock it reaches: no time
// passes. The tracks of motions that left the model still go, so that no later update reads a
// motion that is gone; the concrete state shows what it showed last.
bool ModelState::UpdateTracks(float dtime) {
    if (!std::isfinite(dtime)) {
        ForgetRemovedMotions();
        return io::Fail("the time step %g is not a finite number of seconds; no time passed",
                        static_cast<double>(dtime));
    }
    AdvanceTracks(dtime);
    return true;
}

void ModelState::AdvanceTracks(float dtime) {
    ForgetRemovedMotions();
    for (auto it = overlayTracks.begin(); it != overlayTracks.end();) {
        it->Update(dtime);
        it = it->phase == FINISHED ? overlayTracks.erase(it) : std::next(it);
    }

    // The cycle clock runs in real time against last update's cycleLength. Like the tracks'
    // clocks it stays finite (BoundedTime), also after steps of the largest magnitudes.
    if (cycleLength == 0.0f) {
        cycleClock = dtime;
    } else {
        cycleClock = BoundedTime(cycleClock + dtime);
        if (cycleLength <= cycleClock)
            cycleClock = std::fmod(cycleClock, cycleLength);
    }

    for (auto& track : cycleTracks) track.Update(dtime);
    for (auto& track : cycleTracks) {
        if ((track.phase == DECAY || track.phase == FINISHED) && track.data.hasAppended) {
            RestartAppendedTracks(track);
        }
    }

    cycleLength = 0.0f;
    float totalWeight = 0.0f;
    for (auto it = cycleTracks.begin(); it != cycleTracks.end();) {
        if (it->phase == FINISHED) {
            it = cycleTracks.erase(it);
            continue;
        }
        const float weight = it->GetWeight();
        totalWeight += weight;
        // A weightless track adds nothing; skipping it keeps a paused track (timefactor 0)
        // from turning the sum into 0/0.
        if (weight != 0.0f)
            cycleLength =
                AddPlayingLength(cycleLength, it->GetLength(), weight, it->data.timefactor);
        ++it;
    }

    // Without an idle track there is nothing to fill the missing weight with, so the length is
    // the weighted mean of the cycle motions alone (0 while none has weight).
    if (idleTrack) {
        idleTrack->Update(dtime);
        if (totalWeight < 1.0f) {
            const float fill = 1.0f - totalWeight;
            cycleLength = AddPlayingLength(cycleLength, idleTrack->GetLength(), fill,
                                           idleTrack->data.timefactor);
        } else {
            cycleLength /= totalWeight;
        }
    } else if (totalWeight > 0.0f) {
        // The weights may add up to a denormal, which would overflow the quotient.
        cycleLength = BoundedTime(cycleLength / totalWeight);
    }
}

void ModelState::RestartAppendedTracks(Track& track) {
    track.data.hasAppended = false;
    // The restart turns a negative delay into the clocks' head start, which must stay finite
    // when the difference of two finite times overflows; a decay start of Infinity (a track
    // finished in its delay) still makes the appended tracks wait until told.
    const float decayStart = track.GetDecayStartTime();
    const float difference = decayStart - track.GetElapsedTime();
    const float delay = std::isfinite(decayStart) ? BoundedTime(difference) : difference;
    const uint32_t trackID = track.data.id;
    for (auto& overlay : overlayTracks) {
        if (overlay.data.appendedID == trackID) {
            overlay.SetDelayStart(delay);
            return;
        }
    }
    for (auto& cycle : cycleTracks) {
        if (cycle.data.appendedID == trackID)
            cycle.SetDelayStart(delay);
    }
}

}  // namespace kx::graphics
