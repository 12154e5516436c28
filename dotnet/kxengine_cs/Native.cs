using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>
    /// The C ABI of the native engine, one partial file per object family. Strings cross as
    /// UTF-8; strings the engine returns are borrowed and copied at once with <see cref="Copy"/>.
    /// </summary>
    internal static partial class Native
    {
        /// <summary>The name the imports use; <see cref="NativeLibraryLocation"/> resolves it.</summary>
        internal const string Library = "kxengine";

        /// <summary>Copies a borrowed engine string; the engine keeps ownership of the memory.</summary>
        internal static string Copy(IntPtr text) => Marshal.PtrToStringUTF8(text) ?? string.Empty;
    }
}
