using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== offscreen OpenGL context ====

        /// <summary>Creates a context and makes it current on this thread; zero on failure.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_create")]
        internal static partial IntPtr OffscreenCreate(int width, int height);

        /// <summary>Creates a core-profile OpenGL 3.3 context and makes it current on this thread; zero on failure.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_create_core")]
        internal static partial IntPtr OffscreenCreateCore(int width, int height);

        /// <summary>The address of an OpenGL function by name (eglGetProcAddress); zero when unknown.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_proc_address", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial IntPtr OffscreenProcAddress(string name);

        /// <summary>Makes the context current on this thread; 0 when another thread holds it.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_make_current")]
        internal static partial int OffscreenMakeCurrent(EngineHandle context);

        /// <summary>Leaves no context current on this thread.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_release")]
        internal static partial void OffscreenRelease(EngineHandle context);

        /// <summary>Copies the pbuffer as RGBA rows, top row first; 0 when the buffer is short or another thread holds the context.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_read_pixels")]
        internal static partial int OffscreenReadPixels(EngineHandle context, [Out] byte[] rgba, long size);

        /// <summary>Deletes the context; zero is ignored.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_destroy")]
        internal static partial void OffscreenDestroy(IntPtr context);
    }
}
