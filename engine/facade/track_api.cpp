/*
 * Lets C callers build a track record and read it back. The record lives on the heap behind an
 * opaque handle from kx_track_data_create to kx_track_data_destroy, and the caller owns it. Once
 * filled, it goes to calls such as kx_model_state_add_track, which take its contents by value, so
 * one record can be refilled and used again.
 */
#include "facade/handles.h"

namespace {

using kx::facade::AsTrackData;
using kx::facade::Both;
using kx::facade::Guard;
using kx::facade::NeedNothing;
using kx::facade::NeedObject;
using kx::facade::NeedTrackData;
using kx::facade::ToHandle;
using kx::graphics::TrackData;

// Track data reaches AddTrack, whose kinds are exactly these three; any other number would
// make a track of no kind.
bool IsMotionType(int32_t type) {
    return type == kx::graphics::DEFAULT || type == kx::graphics::CYCLE ||
           type == kx::graphics::OVERLAY;
}

// Gives 1 so that kx_track_data_get can return the call's result directly; its 0 is left to mean a
// missing record or destination.
int32_t CopyFields(const TrackData& data, kx_track_fields& fields) {
    fields.attack = data.attack;
    fields.decay = data.decay;
    fields.delay_start = data.delayStart;
    fields.decay_start = data.decayStart;
    fields.weightfactor = data.weightfactor;
    fields.timefactor = data.timefactor;
    fields.id = data.id;
    fields.motion_type = data.motionType;
    fields.appended_id = data.appendedID;
    fields.has_appended = data.hasAppended ? 1 : 0;
    return 1;
}

}  // namespace

extern "C" {

kx_track_data* kx_track_data_create(void) {
    return Guard(NeedNothing(), static_cast<kx_track_data*>(nullptr),
                 [] { return ToHandle(new TrackData()); });
}
void kx_track_data_destroy(kx_track_data* data) {
    Guard(NeedNothing(), [data] { delete AsTrackData(data); });
}
void kx_track_data_set(kx_track_data* data, uint32_t id, int32_t motion_type, float weightfactor,
                       float timefactor, float attack, float decay, float delay_start,
                       float decay_start, uint32_t appended_id) {
    Guard(NeedTrackData(data), [=] {
        TrackData& d = *AsTrackData(data);
        d.id = id;
        // An unknown number leaves the motion kind the record already had, while the other fields
        // here are still written. No error is recorded, so a caller can confirm the kind with
        // kx_track_data_get.
        if (IsMotionType(motion_type))
            d.motionType = static_cast<kx::graphics::MotionEnum>(motion_type);
        d.weightfactor = weightfactor;
        d.timefactor = timefactor;
        d.attack = attack;
        d.decay = decay;
        d.delayStart = delay_start;
        d.decayStart = decay_start;
        d.appendedID = appended_id;
    });
}
int32_t kx_track_data_get(const kx_track_data* data, kx_track_fields* fields) {
    return Guard(Both(NeedTrackData(data), NeedObject(fields, "no place for the fields")), 0,
                 [=] { return CopyFields(*AsTrackData(data), *fields); });
}

}  // extern "C"
