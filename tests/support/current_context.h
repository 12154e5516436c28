// Whether this thread has an OpenGL context current, asked of the system's context layer (EGL,
// or WGL on Windows) rather than of the engine, for tests of which context a call leaves current.
#pragma once

namespace kx::test {

bool HasCurrentContext();

}  // namespace kx::test
