// The system's OpenGL headers. On Windows gl.h and glu.h want the calling-convention macros of
// windows.h (defined here instead, so that windows.h and its macros such as LoadImage stay out of
// the engine) and stops at OpenGL 1.1; glext.h adds the later names (GL_CLAMP_TO_EDGE).
#pragma once

#ifdef _WIN32
// Spelled as windows.h spells them, so that a later windows.h redefines them identically.
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#ifndef WINAPI
#define WINAPI __stdcall
#endif
#ifndef APIENTRY
#define APIENTRY WINAPI
#endif
#ifndef DECLSPEC_IMPORT
#define DECLSPEC_IMPORT __declspec(dllimport)
#endif
#ifndef WINGDIAPI
#define WINGDIAPI DECLSPEC_IMPORT
#endif
#endif

#include <GL/gl.h>

#ifdef _WIN32
#include <GL/glext.h>
#endif
