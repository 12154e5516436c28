using System;
using System.Runtime.InteropServices;
using kx.cs.graphics;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== draw data ====

        /// <summary>New draw data of the mesh the mesh state shows, owned by the caller; zero on failure.</summary>
        [LibraryImport(Library, EntryPoint = "kx_draw_data_create")]
        internal static partial IntPtr DrawDataCreate(IntPtr meshState);

        [LibraryImport(Library, EntryPoint = "kx_draw_data_destroy")]
        internal static partial void DrawDataDestroy(IntPtr data);

        [LibraryImport(Library, EntryPoint = "kx_draw_data_num_vertices")]
        internal static partial int DrawDataNumVertices(EngineHandle data);

        /// <summary>Borrowed from the draw data, count entries.</summary>
        [LibraryImport(Library, EntryPoint = "kx_draw_data_indices")]
        internal static unsafe partial uint* DrawDataIndices(EngineHandle data, out int count);

        /// <summary>Borrowed from the draw data, count entries.</summary>
        [LibraryImport(Library, EntryPoint = "kx_draw_data_batches")]
        internal static unsafe partial DrawBatch_cs* DrawDataBatches(EngineHandle data, out int count);

        [LibraryImport(Library, EntryPoint = "kx_draw_data_influences_per_vertex")]
        internal static partial int DrawDataInfluencesPerVertex(EngineHandle data);

        /// <summary>Borrowed from the draw data, count entries; zero for vertex models.</summary>
        [LibraryImport(Library, EntryPoint = "kx_draw_data_influences")]
        internal static unsafe partial BoneInfluences_cs* DrawDataInfluences(EngineHandle data, out int count);

        [LibraryImport(Library, EntryPoint = "kx_draw_data_num_textures")]
        internal static partial int DrawDataNumTextures(EngineHandle data);

        [LibraryImport(Library, EntryPoint = "kx_draw_data_get_texture")]
        internal static partial int DrawDataGetTexture(EngineHandle data, int index, out DrawTexture_cs texture);

        /// <summary>1 when the mesh state's vertices were written into the floatCount floats at vertices.</summary>
        [LibraryImport(Library, EntryPoint = "kx_draw_data_fill")]
        internal static unsafe partial int DrawDataFill(EngineHandle data, IntPtr meshState, float* vertices, int floatCount);

        /// <summary>Borrowed from the mesh state until its next update, 16 floats per bone; zero for vertex mesh states.</summary>
        [LibraryImport(Library, EntryPoint = "kx_mesh_state_bone_palette")]
        internal static unsafe partial float* MeshStateBonePalette(IntPtr meshState, out int boneCount);

        /// <summary>1 when set; 0 for a vertex mesh state.</summary>
        [LibraryImport(Library, EntryPoint = "kx_mesh_state_set_skin_vertices")]
        internal static partial int MeshStateSetSkinVertices(IntPtr meshState, int skin);
    }
}
