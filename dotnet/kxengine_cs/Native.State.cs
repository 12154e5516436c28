using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== model states ====

        /// <summary>Detaches the state's mesh states from the server, then deletes it; zero is ignored.</summary>
        [LibraryImport(Library, EntryPoint = "kx_model_state_destroy")]
        internal static partial void ModelStateDestroy(IntPtr state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_get_model_type")]
        internal static partial int ModelStateGetModelType(IntPtr state);

        /// <summary>The state's own mesh state; zero when there is nothing to show.</summary>
        [LibraryImport(Library, EntryPoint = "kx_model_state_update")]
        internal static partial IntPtr ModelStateUpdate(EngineHandle state, float dtime);

        /// <summary>Advances count distinct states on the engine's worker threads and writes their
        /// mesh states; 0, with nothing advanced, when the batch is refused.</summary>
        [LibraryImport(Library, EntryPoint = "kx_model_state_update_all")]
        internal static unsafe partial int ModelStateUpdateAll(IntPtr* states, int count, float dtime, IntPtr* meshStates);

        [LibraryImport(Library, EntryPoint = "kx_model_state_get_model")]
        internal static partial IntPtr ModelStateGetModel(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_get_motion_id")]
        internal static partial uint ModelStateGetMotionId(EngineHandle state, int index);

        /// <summary>Borrowed from the model's motion.</summary>
        [LibraryImport(Library, EntryPoint = "kx_model_state_get_motion_name")]
        internal static partial IntPtr ModelStateGetMotionName(EngineHandle state, int index);

        [LibraryImport(Library, EntryPoint = "kx_model_state_get_num_motions")]
        internal static partial int ModelStateGetNumMotions(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_get_id")]
        internal static partial uint ModelStateGetId(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_get_idle_track_id")]
        internal static partial uint ModelStateGetIdleTrackId(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_set_idle_track")]
        internal static partial int ModelStateSetIdleTrack(EngineHandle state, EngineHandle data);

        [LibraryImport(Library, EntryPoint = "kx_model_state_play_motion")]
        internal static partial int ModelStatePlayMotion(EngineHandle state, uint motionId, float fadeSeconds);

        [LibraryImport(Library, EntryPoint = "kx_model_state_add_track")]
        internal static partial int ModelStateAddTrack(EngineHandle state, EngineHandle data);

        [LibraryImport(Library, EntryPoint = "kx_model_state_append_track")]
        internal static partial int ModelStateAppendTrack(EngineHandle state, EngineHandle data);

        [LibraryImport(Library, EntryPoint = "kx_model_state_decay_track")]
        internal static partial void ModelStateDecayTrack(EngineHandle state, uint trackId);

        [LibraryImport(Library, EntryPoint = "kx_model_state_decay_all_tracks")]
        internal static partial void ModelStateDecayAllTracks(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_remove_track")]
        internal static partial void ModelStateRemoveTrack(EngineHandle state, uint trackId);

        [LibraryImport(Library, EntryPoint = "kx_model_state_remove_all_tracks")]
        internal static partial void ModelStateRemoveAllTracks(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_model_state_is_track_added")]
        internal static partial int ModelStateIsTrackAdded(EngineHandle state, uint trackId);

        [LibraryImport(Library, EntryPoint = "kx_vertex_model_state_get_fps")]
        internal static partial float VertexModelStateGetFps(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_vertex_model_state_set_fps")]
        internal static partial void VertexModelStateSetFps(EngineHandle state, float fps);

        // ==== mesh states ====

        [LibraryImport(Library, EntryPoint = "kx_mesh_state_get_model_type")]
        internal static partial int MeshStateGetModelType(IntPtr meshState);

        [LibraryImport(Library, EntryPoint = "kx_mesh_state_get_id")]
        internal static partial uint MeshStateGetId(IntPtr meshState);
    }
}
