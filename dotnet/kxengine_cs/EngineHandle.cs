using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>
    /// The engine object behind a façade wrapper, passed to every native call that takes it.
    /// <see cref="SafeHandle"/> holds the handle for the length of each such call, so a release
    /// asked for meanwhile waits until the call returns. An owning handle releases its object
    /// once: on dispose, or on finalisation when the owner forgot; a borrowing one never does.
    /// </summary>
    internal sealed class EngineHandle : SafeHandle
    {
        private readonly Action<IntPtr>? mRelease;
        private readonly Action<IntPtr>? mReleaseFromFinalizer;

        /// <summary>
        /// Owns <paramref name="pointer"/> (zero makes an invalid handle that releases nothing).
        /// <paramref name="release"/> deletes it on dispose; <paramref name="releaseFromFinalizer"/>,
        /// when given, replaces it on the finaliser thread, for objects whose deletion must happen
        /// on a thread of the program's choosing.
        /// </summary>
        internal EngineHandle(IntPtr pointer, Action<IntPtr> release, Action<IntPtr>? releaseFromFinalizer = null)
            : this(pointer, owns: true)
        {
            mRelease = release;
            mReleaseFromFinalizer = releaseFromFinalizer ?? release;
        }

        private EngineHandle(IntPtr pointer, bool owns) : base(IntPtr.Zero, owns)
        {
            Owns = owns;
            SetHandle(pointer);
        }

        /// <summary>A handle of <paramref name="pointer"/>, an object that someone else deletes.</summary>
        internal static EngineHandle Borrowed(IntPtr pointer) => new(pointer, owns: false);

        /// <summary>True when releasing the handle deletes the engine object.</summary>
        internal bool Owns { get; }

        /// <inheritdoc/>
        public override bool IsInvalid => handle == IntPtr.Zero;

        /// <summary>The engine pointer, zero once released.</summary>
        internal IntPtr Pointer => IsClosed ? IntPtr.Zero : handle;

        /// <summary>
        /// <paramref name="call"/> of the engine pointer (zero once released), with the handle held
        /// until it returns: for native calls that take a null object as an answer of their own.
        /// </summary>
        internal T Use<T>(Func<IntPtr, T> call)
        {
            if (IsClosed)
            {
                return call(IntPtr.Zero);
            }
            bool held = false;
            try
            {
                DangerousAddRef(ref held);
                return call(handle);
            }
            finally
            {
                if (held)
                {
                    DangerousRelease();
                }
            }
        }

        /// <inheritdoc/>
        protected override void Dispose(bool disposing)
        {
            if (!disposing && Owns && !IsInvalid && !IsClosed)
            {
                mReleaseFromFinalizer!(handle);
                SetHandleAsInvalid();
            }
            base.Dispose(disposing);
        }

        /// <inheritdoc/>
        protected override bool ReleaseHandle()
        {
            mRelease!(handle);
            return true;
        }
    }
}
