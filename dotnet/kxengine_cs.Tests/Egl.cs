using System;
using System.Runtime.InteropServices;

namespace kxengine_cs.Tests
{
    /// <summary>Asks EGL (WGL on Windows) itself which context is current, to check the façade's claims.</summary>
    internal static class Egl
    {
        private const uint ColorBufferBit = 0x4000;

#if KX_WINDOWS
        /// <summary>The system's OpenGL library, for the tests' own GL calls.</summary>
        internal const string GlLibrary = "opengl32.dll";

        // On Windows the context layer is WGL, in the same library.
        [DllImport(GlLibrary, EntryPoint = "wglGetCurrentContext")]
        private static extern IntPtr eglGetCurrentContext();
#else
        /// <summary>The system's OpenGL library, for the tests' own GL calls.</summary>
        internal const string GlLibrary = "libGL.so.1";

        [DllImport("libEGL.so.1")]
        private static extern IntPtr eglGetCurrentContext();
#endif

        [DllImport(GlLibrary)]
        private static extern void glClearColor(float red, float green, float blue, float alpha);

        [DllImport(GlLibrary)]
        private static extern void glClear(uint mask);

        /// <summary>The context current on the calling thread, zero when none is.</summary>
        internal static IntPtr CurrentContext() => eglGetCurrentContext();

        /// <summary>Fills the current context with one colour.</summary>
        internal static void Clear(float red, float green, float blue)
        {
            glClearColor(red, green, blue, 1.0f);
            glClear(ColorBufferBit);
        }
    }
}
