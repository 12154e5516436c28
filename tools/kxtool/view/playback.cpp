#include "playback.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <utility>

#include "graphics/motion.h"
#include "graphics/track_data.h"
#include "skeletal/bone_mask.h"
#include "skeletal/skeletal_model_state.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;

// A cycle this short to fade in starts at full weight on its first update.
constexpr float kInstantRamp = 1e-4f;
constexpr float kCrossFade = 0.25f;  // seconds between idle motions, and for added cycles
constexpr float kStep = 1.0f / 30.0f;
// The bone an upper-body mask starts from unless another is chosen: the first whose name says
// it, else the root's first child.
int UpperBodyBone(const gfx::SkeletalMesh& mesh) {
    for (const char* part : {"spine", "torso", "chest"}) {
        for (size_t b = 0; b < mesh.bones.size(); ++b) {
            std::string name = mesh.bones[b].name;
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name.find(part) != std::string::npos)
                return static_cast<int>(b);
        }
    }
    return mesh.bones.empty() ? -1 : mesh.bones[0].firstChild;
}

gfx::SkeletalModelState* Skeletal(gfx::ModelState& state) {
    return state.GetModelType() == gfx::SKELETAL ? static_cast<gfx::SkeletalModelState*>(&state)
                                                 : nullptr;
}

const gfx::SkeletalMesh* PosedMesh(gfx::ModelState& state) {
    gfx::SkeletalModelState* skeletal = Skeletal(state);
    if (!skeletal || skeletal->meshStates.empty())
        return nullptr;
    return skeletal->meshStates[static_cast<size_t>(skeletal->meshIndex)]->mesh;
}

// The timeline stops this short of a cycle's end, where its time would wrap to the start.
constexpr float kLastFraction = 0.9999f;

}  // namespace

Playback::Playback(const gfx::Model& model_, std::unique_ptr<gfx::ModelState> state_,
                   const gfx::MeshState* mesh_, std::ostream& log_)
    : model(model_), state(std::move(state_)), mesh(mesh_), log(log_) {
    if (const gfx::SkeletalMesh* posed = PosedMesh(*state))
        maskBone = UpperBodyBone(*posed);
}

int Playback::MotionCount() const {
    return static_cast<int>(model.motions.size());
}

uint32_t Playback::MotionID(int index) const {
    return state->GetMotionID(index);
}

void Playback::PlayIdle(int index) {
    if (index < 0 || index >= MotionCount() || index == idleMotion)
        return;
    const uint32_t id = MotionID(index);
    const float ramp = idleMotion < 0 ? kInstantRamp : kCrossFade;
    state->SetIdleTrack(gfx::TrackData(id, gfx::CYCLE));
    if (baseTrack != 0 && baseTrack != id)
        state->DecayTrack(baseTrack);
    // A cycle of this motion still fading out from before is replaced by the new one.
    if (state->IsTrackAdded(id))
        state->RemoveTrack(id);
    state->AddTrack(gfx::TrackData(id, gfx::CYCLE, 1.0f, 1.0f, ramp, kCrossFade, 0.0f));
    ApplyMask();
    baseTrack = id;
    idleMotion = selectedMotion = index;
    log << "idle: motion " << index << " '" << model.motions[index]->name << "'" << std::endl;
}

void Playback::PlayNext() {
    const int count = MotionCount();
    if (count > 0)
        PlayIdle((idleMotion + 1) % count);
}

void Playback::PlayPrevious() {
    const int count = MotionCount();
    if (count > 0)
        PlayIdle((idleMotion + count - 1) % count);
}

void Playback::AddCycle(int index) {
    if (index >= 0 && !state->IsTrackAdded(MotionID(index)))
        state->AddTrack(
            gfx::TrackData(MotionID(index), gfx::CYCLE, 1.0f, 1.0f, kCrossFade, kCrossFade, 0.0f));
    ApplyMask();
}

void Playback::SetUpperBody(bool on) {
    upperBody = on;
    ApplyMask();
}

void Playback::SetMaskBone(int bone) {
    if (bone < 0 || bone >= BoneCount())
        return;
    maskBone = bone;
    ApplyMask();
}

