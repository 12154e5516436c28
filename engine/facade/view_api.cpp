/*
 * Carries view settings between the C struct kx_view and the engine's View. A caller starts from
 * kx_view_defaults, may let kx_view_frame fit the box and azimuth to a model, adjusts fields and
 * passes the struct to kx_view_set. ToC and FromC mirror each other, so a field added to one
 * belongs in the other too, or its value is lost on the way.
 */
#include <algorithm>

#include "facade/handles.h"
#include "foundation/last_error.h"
#include "server/view.h"

namespace {

using kx::facade::AsModel;
using kx::facade::Both;
using kx::facade::Guard;
using kx::facade::NeedModel;
using kx::facade::NeedNothing;
using kx::facade::NeedObject;
using kx::graphics::View;
using kx::graphics::ViewFit;

constexpr const char* kNoView = "no view (null pointer)";

void ToC(const View& v, kx_view& c) {
    c.x = v.x;
    c.y = v.y;
    c.width = v.width;
    c.height = v.height;
    c.lo[0] = v.lo.x, c.lo[1] = v.lo.y, c.lo[2] = v.lo.z;
    c.hi[0] = v.hi.x, c.hi[1] = v.hi.y, c.hi[2] = v.hi.z;
    c.azimuth = v.azimuth;
    c.elevation = v.elevation;
    c.fov_y = v.fovY;
    c.margin = v.margin;
    // The enum's number goes out unchanged, while FromC knows only 1 as SPHERE; a round trip
    // relies on SPHERE having that value.
    c.fit = static_cast<int32_t>(v.fit);
    c.aim_lift = v.aimLift;
    std::copy_n(v.lightDirection, 3, c.light_direction);
    std::copy_n(v.lightDiffuse, 3, c.light_diffuse);
    std::copy_n(v.ambient, 3, c.ambient);
    std::copy_n(v.background, 4, c.background);
    c.clear = v.clear ? 1 : 0;
}

View FromC(const kx_view& c) {
    View v;
    v.x = c.x;
    v.y = c.y;
    v.width = c.width;
    v.height = c.height;
    v.lo = kx::math::V3(c.lo[0], c.lo[1], c.lo[2]);
    v.hi = kx::math::V3(c.hi[0], c.hi[1], c.hi[2]);
    v.azimuth = c.azimuth;
    v.elevation = c.elevation;
    v.fovY = c.fov_y;
    v.margin = c.margin;
    // Every number other than 1 becomes BOX, so a stray 7 cannot turn into an enum value without a
    // name.
    v.fit = c.fit == 1 ? ViewFit::SPHERE : ViewFit::BOX;
    v.aimLift = c.aim_lift;
    std::copy_n(c.light_direction, 3, v.lightDirection);
    std::copy_n(c.light_diffuse, 3, v.lightDiffuse);
    std::copy_n(c.ambient, 3, v.ambient);
    std::copy_n(c.background, 4, v.background);
    v.clear = c.clear != 0;
    return v;
}

bool Frame(kx_model* model, int32_t motionIndex, kx_view* view) {
    // With 3 motions -1 to 2 pass; a model without motions takes only -1. The size is cast to a
    // signed type because against an unsigned one -1 would compare as huge and be refused.
    if (motionIndex < -1 || motionIndex >= int32_t(AsModel(model)->motions.size()))
        return kx::io::Fail("view: motion index %d outside -1 to %d", motionIndex,
                            int(AsModel(model)->motions.size()) - 1);
    const kx::graphics::Framing framing = kx::graphics::FrameModel(*AsModel(model), motionIndex);
    // Only the box and the azimuth are replaced; the other fields stay as the caller set them.
    view->lo[0] = framing.lo.x, view->lo[1] = framing.lo.y, view->lo[2] = framing.lo.z;
    view->hi[0] = framing.hi.x, view->hi[1] = framing.hi.y, view->hi[2] = framing.hi.z;
    view->azimuth = framing.azimuth;
    return true;
}

bool Set(const kx_view* view) {
    kx::io::ClearLastError();
    // SetView judges the values; its refusal becomes one message that lists the possible reasons.
    return kx::graphics::SetView(FromC(*view)) ||
           kx::io::Fail(
               "view %dx%d: an empty viewport, a field that is not finite or a field "
               "of view outside 0 to 180 degrees",
               view->width, view->height);
}

}  // namespace

extern "C" {

void kx_view_defaults(kx_view* view, int32_t width, int32_t height) {
    Guard(NeedObject(view, kNoView), [=] {
        // The defaults come from View itself. Width and height are copied unchecked, so an empty
        // size is reported only by kx_view_set.
        View v;
        v.width = width;
        v.height = height;
        ToC(v, *view);
    });
}
int32_t kx_view_frame(kx_model* model, int32_t motion_index, kx_view* view) {
    return Guard(Both(NeedModel(model), NeedObject(view, kNoView)), 0,
                 [=] { return Frame(model, motion_index, view) ? 1 : 0; });
}
int32_t kx_view_set(const kx_view* view) {
    return Guard(NeedObject(view, kNoView), 0, [=] { return Set(view) ? 1 : 0; });
}

}  // extern "C"
