using System;

namespace kx.cs
{
    /// <summary>The checks every wrapper makes before it hands a pointer to the engine.</summary>
    internal static class Wrapper
    {
        /// <summary>
        /// <paramref name="pointer"/>, or an <see cref="InvalidOperationException"/> when it is
        /// zero: a null engine pointer would crash the process in native code.
        /// </summary>
        internal static IntPtr Live(IntPtr pointer, string wrapper)
        {
            if (pointer == IntPtr.Zero)
            {
                throw new InvalidOperationException(
                    $"This {wrapper} holds no engine object (a failed load, an unknown identifier, or a released object).");
            }
            return pointer;
        }

        /// <summary><paramref name="handle"/>, or an <see cref="InvalidOperationException"/> when
        /// it holds no engine object (never did, or has been released).</summary>
        internal static EngineHandle Live(EngineHandle handle, string wrapper)
        {
            Live(handle.Pointer, wrapper);
            return handle;
        }

        /// <summary><paramref name="index"/> when it lies in 0 to <paramref name="count"/> - 1;
        /// the exception names the <paramref name="items"/> when there are none.</summary>
        internal static int InRange(int index, int count, string paramName, string items = "entries")
        {
            if (count <= 0)
            {
                throw new ArgumentOutOfRangeException(paramName, index, $"There are no {items}, so no index finds one.");
            }
            if (index < 0 || index >= count)
            {
                throw new ArgumentOutOfRangeException(paramName, index, $"The index must lie in 0 to {count - 1}.");
            }
            return index;
        }
    }
}
