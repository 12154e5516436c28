using System;
using System.Runtime.InteropServices;

namespace kxengine_cs.Tests
{
    /// <summary>Asks EGL itself which context is current, to check the façade's claims.</summary>
    internal static class Egl
    {
        [DllImport("libEGL.so.1")]
        private static extern IntPtr eglGetCurrentContext();

        /// <summary>The context current on the calling thread, zero when none is.</summary>
        internal static IntPtr CurrentContext() => eglGetCurrentContext();
    }
}
