#include <memory>
#include <new>

#include "facade/guard.h"
#include "facade/kx_api.h"
#include "foundation/last_error.h"
#include "platform/offscreen_context.h"

// The opaque handle of the C ABI is the platform's context itself.
struct kx_offscreen : kx::platform::OffscreenContext {};

namespace {

using kx::facade::Guard;
using kx::facade::NeedNothing;
using kx::facade::NeedObject;

// Matches the largest image side the engine reads; EGL would refuse far larger pbuffers anyway.
constexpr int32_t kMaxSide = 32768;

constexpr const char* kNoContext = "no offscreen context (null pointer)";

kx_offscreen* Create(int32_t width, int32_t height) {
    kx::io::ClearLastError();
    // EGL accepts a 0 x 0 pbuffer, and nothing could be drawn into it.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        kx::io::SetLastError("offscreen context %dx%d: each side must be 1 to %d", width, height,
                             kMaxSide);
        return nullptr;
    }
    auto context = std::make_unique<kx_offscreen>();
    if (!context->Create(width, height)) {
        kx::io::SetLastError("offscreen context %dx%d: %s", width, height,
                             context->error().c_str());
        return nullptr;
    }
    return context.release();
}

}  // namespace

extern "C" {

kx_offscreen* kx_offscreen_create(int32_t width, int32_t height) {
    return Guard(NeedNothing(), static_cast<kx_offscreen*>(nullptr),
                 [width, height] { return Create(width, height); });
}
int32_t kx_offscreen_make_current(kx_offscreen* context) {
    return Guard(NeedObject(context, kNoContext), 0, [context]() -> int32_t {
        if (context->MakeCurrent())
            return 1;
        kx::io::SetLastError("offscreen context: cannot make it current on this thread");
        return 0;
    });
}
void kx_offscreen_release(kx_offscreen* context) {
    Guard(NeedObject(context, kNoContext), [context] { context->Release(); });
}
void kx_offscreen_destroy(kx_offscreen* context) {
    Guard(NeedNothing(), [context] { delete context; });
}

}  // extern "C"
