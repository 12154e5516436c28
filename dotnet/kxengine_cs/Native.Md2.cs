using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== MD2 import ====

        [LibraryImport(Library, EntryPoint = "kx_md2_load", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial IntPtr Md2Load(string path);

        [LibraryImport(Library, EntryPoint = "kx_md2_destroy")]
        internal static partial void Md2Destroy(IntPtr md2);

        /// <summary>A new, unregistered vertex model owned by the caller; zero for a zero md2.</summary>
        [LibraryImport(Library, EntryPoint = "kx_export_to_vertex_model")]
        internal static partial IntPtr ExportToVertexModel(IntPtr md2);
    }
}