void Playback::SetRootMotion(bool on) {
    gfx::SkeletalModelState* skeletal = Skeletal(*state);
    if (!skeletal)
        return;
    rootMotion = on;
    skeletal->SetRootMotion(on);
    place = kx::math::V3();
    heading = 0.0f;
}

int Playback::BoneCount() const {
    const gfx::SkeletalMesh* posed = PosedMesh(*state);
    return posed ? static_cast<int>(posed->bones.size()) : 0;
}

const char* Playback::BoneName(int bone) const {
    if (bone < 0 || bone >= BoneCount())
        return "";
    return PosedMesh(*state)->bones[static_cast<size_t>(bone)].name.c_str();
}

// A track that plays as an overlay now and as a cycle later (or the other way) takes the mask
// with it or leaves it, as its kind says.
void Playback::ApplyMask() {
    gfx::SkeletalModelState* skeletal = Skeletal(*state);
    const gfx::SkeletalMesh* posed = PosedMesh(*state);
    if (!skeletal || !posed)
        return;
    for (const gfx::Motion* motion : model.motions) skeletal->ClearTrackMask(motion->id);
    if (!upperBody || maskBone < 0)
        return;
    gfx::BoneMask mask(*posed);
    mask.SetWeight(maskBone, 1.0f);
    mask.SetSubtree(posed->bones[static_cast<size_t>(maskBone)].name);
    for (const gfx::OverlayTrack& track : skeletal->overlayTracks) {
        bool cycleToo = false;
        for (const gfx::CycleTrack& cycle : skeletal->cycleTracks)
            cycleToo |= cycle.data.id == track.data.id;
        if (!cycleToo)
            skeletal->SetTrackMask(track.data.id, mask);
    }
}

void Playback::AddOverlay(int index) {
    if (index < 0)
        return;
    // An overlay of it playing already starts over; a cycle of the same motion plays on
    // (RemoveTrack takes the overlay first).
    const uint32_t id = MotionID(index);
    if (std::any_of(state->overlayTracks.begin(), state->overlayTracks.end(),
                    [id](const gfx::OverlayTrack& track) { return track.data.id == id; }))
        state->RemoveTrack(id);
    state->AddTrack(gfx::TrackData(id, gfx::OVERLAY));
    ApplyMask();
}

void Playback::DecayMotion(int index) {
    if (index >= 0)
        state->DecayTrack(MotionID(index));
}

void Playback::RemoveMotion(int index) {
    if (index < 0)
        return;
    state->RemoveTrack(MotionID(index));
    if (MotionID(index) == baseTrack)
        baseTrack = 0;
}

void Playback::Frame(float seconds) {
    if (!paused)
        Advance(seconds);
}

void Playback::Step() {
    Advance(kStep / std::max(timeFactor, 1e-3f));
}

void Playback::Advance(float seconds) {
    const auto start = std::chrono::steady_clock::now();
    mesh = state->Update(seconds * timeFactor);
    if (rootMotion) {
        // The displacement is in the character's own axes: turned by its heading onto the floor.
        const gfx::RootDisplacement& d =
            static_cast<const gfx::SkeletalModelState&>(*state).GetRootDisplacement();
        place = place + d.translation * kx::math::Mat33::RotationY(heading);
        heading += d.turn;
    }
    updateMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Playback::Scrub(float fraction) {
    paused = true;
    fraction = std::clamp(fraction, 0.0f, kLastFraction);
    state->cycleClock = fraction * state->cycleLength;
    auto place = [fraction](gfx::Track& track) { track.motionTime = fraction * track.GetLength(); };
    for (gfx::CycleTrack& track : state->cycleTracks) place(track);
    if (state->idleTrack)
        place(*state->idleTrack);
    mesh = state->Update(0.0f);
}

const gfx::Track* Playback::BaseTrack() const {
    const gfx::Track* base = nullptr;
    for (const gfx::CycleTrack& track : state->cycleTracks)
        if (track.data.id == baseTrack)
            base = &track;
    return base ? base : state->idleTrack.get();
}

}  // namespace kxtool
