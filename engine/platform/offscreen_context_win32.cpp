// The Windows form of the offscreen context: WGL on a window of the requested size that is never
// shown. A pbuffer would be closer to the EGL form, but Wine's pbuffers on Mesa's software
// rasteriser fail in X (BadMatch in PutImage); the hidden window's back buffer works there and on
// Windows alike.
#include "platform/offscreen_context.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstdio>

namespace kx::platform {

namespace {

const wchar_t kWindowClass[] = L"kxengine offscreen";

// A window that is never shown, of the requested size: its back buffer is the surface.
HWND HiddenWindow(int w, int h) {
    static const ATOM windowClass = [] {
        WNDCLASSW c{};
        c.style = CS_OWNDC;
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = kWindowClass;
        return RegisterClassW(&c);
    }();
    if (!windowClass)
        return nullptr;
    return CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool SetFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    const int format = ChoosePixelFormat(dc, &pfd);
    return format && SetPixelFormat(dc, format, &pfd);
}

// wglCreateContextAttribsARB, which WGL hands out only while a context is current: a first,
// plain context on dc fetches it and is deleted again; the calling thread's current context is
// kept.
PFNWGLCREATECONTEXTATTRIBSARBPROC ContextAttribsFunction(HDC dc) {
    const HGLRC first = wglCreateContext(dc);
    if (!first)
        return nullptr;
    const HDC previousDC = wglGetCurrentDC();
    const HGLRC previous = wglGetCurrentContext();
    PFNWGLCREATECONTEXTATTRIBSARBPROC f = nullptr;
    if (wglMakeCurrent(dc, first)) {
        f = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
        wglMakeCurrent(previousDC, previous);
    }
    wglDeleteContext(first);
    return f;
}

}  // namespace

OffscreenContext::~OffscreenContext() {
    Destroy();
}

bool OffscreenContext::Fail(const std::string& step) {
    char code[16];
    std::snprintf(code, sizeof code, "%lu", static_cast<unsigned long>(GetLastError()));
    lastError = step + " failed (Windows error " + code + ")";
    Destroy();
    return false;
}

// wglGetProcAddress knows only what lies beyond OpenGL 1.1; opengl32.dll itself exports the rest.
void* OffscreenContext::ProcAddress(const char* name) {
    if (!name)
        return nullptr;
    const PROC proc = wglGetProcAddress(name);
    const auto address = reinterpret_cast<intptr_t>(proc);
    if (address != 0 && address != 1 && address != 2 && address != 3 && address != -1)
        return reinterpret_cast<void*>(proc);
    const HMODULE gl = GetModuleHandleW(L"opengl32.dll");
    return gl ? reinterpret_cast<void*>(GetProcAddress(gl, name)) : nullptr;
}

bool OffscreenContext::Create(int w, int h, Profile profile) {
    Destroy();
    const HWND window = HiddenWindow(w, h);
    if (!window)
        return Fail("CreateWindowEx");
    surface = window;
    const HDC dc = GetDC(window);
    if (!dc)
        return Fail("GetDC");
    display = dc;
    if (!SetFormat(dc))
        return Fail("SetPixelFormat");
    const PFNWGLCREATECONTEXTATTRIBSARBPROC createContext = ContextAttribsFunction(dc);
    if (!createContext)
        return Fail("wglGetProcAddress(wglCreateContextAttribsARB)");
    const int compatibilityAttribs[] = {WGL_CONTEXT_PROFILE_MASK_ARB,
                                        WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, 0};
    const int coreAttribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                               3,
                               WGL_CONTEXT_MINOR_VERSION_ARB,
                               3,
                               WGL_CONTEXT_PROFILE_MASK_ARB,
                               WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                               0};
    const HGLRC ctx =
        createContext(dc, nullptr, profile == Profile::Core33 ? coreAttribs : compatibilityAttribs);
    if (!ctx)
        return Fail("wglCreateContextAttribsARB");
    context = ctx;
    surfaceWidth = w;
    surfaceHeight = h;
    return MakeCurrent() || Fail("wglMakeCurrent");
}

bool OffscreenContext::MakeCurrent() {
    return context && wglMakeCurrent(static_cast<HDC>(display), static_cast<HGLRC>(context));
}

void OffscreenContext::Release() {
    wglMakeCurrent(nullptr, nullptr);
}

// Only this context is released, never another one that happens to be current.
void OffscreenContext::Destroy() {
    if (context && wglGetCurrentContext() == context)
        Release();
    if (context)
        wglDeleteContext(static_cast<HGLRC>(context));
    if (display)
        ReleaseDC(static_cast<HWND>(surface), static_cast<HDC>(display));
    if (surface)
        DestroyWindow(static_cast<HWND>(surface));
    display = surface = context = nullptr;
    surfaceWidth = surfaceHeight = 0;
}

}  // namespace kx::platform
