using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>
    /// An engine object that a façade wrapper owns. <see cref="SafeHandle"/> makes release happen
    /// once, never while a call is using the pointer, and also when the owner forgets to dispose.
    /// </summary>
    internal sealed class EngineHandle : SafeHandle
    {
        private readonly Action<IntPtr> mRelease;
        private readonly Action<IntPtr> mReleaseFromFinalizer;

        /// <summary>
        /// Owns <paramref name="pointer"/> (zero makes an invalid handle that releases nothing).
        /// <paramref name="release"/> deletes it on dispose; <paramref name="releaseFromFinalizer"/>,
        /// when given, replaces it on the finaliser thread, for objects whose deletion must happen
        /// on a thread of the program's choosing.
        /// </summary>
        internal EngineHandle(IntPtr pointer, Action<IntPtr> release, Action<IntPtr>? releaseFromFinalizer = null)
            : base(IntPtr.Zero, ownsHandle: true)
        {
            mRelease = release;
            mReleaseFromFinalizer = releaseFromFinalizer ?? release;
            SetHandle(pointer);
        }

        /// <inheritdoc/>
        public override bool IsInvalid => handle == IntPtr.Zero;

        /// <summary>The engine pointer, zero once released.</summary>
        internal IntPtr Pointer => IsClosed ? IntPtr.Zero : handle;

        /// <inheritdoc/>
        protected override void Dispose(bool disposing)
        {
            if (!disposing && !IsInvalid && !IsClosed)
            {
                mReleaseFromFinalizer(handle);
                SetHandleAsInvalid();
            }
            base.Dispose(disposing);
        }

        /// <inheritdoc/>
        protected override bool ReleaseHandle()
        {
            mRelease(handle);
            return true;
        }
    }
}
