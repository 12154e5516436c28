/*
 * Gives C callers control of model states: updating them singly or in batches, playing motions,
 * managing tracks and reading mesh states. Calls pass through Guard with the handle they need and,
 * where they return something, a neutral result such as 0, null or an empty string. Inside, the
 * handle is turned into its engine object, the engine method runs, and the outcome is turned back
 * into a handle or a plain number. Destroying a state first takes its mesh states out of the
 * Server, which refers to them by pointer.
 */
#include <algorithm>
#include <vector>

#include "facade/handles.h"
#include "graphics/update_all.h"
#include "server/server.h"
#include "skeletal/skeletal_model_state.h"
#include "vertex/vertex_model_state.h"

namespace {

using kx::facade::AsState;
using kx::facade::AsTrackData;
using kx::facade::Both;
using kx::facade::Guard;
using kx::facade::NeedState;
using kx::facade::NeedTrackData;
using kx::facade::ToHandle;
using kx::graphics::ModelState;
using kx::graphics::Server;
using kx::graphics::SkeletalModelState;
using kx::graphics::VertexModelState;

// Accepts 0 up to the motion count less one: with three motions 0, 1 and 2 pass, while -1 and 3
// set the cause. Callers test this before they index the motions.
bool InRange(const ModelState& state, int32_t index) {
    if (index >= 0 && index < state.GetNumMotions())
        return true;
    return kx::io::Fail("motion index %d is outside the state's %d motions", index,
                        state.GetNumMotions());
}

// A vertex state has a single mesh state, a skeletal one a list of them. Whatever is not VERTEX is
// taken for skeletal here, so a further model type would need its own branch.
void DetachMeshStates(ModelState& state) {
    if (state.GetModelType() == kx::graphics::VERTEX) {
        Server::RemoveMeshState(static_cast<VertexModelState&>(state).meshState.get());
        return;
    }
    for (const auto& meshState : static_cast<SkeletalModelState&>(state).meshStates)
        Server::RemoveMeshState(meshState.get());
}

// The order matters: the mesh states are reached through the state, so they must be removed from
// the Server while it still exists. Afterwards the handle is dead and must not be used again.
void Destroy(ModelState* state) {
    DetachMeshStates(*state);
    delete state;
}

// Null for a state of another kind, with the cause.
VertexModelState* AsVertexState(ModelState* state) {
    if (state->GetModelType() == kx::graphics::VERTEX)
        return static_cast<VertexModelState*>(state);
    kx::io::SetLastError("not a vertex model state");
    return nullptr;
}

// The track operations take the record by value, so later changes to it do not reach the state.
template <typename Operation>
int32_t WithTrack(kx_model_state* state, const kx_track_data* data, Operation operation) {
    // Both handles are required before either is dereferenced. The operation is a ModelState
    // member called through its pointer, and whatever it returns is reduced to 1 or 0, so the
    // idle, add and append calls differ only in the member they name.
    return Guard(Both(NeedState(state), NeedTrackData(data)), 0,
                 [=] { return (AsState(state)->*operation)(*AsTrackData(data)) ? 1 : 0; });
}

}  // namespace

