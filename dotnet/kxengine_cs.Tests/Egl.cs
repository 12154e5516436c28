using System;
using System.Runtime.InteropServices;

namespace kxengine_cs.Tests
{
    /// <summary>Asks EGL itself which context is current, to check the façade's claims.</summary>
    internal static class Egl
    {
        private const uint ColorBufferBit = 0x4000;

        [DllImport("libGL.so.1")]
        private static extern void glClearColor(float red, float green, float blue, float alpha);

        [DllImport("libGL.so.1")]
        private static extern void glClear(uint mask);

        [DllImport("libEGL.so.1")]
        private static extern IntPtr eglGetCurrentContext();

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
