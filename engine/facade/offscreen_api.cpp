#include <memory>

#include "facade/guard.h"
#include "facade/kx_api.h"
#include "foundation/last_error.h"
#include "graphics/gl_api.h"
#include "image/texture.h"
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

kx_offscreen* Create(int32_t width, int32_t height,
                     kx::platform::OffscreenContext::Profile profile) {
    kx::io::ClearLastError();
    // EGL accepts a 0 x 0 pbuffer, and nothing could be drawn into it.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        kx::io::SetLastError("offscreen context %dx%d: each side must be 1 to %d", width, height,
                             kMaxSide);
        return nullptr;
    }
    auto context = std::make_unique<kx_offscreen>();
    if (!context->Create(width, height, profile)) {
        kx::io::SetLastError("offscreen context %dx%d: %s", width, height,
                             context->error().c_str());
        return nullptr;
    }
    return context.release();
}

bool MakeCurrent(kx_offscreen* context) {
    return context->MakeCurrent() ||
           kx::io::Fail("offscreen context: cannot make it current on this thread");
}

// OpenGL keeps the bottom row first; each row is read into its place from the top, so the
// caller gets image order without a second buffer.
bool ReadPixels(kx_offscreen* context, uint8_t* rgba, int64_t size) {
    const int64_t rowBytes = int64_t(context->width()) * 4;
    const int64_t needed = rowBytes * context->height();
    if (!rgba || size < needed)
        return kx::io::Fail("offscreen context %dx%d: a buffer of %lld bytes, %lld needed",
                            context->width(), context->height(), static_cast<long long>(size),
                            static_cast<long long>(needed));
    if (!MakeCurrent(context))
        return false;
    kx::graphics::GlApi& gl = kx::graphics::Gl();
    gl.Finish();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
    gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    for (int y = 0; y < context->height(); ++y) {
        uint8_t* row = rgba + (context->height() - 1 - y) * rowBytes;
        gl.ReadPixels(0, y, context->width(), 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    }
    return true;
}

// The screenshot reads the viewport: it covers the whole pbuffer while the picture is taken.
bool Save(kx_offscreen* context, const char* path) {
    kx::io::ClearLastError();
    if (!path || !*path)
        return kx::io::Fail("offscreen context: no file name to save the picture to");
    if (!MakeCurrent(context))
        return false;
    kx::graphics::GlApi& gl = kx::graphics::Gl();
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    gl.Viewport(0, 0, context->width(), context->height());
    kx::graphics::Texture shot;
    const bool taken = shot.Screenshot("");
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (!taken)
        return false;
    // The framebuffer's alpha says nothing about the picture; the file is opaque.
    shot.SetAlpha(255);
    return shot.SaveImage(path);
}

}  // namespace

extern "C" {

kx_offscreen* kx_offscreen_create(int32_t width, int32_t height) {
    return Guard(NeedNothing(), static_cast<kx_offscreen*>(nullptr), [width, height] {
        return Create(width, height, kx::platform::OffscreenContext::Profile::Compatibility);
    });
}
kx_offscreen* kx_offscreen_create_core(int32_t width, int32_t height) {
    return Guard(NeedNothing(), static_cast<kx_offscreen*>(nullptr), [width, height] {
        return Create(width, height, kx::platform::OffscreenContext::Profile::Core33);
    });
}
void* kx_offscreen_proc_address(const char* name) {
    return Guard(NeedNothing(), static_cast<void*>(nullptr),
                 [name] { return kx::platform::OffscreenContext::ProcAddress(name); });
}
int32_t kx_offscreen_make_current(kx_offscreen* context) {
    return Guard(NeedObject(context, kNoContext), 0,
                 [context] { return MakeCurrent(context) ? 1 : 0; });
}
int32_t kx_offscreen_read_pixels(kx_offscreen* context, uint8_t* rgba, int64_t size) {
    return Guard(NeedObject(context, kNoContext), 0,
                 [=] { return ReadPixels(context, rgba, size) ? 1 : 0; });
}
void kx_offscreen_release(kx_offscreen* context) {
    Guard(NeedObject(context, kNoContext), [context] { context->Release(); });
}
int32_t kx_offscreen_save(kx_offscreen* context, const char* path) {
    return Guard(NeedObject(context, kNoContext), 0, [=] { return Save(context, path) ? 1 : 0; });
}
void kx_offscreen_destroy(kx_offscreen* context) {
    Guard(NeedNothing(), [context] { delete context; });
}

}  // extern "C"