extern "C" {

void kx_model_state_destroy(kx_model_state* state) {
    // Null is allowed and does nothing, as with delete, hence no state is demanded of Guard.
    Guard(kx::facade::NeedNothing(), [state] {
        if (state)
            Destroy(AsState(state));
    });
}
int32_t kx_model_state_get_model_type(const kx_model_state* state) {
    return Guard(NeedState(state), 0, [state] { return int32_t(AsState(state)->GetModelType()); });
}
const kx_mesh_state* kx_model_state_update(kx_model_state* state, float dtime) {
    return Guard(NeedState(state), static_cast<const kx_mesh_state*>(nullptr),
                 [=] { return ToHandle(AsState(state)->Update(dtime)); });
}
int32_t kx_model_state_update_all(kx_model_state* const* states, int32_t count, float dtime,
                                  const kx_mesh_state** mesh_states) {
    return Guard(kx::facade::NeedNothing(), 0, [=] {
        // Must come before the conversion to size_t, in which -1 would become the largest size and
        // the vectors would ask for that many elements.
        if (count < 0) {
            kx::io::SetLastError("a batch of %d model states", count);
            return 0;
        }
        // An empty batch may come with null arrays. Otherwise the message names the missing array,
        // and the model state array when both are null.
        if (count > 0 && !(states && mesh_states)) {
            kx::io::SetLastError("no %s array (null pointer) for %d model states",
                                 states ? "mesh state" : "model state", count);
            return 0;
        }
        const auto n = static_cast<size_t>(count);
        std::vector<ModelState*> batch(n);
        // Element i of the batch is states[i], so the order of the caller's array is kept.
        std::transform(states, states + n, batch.begin(),
                       [](kx_model_state* s) { return AsState(s); });
        // Results are gathered here first and copied to the caller only after UpdateAll succeeds,
        // so a failed batch leaves mesh_states as it was.
        std::vector<const kx::graphics::MeshState*> out(n);
        if (!kx::graphics::UpdateAll(batch, dtime, out))
            return 0;
        std::transform(out.begin(), out.end(), mesh_states,
                       [](const kx::graphics::MeshState* m) { return ToHandle(m); });
        return 1;
    });
}

kx_model* kx_model_state_get_model(const kx_model_state* state) {
    return Guard(NeedState(state), static_cast<kx_model*>(nullptr),
                 [state] { return ToHandle(AsState(state)->model); });
}
uint32_t kx_model_state_get_motion_id(const kx_model_state* state, int32_t index) {
    return Guard(NeedState(state), 0u, [=] {
        const ModelState& s = *AsState(state);
        // An index out of range gives 0 and sets the cause, so a caller that gets 0 can look there
        // for the reason.
        return InRange(s, index) ? s.GetMotionID(index) : 0u;
    });
}
const char* kx_model_state_get_motion_name(const kx_model_state* state, int32_t index) {
    // Failures give an empty string rather than null, so the result can be read as text without a
    // test.
    return Guard(NeedState(state), "", [=] {
        const ModelState& s = *AsState(state);
        // Borrowed from the motion, which lives as long as the model.
        return InRange(s, index) ? s.model->motions[static_cast<size_t>(index)]->name.c_str() : "";
    });
}
int32_t kx_model_state_get_num_motions(const kx_model_state* state) {
    return Guard(NeedState(state), 0, [state] { return AsState(state)->GetNumMotions(); });
}
uint32_t kx_model_state_get_id(const kx_model_state* state) {
    return Guard(NeedState(state), 0u, [state] { return AsState(state)->GetID(); });
}
uint32_t kx_model_state_get_idle_track_id(const kx_model_state* state) {
    return Guard(NeedState(state), 0u, [state] { return AsState(state)->GetIdleTrackID(); });
}
// The record is only read during the call; the caller keeps it and may reuse or change it
// afterwards.
int32_t kx_model_state_set_idle_track(kx_model_state* state, const kx_track_data* data) {
    return WithTrack(state, data, &ModelState::SetIdleTrack);
}
int32_t kx_model_state_add_track(kx_model_state* state, const kx_track_data* data) {
    return WithTrack(state, data, &ModelState::AddTrack);
}
int32_t kx_model_state_append_track(kx_model_state* state, const kx_track_data* data) {
    return WithTrack(state, data, &ModelState::AppendTrack);
}
// Nothing is returned, so this call does not tell whether the id matched a track;
// kx_model_state_is_track_added answers that.
void kx_model_state_decay_track(kx_model_state* state, uint32_t track_id) {
    Guard(NeedState(state), [=] { AsState(state)->DecayTrack(track_id); });
}
void kx_model_state_decay_all_tracks(kx_model_state* state) {
    Guard(NeedState(state), [state] { AsState(state)->DecayAllTracks(); });
}
void kx_model_state_remove_track(kx_model_state* state, uint32_t track_id) {
    Guard(NeedState(state), [=] { AsState(state)->RemoveTrack(track_id); });
}
void kx_model_state_remove_all_tracks(kx_model_state* state) {
    Guard(NeedState(state), [state] { AsState(state)->RemoveAllTracks(); });
}
int32_t kx_model_state_is_track_added(const kx_model_state* state, uint32_t track_id) {
    return Guard(NeedState(state), 0,
                 [=] { return AsState(state)->IsTrackAdded(track_id) ? 1 : 0; });
}
// The motion is named by its id, as kx_model_state_get_motion_id reports it, not by its index.
int32_t kx_model_state_play_motion(kx_model_state* state, uint32_t motion_id, float fade_seconds) {
    return Guard(NeedState(state), 0,
                 [=] { return AsState(state)->PlayMotion(motion_id, fade_seconds) ? 1 : 0; });
}
float kx_vertex_model_state_get_fps(const kx_model_state* state) {
    return Guard(NeedState(state), 0.0f, [state] {
        // AsVertexState takes a mutable state, hence the cast; the result is held as pointer to
        // const, so the query cannot change it. Another kind of state gives 0 with the cause set.
        const VertexModelState* vertexState =
            AsVertexState(const_cast<ModelState*>(AsState(state)));
        return vertexState ? vertexState->GetFps() : 0.0f;
    });
}
void kx_vertex_model_state_set_fps(kx_model_state* state, float fps) {
    Guard(NeedState(state), [=] {
        // For another kind of state the rate is dropped and only the last error tells.
        if (VertexModelState* vertexState = AsVertexState(AsState(state)))
            vertexState->SetFps(fps);
    });
}

// Takes a mesh state handle, such as an update returns, and not a model state handle; the two are
// checked by different Need functions.
int32_t kx_mesh_state_get_model_type(const kx_mesh_state* mesh_state) {
    return Guard(kx::facade::NeedMeshState(mesh_state), 0, [mesh_state] {
        return int32_t(kx::facade::AsMeshState(mesh_state)->GetModelType());
    });
}
uint32_t kx_mesh_state_get_id(const kx_mesh_state* mesh_state) {
    return Guard(kx::facade::NeedMeshState(mesh_state), 0u,
                 [mesh_state] { return kx::facade::AsMeshState(mesh_state)->id; });
}

}  // extern "C"
