using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== path helpers: results are borrowed until the next path helper call on this thread ====

        /// <summary>Everything after the last dot of <paramref name="path"/>, or "".</summary>
        [LibraryImport(Library, EntryPoint = "kx_functions_extension", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial IntPtr FunctionsExtension(string path);
    }
}
