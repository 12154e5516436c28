/*
 * Builds an EGL display, pbuffer surface and OpenGL context in that order, and takes them down
 * again. Create stores each handle as soon as it is valid, so when a later step fails, Fail can
 * record the error and let Destroy release just what exists. A non-null display marks an object
 * that has something to tear down, and a non-null context one that can be made current. The error
 * text outlives Destroy, so it can still be read after a failed Create.
 */
#include "platform/offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace kx::platform {

namespace {

EGLDisplay SurfacelessDisplay() {
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // A missing entry point and a refused platform both end in the fallback below.
    if (getPlatformDisplay) {
        EGLDisplay display =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    // Falls back to whatever EGL_PLATFORM selects.
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

OffscreenContext::~OffscreenContext() {
    Destroy();
}

// Returns false in every case, so that Create can return its result directly. A context failure
// with code 0x3003 reads "eglCreateContext failed (EGL error 0x3003)".
bool OffscreenContext::Fail(const std::string& step) {
    char code[16];
    // The code is read before Destroy, whose own EGL calls would overwrite it.
    std::snprintf(code, sizeof code, "0x%04X", eglGetError());
    lastError = step + " failed (EGL error " + code + ")";
    Destroy();
    return false;
}

void* OffscreenContext::ProcAddress(const char* name) {
    return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

bool OffscreenContext::Create(int w, int h, Profile profile) {
    // Calling Create again replaces the old surface and context instead of leaking them.
    Destroy();
    EGLDisplay dpy = SurfacelessDisplay();
    if (dpy == EGL_NO_DISPLAY)
        return Fail("eglGetPlatformDisplay");
    display = dpy;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
        // Nothing has been made on this display yet; with the handle null, the Destroy inside Fail
        // returns at once.
        display = nullptr;
        return Fail("eglInitialize");
    }
    // The bound API is per-thread state that starts as OpenGL ES, so it has to be set before
    // eglCreateContext for a desktop context.
    if (!eglBindAPI(EGL_OPENGL_API))
        return Fail("eglBindAPI(EGL_OPENGL_API)");

    // Attribute and value pairs, closed by EGL_NONE. The colour, alpha and depth sizes are
    // minimums, so the chosen config may have more bits.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    24,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed and still match nothing, hence the test of count; the reported code is
    // then 0x3000, EGL_SUCCESS.
    if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) {
        return Fail("eglChooseConfig");
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface surf = eglCreatePbufferSurface(dpy, config, surfaceAttribs);
    if (surf == EGL_NO_SURFACE)
        return Fail("eglCreatePbufferSurface");
    surface = surf;
    const EGLint compatibilityAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                           EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    const EGLint coreAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  3,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
    // EGL_NO_CONTEXT as the share argument means that textures and buffers are not shared with any
    // other context.
    EGLContext ctx =
        eglCreateContext(dpy, config, EGL_NO_CONTEXT,
                         profile == Profile::Core33 ? coreAttribs : compatibilityAttribs);
    if (ctx == EGL_NO_CONTEXT)
        return Fail("eglCreateContext");
    // Has to be stored before MakeCurrent, which returns false while the member is null.
    context = ctx;
    surfaceWidth = w;
    surfaceHeight = h;
    return MakeCurrent() || Fail("eglMakeCurrent");
}

bool OffscreenContext::MakeCurrent() {
    // Without a context this is false and makes no EGL call; the error text is left as it was. The
    // one surface serves for both drawing and reading.
    return context && eglMakeCurrent(display, surface, surface, context);
}

void OffscreenContext::Release() {
    // This unbinds whichever context is current on the thread, even another object's, which is why
    // Destroy compares contexts before calling it.
    if (display)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The display stays initialised: EGL displays are shared per process, and terminating one
// would pull it from under every other context that is still alive. For the same reason only
// this context is released, never another one that happens to be current.
void OffscreenContext::Destroy() {
    if (!display)
        return;
    // The comparison sees the calling thread only. EGL puts off destroying a context that is
    // current on another thread until it is released there.
    if (context && eglGetCurrentContext() == context)
        Release();
    if (context)
        eglDestroyContext(display, context);
    if (surface)
        eglDestroySurface(display, surface);
    // Null handles make a second Destroy, such as the destructor's after an explicit one, do
    // nothing.
    display = surface = context = nullptr;
    surfaceWidth = surfaceHeight = 0;
}

}  // namespace kx::platform
