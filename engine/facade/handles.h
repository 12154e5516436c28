// The opaque handles of the C ABI and the engine objects behind them. A handle always carries
// the base-class pointer (Model*, Motion*, ModelState*, const MeshState*), so a cast back is
// exact whatever the concrete kind.
#pragma once

#include <string>

#include "facade/guard.h"
#include "facade/kx_api.h"
#include "foundation/last_error.h"
#include "graphics/mesh_state.h"
#include "graphics/model.h"
#include "graphics/model_state.h"
#include "graphics/motion.h"
#include "graphics/track_data.h"
#include "md2/md2.h"

namespace kx::facade {

// This cast and the ones below check neither null nor type: a null handle comes back as a null
// pointer, so a Need has to catch it before the result is used.
inline graphics::Model* AsModel(kx_model* p) {
    return reinterpret_cast<graphics::Model*>(p);
}
// The const overload keeps a read-only handle read-only on the engine side.
inline const graphics::Model* AsModel(const kx_model* p) {
    return reinterpret_cast<const graphics::Model*>(p);
}
// Taking the base class matters: a derived pointer is converted to Model* first, which may adjust
// its address, and only then reinterpreted. Casting a derived pointer straight to the handle could
// make AsModel return a wrong address.
inline kx_model* ToHandle(graphics::Model* model) {
    return reinterpret_cast<kx_model*>(model);
}

inline graphics::Motion* AsMotion(kx_motion* p) {
    return reinterpret_cast<graphics::Motion*>(p);
}
inline const graphics::Motion* AsMotion(const kx_motion* p) {
    return reinterpret_cast<const graphics::Motion*>(p);
}
inline kx_motion* ToHandle(graphics::Motion* motion) {
    return reinterpret_cast<kx_motion*>(motion);
}

inline graphics::ModelState* AsState(kx_model_state* p) {
    return reinterpret_cast<graphics::ModelState*>(p);
}
inline const graphics::ModelState* AsState(const kx_model_state* p) {
    return reinterpret_cast<const graphics::ModelState*>(p);
}
inline kx_model_state* ToHandle(graphics::ModelState* state) {
    return reinterpret_cast<kx_model_state*>(state);
}

// Mesh states have only this const form, so a function that changes one must cast the const away,
// as kx_mesh_state_set_skin_vertices does.
inline const graphics::MeshState* AsMeshState(const kx_mesh_state* p) {
    return reinterpret_cast<const graphics::MeshState*>(p);
}
inline const kx_mesh_state* ToHandle(const graphics::MeshState* meshState) {
    return reinterpret_cast<const kx_mesh_state*>(meshState);
}

inline graphics::TrackData* AsTrackData(kx_track_data* p) {
    return reinterpret_cast<graphics::TrackData*>(p);
}
inline const graphics::TrackData* AsTrackData(const kx_track_data* p) {
    return reinterpret_cast<const graphics::TrackData*>(p);
}
inline kx_track_data* ToHandle(graphics::TrackData* data) {
    return reinterpret_cast<kx_track_data*>(data);
}

inline md2::Md2* AsMd2(kx_md2* p) {
    return reinterpret_cast<md2::Md2*>(p);
}
inline const md2::Md2* AsMd2(const kx_md2* p) {
    return reinterpret_cast<const md2::Md2*>(p);
}
inline kx_md2* ToHandle(md2::Md2* md2) {
    return reinterpret_cast<kx_md2*>(md2);
}

// Building a Need records nothing; the text becomes the last error only when Guard finds the need
// unmet.
inline Need NeedModel(const kx_model* model) noexcept {
    return NeedObject(model, "no model (null pointer)");
}
inline Need NeedMotion(const kx_motion* motion) noexcept {
    return NeedObject(motion, "no motion (null pointer)");
}
inline Need NeedState(const kx_model_state* state) noexcept {
    return NeedObject(state, "no model state (null pointer)");
}
inline Need NeedMeshState(const kx_mesh_state* meshState) noexcept {
    return NeedObject(meshState, "no mesh state (null pointer)");
}
inline Need NeedTrackData(const kx_track_data* data) noexcept {
    return NeedObject(data, "no track data (null pointer)");
}
// Gives the leftmost unmet need, so its cause is the one reported; nest calls for three or more.
// Both arguments are evaluated before the call, so neither may dereference an object that the
// other one checks.
inline Need Both(Need first, Need second) noexcept {
    return first.met ? second : first;
}

// Building a std::string from null is undefined, so null becomes "". The copy may throw when
// memory runs out, so call it inside Guard's work.
inline std::string PathOf(const char* path) {
    return path ? std::string(path) : std::string();
}

// A failing call whose engine side left no cause of its own still explains itself.
inline void EnsureCause(const char* format, const std::string& detail) {
    // Only an empty last error is replaced. The format needs exactly one %s, which takes the
    // detail.
    if (*io::LastError() == '\0')
        io::SetLastError(format, detail.c_str());
}

}  // namespace kx::facade
