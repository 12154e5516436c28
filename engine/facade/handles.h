// The opaque handles of the C ABI and the engine objects behind them. A handle always carries
// the base-class pointer (Model*, Motion*, ModelState*, const MeshState*), so a cast back is
// exact whatever the concrete kind.
#pragma once

#include <string>
#include <type_traits>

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

// The casts between one handle type and the engine class behind it: called on a handle, the
// object (const when the handle is); Of gives the handle of an object, where one of a derived
// class is converted to the class behind the handle first. A Handle that is const is handed out
// read-only and has only the const cast.
template <typename Handle, typename Object>
struct HandleCast {
    Object* operator()(Handle* p) const { return reinterpret_cast<Object*>(p); }
    const Object* operator()(const Handle* p) const requires(!std::is_const_v<Handle>) {
        return reinterpret_cast<const Object*>(p);
    }
    static Handle* Of(Object* object) { return reinterpret_cast<Handle*>(object); }
};

inline constexpr HandleCast<kx_model, graphics::Model> AsModel;
inline constexpr HandleCast<kx_motion, graphics::Motion> AsMotion;
inline constexpr HandleCast<kx_model_state, graphics::ModelState> AsState;
inline constexpr HandleCast<const kx_mesh_state, const graphics::MeshState> AsMeshState;
inline constexpr HandleCast<kx_track_data, graphics::TrackData> AsTrackData;
inline constexpr HandleCast<kx_md2, md2::Md2> AsMd2;

template <typename... Casts>
struct HandleOf : Casts... {
    using Casts::Of...;
};

// The handle of an engine object, by the class behind each handle type.
template <typename Object>
auto* ToHandle(Object* object) {
    return HandleOf<decltype(AsModel), decltype(AsMotion), decltype(AsState), decltype(AsMeshState),
                    decltype(AsTrackData), decltype(AsMd2)>::Of(object);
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
