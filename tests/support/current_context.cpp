/*
 * Compares the calling thread's current context with the system's no-context value: null under
 * WGL, EGL_NO_CONTEXT under EGL.
 */
#include "support/current_context.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <EGL/egl.h>
#endif

namespace kx::test {

bool HasCurrentContext() {
#ifdef _WIN32
    return wglGetCurrentContext() != nullptr;
#else
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
#endif
}

}  // namespace kx::test
