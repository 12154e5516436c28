using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>Three floats as the engine lays out a vector.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeV3
    {
        internal float X;
        internal float Y;
        internal float Z;
    }

    internal static partial class Native
    {
        // ==== models: zero handles answer 0 and leave a cause ====

        [LibraryImport(Library, EntryPoint = "kx_model_get_model_type")]
        internal static partial int ModelGetModelType(EngineHandle model);

        [LibraryImport(Library, EntryPoint = "kx_model_init_texture")]
        internal static partial int ModelInitTexture(EngineHandle model, int generateTexture);

        [LibraryImport(Library, EntryPoint = "kx_model_generate_texture")]
        internal static partial void ModelGenerateTexture(EngineHandle model);

        [LibraryImport(Library, EntryPoint = "kx_model_delete_texture")]
        internal static partial void ModelDeleteTexture(EngineHandle model);

        /// <summary>Borrowed from the model.</summary>
        [LibraryImport(Library, EntryPoint = "kx_model_get_name")]
        internal static partial IntPtr ModelGetName(EngineHandle model);

        [LibraryImport(Library, EntryPoint = "kx_model_get_id")]
        internal static partial uint ModelGetId(EngineHandle model);

        [LibraryImport(Library, EntryPoint = "kx_model_get_size")]
        internal static partial int ModelGetSize(EngineHandle model, out NativeV3 xyz);

        [LibraryImport(Library, EntryPoint = "kx_model_get_center")]
        internal static partial int ModelGetCenter(EngineHandle model, out NativeV3 xyz);

        /// <summary>1 when added; a vertex model adopts a copy and refuses other kinds.</summary>
        [LibraryImport(Library, EntryPoint = "kx_model_add_motion")]
        internal static partial int ModelAddMotion(EngineHandle model, IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_model_get_motion")]
        internal static partial IntPtr ModelGetMotion(EngineHandle model, uint id);

        [LibraryImport(Library, EntryPoint = "kx_model_get_num_motions")]
        internal static partial int ModelGetNumMotions(EngineHandle model);

        [LibraryImport(Library, EntryPoint = "kx_model_get_motion_at")]
        internal static partial IntPtr ModelGetMotionAt(EngineHandle model, int index);

        /// <summary>A new, unregistered model owned by the caller; zero on failure.</summary>
        [LibraryImport(Library, EntryPoint = "kx_vertex_model_load", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial IntPtr VertexModelLoad(string path);

        [LibraryImport(Library, EntryPoint = "kx_vertex_model_save", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int VertexModelSave(string path, EngineHandle model);

        /// <summary>0 for a model the server holds or of another kind; nothing is deleted then.</summary>
        [LibraryImport(Library, EntryPoint = "kx_vertex_model_destroy")]
        internal static partial int VertexModelDestroy(IntPtr model);

        // ==== motions ====

        [LibraryImport(Library, EntryPoint = "kx_motion_get_model_type")]
        internal static partial int MotionGetModelType(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_get_motion_type")]
        internal static partial int MotionGetMotionType(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_set_motion_type")]
        internal static partial void MotionSetMotionType(IntPtr motion, int type);

        [LibraryImport(Library, EntryPoint = "kx_motion_get_length")]
        internal static partial float MotionGetLength(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_get_attack_length")]
        internal static partial float MotionGetAttackLength(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_set_attack_length")]
        internal static partial void MotionSetAttackLength(IntPtr motion, float seconds);

        [LibraryImport(Library, EntryPoint = "kx_motion_get_decay_length")]
        internal static partial float MotionGetDecayLength(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_set_decay_length")]
        internal static partial void MotionSetDecayLength(IntPtr motion, float seconds);

        [LibraryImport(Library, EntryPoint = "kx_motion_get_ramp_factor")]
        internal static partial float MotionGetRampFactor(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_set_ramp_factor")]
        internal static partial void MotionSetRampFactor(IntPtr motion, float factor);

        [LibraryImport(Library, EntryPoint = "kx_motion_set_default_lengths")]
        internal static partial void MotionSetDefaultLengths(IntPtr motion);

        /// <summary>Borrowed from the motion.</summary>
        [LibraryImport(Library, EntryPoint = "kx_motion_get_name")]
        internal static partial IntPtr MotionGetName(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_motion_get_id")]
        internal static partial uint MotionGetId(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_vertex_motion_get_fps")]
        internal static partial float VertexMotionGetFps(IntPtr motion);

        [LibraryImport(Library, EntryPoint = "kx_vertex_motion_set_fps")]
        internal static partial void VertexMotionSetFps(IntPtr motion, float fps);
    }
}
