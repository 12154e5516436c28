using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== graphics server: an uninitialised server answers 0 or zero ====

        [LibraryImport(Library, EntryPoint = "kx_server_initialize")]
        internal static partial int ServerInitialize();

        [LibraryImport(Library, EntryPoint = "kx_server_is_initialized")]
        internal static partial int ServerIsInitialized();

        [LibraryImport(Library, EntryPoint = "kx_server_destroy")]
        internal static partial void ServerDestroy();

        [LibraryImport(Library, EntryPoint = "kx_server_clear_data")]
        internal static partial void ServerClearData();

        [LibraryImport(Library, EntryPoint = "kx_server_load", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial uint ServerLoad(string path);

        [LibraryImport(Library, EntryPoint = "kx_server_unload")]
        internal static partial void ServerUnload(uint id);

        [LibraryImport(Library, EntryPoint = "kx_server_is_loaded", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int ServerIsLoaded(string path);

        /// <summary>The registered model of either kind, borrowed; zero if none.</summary>
        [LibraryImport(Library, EntryPoint = "kx_server_get_model")]
        internal static partial IntPtr ServerGetModel(uint id);

        /// <summary>A new state of either kind, owned by the caller; zero if no model has the id.</summary>
        [LibraryImport(Library, EntryPoint = "kx_server_get_model_state")]
        internal static partial IntPtr ServerGetModelState(uint id);

        [LibraryImport(Library, EntryPoint = "kx_server_update")]
        internal static partial void ServerUpdate();

        [LibraryImport(Library, EntryPoint = "kx_server_attach_mesh_state")]
        internal static partial void ServerAttachMeshState(IntPtr meshState);

        [LibraryImport(Library, EntryPoint = "kx_server_remove_mesh_state")]
        internal static partial void ServerRemoveMeshState(IntPtr meshState);

        [LibraryImport(Library, EntryPoint = "kx_server_clear_meshs")]
        internal static partial void ServerClearMeshs();

        [LibraryImport(Library, EntryPoint = "kx_server_reset_options")]
        internal static partial void ServerResetOptions();

        [LibraryImport(Library, EntryPoint = "kx_server_set_option")]
        internal static partial void ServerSetOption(uint option, int state);

        [LibraryImport(Library, EntryPoint = "kx_server_is_option")]
        internal static partial int ServerIsOption(uint option);

        // ==== version ====

        [LibraryImport(Library, EntryPoint = "kx_version")]
        internal static partial IntPtr Version();
    }
}
