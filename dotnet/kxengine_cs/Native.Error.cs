using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== last error ====

        /// <summary>The cause of this thread's latest engine failure, borrowed; never null.</summary>
        [LibraryImport(Library, EntryPoint = "kx_last_error")]
        internal static partial IntPtr LastError();
    }
}
