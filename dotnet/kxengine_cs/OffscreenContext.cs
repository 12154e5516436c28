using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// A headless OpenGL context (compatibility profile, or core profile 3.3 on request, with a
    /// pbuffer of a given size) for tests, tools and the demo. It is current on one thread at a time: make it current on the
    /// thread that draws, and release it there before another thread makes it current.
    /// </summary>
    /// <remarks>
    /// A context that is never disposed is not destroyed on the finaliser thread, which holds no
    /// context of its own and must not reach EGL or OpenGL. The finaliser only hands the engine
    /// pointer over; the next <see cref="OffscreenContext"/> that is created or disposed destroys
    /// it on that caller's thread. Dispose contexts to free them at once.
    /// </remarks>
    public sealed partial class OffscreenContext : IDisposable
    {
        private static readonly OrphanQueue sOrphans = new(Native.OffscreenDestroy);

        private readonly EngineHandle mpContext;

        /// <summary>
        /// Creates a <paramref name="width"/> x <paramref name="height"/> context and makes it
        /// current on the calling thread.
        /// </summary>
        /// <exception cref="InvalidOperationException">The context cannot be created; the message
        /// is the engine's cause, e.g. an empty size or no EGL display.</exception>
        public OffscreenContext(int width, int height) : this(width, height, false) { }

        /// <summary>
        /// Creates a <paramref name="width"/> x <paramref name="height"/> context and makes it
        /// current on the calling thread: with <paramref name="coreProfile"/> a core-profile
        /// OpenGL 3.3 context, in which the render pass cannot draw (draw from
        /// <see cref="DrawData_cs"/> with buffers and shaders, loading the functions through
        /// <see cref="GetProcAddress"/>), otherwise a compatibility-profile one.
        /// </summary>
        /// <exception cref="InvalidOperationException">The context cannot be created; the message
        /// is the engine's cause, e.g. an empty size or no EGL display.</exception>
        public OffscreenContext(int width, int height, bool coreProfile)
        {
            sOrphans.DestroyAll();
            IntPtr pointer = coreProfile ? Native.OffscreenCreateCore(width, height) : Native.OffscreenCreate(width, height);
            if (pointer == IntPtr.Zero)
            {
                throw new InvalidOperationException(kx.cs.io.LastError_cs.Get());
            }
            mpContext = new EngineHandle(pointer, Native.OffscreenDestroy, sOrphans.HandOver);
            Width = width;
            Height = height;
            IsCoreProfile = coreProfile;
        }

        /// <summary>
        /// The address of an OpenGL function by name, as the context's eglGetProcAddress gives it
        /// (for a loader such as Silk.NET's <c>GL.GetApi</c>); zero for an unknown name.
        /// </summary>
        public static IntPtr GetProcAddress(string name) => Native.OffscreenProcAddress(name);

        /// <summary>Width of the pbuffer in pixels.</summary>
        public int Width { get; }

        /// <summary>Height of the pbuffer in pixels.</summary>
        public int Height { get; }

        /// <summary>Whether this is a core-profile OpenGL 3.3 context.</summary>
        public bool IsCoreProfile { get; }

        /// <summary>Contexts left to the finaliser and not yet destroyed.</summary>
        internal static int OrphanCount => sOrphans.Count;

        /// <summary>The engine's context, zero after <see cref="Dispose"/>.</summary>
        public IntPtr GetInner() => mpContext.Pointer;

        /// <summary>
        /// Makes the context current on the calling thread. False when another thread holds it;
        /// <see cref="kx.cs.io.LastError_cs.Get"/> then says why.
        /// </summary>
        /// <exception cref="ObjectDisposedException">The context has been disposed.</exception>
        public bool MakeCurrent() => Native.OffscreenMakeCurrent(mpContext) != 0;

        /// <summary>Leaves no context current on the calling thread.</summary>
        /// <exception cref="ObjectDisposedException">The context has been disposed.</exception>
        public void Release() => Native.OffscreenRelease(mpContext);

        /// <summary>
        /// Makes the context current on the calling thread and copies what it shows: <see
        /// cref="Width"/> x <see cref="Height"/> pixels of four bytes (R, G, B, A), top row first.
        /// </summary>
        /// <exception cref="InvalidOperationException">Another thread holds the context; the
        /// message is the engine's cause.</exception>
        /// <exception cref="ObjectDisposedException">The context has been disposed.</exception>
        public byte[] ReadPixels()
        {
            var rgba = new byte[(long)Width * Height * 4];
            if (Native.OffscreenReadPixels(mpContext, rgba, rgba.LongLength) == 0)
            {
                throw new InvalidOperationException(kx.cs.io.LastError_cs.Get());
            }
            return rgba;
        }

        /// <summary>
        /// Destroys the context, releasing it first when it is current on the calling thread.
        /// Later calls do nothing.
        /// </summary>
        public void Dispose()
        {
            mpContext.Dispose();
            sOrphans.DestroyAll();
        }
    }
}
