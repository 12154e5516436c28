#include "skeletal/root_motion.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "skeletal/bone_math.h"
#include "skeletal/skeletal_model_state.h"

namespace kx::graphics {

namespace {

constexpr int32_t kRoot = 0;  // the bone the pose walk starts from

// The turn about +y that m gives the bind pose's facing (+z), from the row that +z maps to, or
// from +x's when +z is turned to (nearly) straight up or down.
float Yaw(const math::Mat44& m) {
    const math::V3 forward = m.GetRow(2);
    if (forward.x * forward.x + forward.z * forward.z > 1e-8f)
        return std::atan2(forward.x, forward.z);
    const math::V3 side = m.GetRow(0);
    return std::atan2(-side.z, side.x);
}

// Into (-pi, pi]: a turn by the short way.
float Wrapped(float angle) {
    constexpr float kPi = std::numbers::pi_v<float>;
    if (angle > kPi || angle <= -kPi)
        angle -= 2.0f * kPi * std::round(angle / (2.0f * kPi));
    return angle;
}

// v in axes turned by `yaw` about +y.
math::V3 TurnedBack(const math::V3& v, float yaw) {
    return v * math::Mat33::RotationY(-yaw);
}

// Every playing track at the motion time the pose samples it at, overlays first.
template <typename Visit>
void ForEachSampled(const SkeletalModelState& state, Visit visit) {
    for (const OverlayTrack& track : state.overlayTracks) visit(track, track.motionTime, true);
    float phase = state.cycleLength != 0.0f ? state.cycleClock / state.cycleLength : 0.0f;
    if (!std::isfinite(phase))
        phase = 0.0f;
    for (const CycleTrack& track : state.cycleTracks)
        visit(track, track.GetLength() * phase, false);
}

}  // namespace

void RootMotion::Reset() {
    shown.clear();
    seen.clear();
    last = {};
}

void RootMotion::Remember(const SkeletalModelState& state) {
    shown.clear();
    ForEachSampled(state, [this](const Track& track, float time, bool) {
        shown.push_back({track.data.id, time});
    });
}

RootMotion::Place RootMotion::PlaceAt(const SkeletalModelState& state, const BoneTrackState& track,
                                      TrackCursors& cursors, float time) const {
    const SkeletalMesh& mesh = *state.meshStates[static_cast<size_t>(state.meshIndex)]->mesh;
    const Bone& root = mesh.bones[kRoot];
    // Through the motion's prepared layout when there is one, as the pose evaluates.
    const TrackSample s =
        track.layout ? EvaluateBoneTrack(cursors, *track.track, *track.layout, time)
                     : EvaluateBoneTrack(cursors, *track.track, time, track.sharedKeyTimes);
    const math::Mat44 m =
        PoseBoneMatrix(s.scale, s.rotation, s.position, root.toBoneSpace, root.fromBoneSpace);
    const math::V3 moved = root.origin * m - root.origin;
    return {math::V3(moved.x, 0.0f, moved.z), Yaw(m)};
}

void RootMotion::Take(const SkeletalModelState& state, SkeletalMeshState& meshState) {
    last = {};
    const SkeletalMesh& mesh = *meshState.mesh;
    if (mesh.bones.empty())
        return;
    // The running sums of the overlays and of the cycles: weight, weighted travel and turn.
    struct Sum {
        float weight = 0.0f;
        math::V3 travel;
        float turn = 0.0f;
    } overlays, cycles;
    next.clear();
    ForEachSampled(state, [&](const Track& track, float now, bool overlay) {
        auto* instance = static_cast<SkeletalMotionInstance*>(track.motionInstance);
        const BoneTrackState* rootTrack = instance->TrackStateOfBone(mesh, kRoot);
        if (!rootTrack)
            return;
        float weight = track.GetWeight();
        if (const BoneMask* mask = state.GetTrackMask(track.data.id)) {
            if (mask->Weight(kRoot) == 0.0f)
                return;
            weight *= mask->Weight(kRoot);
        }
        const BoneTrack& keys = *rootTrack->track;
        float then = now;  // a track that was not playing before has moved nothing yet
        for (const Shown& s : shown) {
            if (s.trackID == track.data.id) {
                then = s.time;
                break;
            }
        }
        const Seen* before = nullptr;
        for (const Seen& s : seen) {
            if (s.trackID == track.data.id && s.track == &keys)
                before = &s;
        }
        Seen entry{track.data.id, &keys, now, {}, before ? before->cursors : TrackCursors{}};
        entry.place = PlaceAt(state, *rootTrack, entry.cursors, now);
        TrackCursors aside{};
        const Place from = before && before->time == then ? before->place
                                                          : PlaceAt(state, *rootTrack, aside, then);
        math::V3 travel = entry.place.ground - from.ground;
        float turn = Wrapped(entry.place.yaw - from.yaw);
        // Across the loop the time jumps by about a length; a cycle whose length grows with its
        // weight only steps back a little.
        const float length = track.GetLength();
        if (std::fabs(now - then) > 0.5f * length) {
            const Place end = PlaceAt(state, *rootTrack, aside, length);
            const Place start = PlaceAt(state, *rootTrack, aside, 0.0f);
            const float loops = then > now ? 1.0f : -1.0f;
            travel = travel + (end.ground - start.ground) * loops;
            turn += Wrapped(end.yaw - start.yaw) * loops;
        }
        // With the turn taken out the character faces the bind pose's way: the travel goes in
        // those axes, as the motion's root faced it before this update.
        if (takesTurn)
            travel = TurnedBack(travel, from.yaw);
        Sum& sum = overlay ? overlays : cycles;
        sum.weight += weight;
        sum.travel = sum.travel + travel * weight;
        sum.turn += turn * weight;
        next.push_back(entry);
    });
    std::swap(seen, next);

    // As the pose blends the root: the overlays alone once they reach full weight, else with
    // the cycles, and the rest pose (which moves nothing) for the weight still missing.
    Sum total = overlays;
    if (!(overlays.weight >= 1.0f)) {
        total.weight += cycles.weight;
        total.travel = total.travel + cycles.travel;
        total.turn += cycles.turn;
    }
    if (total.weight > 1.0f) {
        total.travel = total.travel * (1.0f / total.weight);
        total.turn /= total.weight;
    }
    last.translation = math::V3(total.travel.x, 0.0f, total.travel.z);
    last.turn = takesTurn ? total.turn : 0.0f;

    // The root back over its bind-pose place, its height kept; turned back about its own
    // vertical axis when the turn is taken out. Its children follow through the skin.
    math::Mat44& m = meshState.BoneMatrix(kRoot);
    const math::V3 origin = mesh.bones[kRoot].origin;
    const math::V3 at = origin * m;
    const math::V3 place(origin.x, at.y, origin.z);
    if (takesTurn)
        m = m * math::Mat44::Translation(math::V3() - at) * math::Mat44::RotationY(-Yaw(m)) *
            math::Mat44::Translation(place);
    else
        m.SetTranslation(m.GetTranslation() + (place - at));
}

}  // namespace kx::graphics
