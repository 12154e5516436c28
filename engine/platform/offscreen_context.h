// A headless OpenGL context for tests, tools and the demo: EGL on Mesa's surfaceless platform,
// a compatibility-profile desktop OpenGL context (immediate mode works), or on request a 3.3
// core-profile one for renderers of buffers and shaders, and a pbuffer surface of the requested
// size. Needs no window system; with LIBGL_ALWAYS_SOFTWARE=1 it runs on llvmpipe. On Windows the
// same through WGL, on a window of the requested size that is never shown
// (offscreen_context_win32.cpp). Depends on the system's GL only, not on the engine.
#pragma once

#include <string>

namespace kx::platform {

class OffscreenContext {
  public:
    enum class Profile { Compatibility, Core33 };

    OffscreenContext() = default;
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Creates the context with a width x height pbuffer and makes it current on this thread.
    // On failure returns false and error() says which step failed.
    bool Create(int width, int height, Profile profile = Profile::Compatibility);
    bool MakeCurrent();
    // Leaves no context current on this thread.
    void Release();
    void Destroy();

    bool valid() const { return context != nullptr; }
    int width() const { return surfaceWidth; }
    int height() const { return surfaceHeight; }
    const std::string& error() const { return lastError; }

    // The address of an OpenGL or EGL function by name (eglGetProcAddress; wglGetProcAddress and
    // opengl32.dll on Windows), for loaders of the functions beyond OpenGL 1.1; null when the
    // system knows no such name.
    static void* ProcAddress(const char* name);

  private:
    void* display = nullptr;  // EGLDisplay; on Windows the hidden window's HDC
    void* surface = nullptr;  // EGLSurface; on Windows the HWND
    void* context = nullptr;  // EGLContext; on Windows the HGLRC
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    std::string lastError;

    bool Fail(const std::string& step);
};

}  // namespace kx::platform
