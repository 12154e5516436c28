using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>The engine's kx_root_displacement: translation x, y, z, then the turn.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeRootDisplacement
    {
        internal float X;
        internal float Y;
        internal float Z;
        internal float Turn;
    }

    internal static partial class Native
    {
        // ==== bone masks ====

        /// <summary>A new mask of weight 0 for the mesh the skeletal state poses; zero when refused.</summary>
        [LibraryImport(Library, EntryPoint = "kx_bone_mask_create")]
        internal static partial IntPtr BoneMaskCreate(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_bone_mask_destroy")]
        internal static partial void BoneMaskDestroy(IntPtr mask);

        [LibraryImport(Library, EntryPoint = "kx_bone_mask_set_subtree", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int BoneMaskSetSubtree(EngineHandle mask, string boneName, float weight);

        /// <summary>names: count pointers to UTF-8 strings.</summary>
        [LibraryImport(Library, EntryPoint = "kx_bone_mask_set_bones")]
        internal static partial int BoneMaskSetBones(EngineHandle mask, IntPtr[] names, int count, float weight);

        [LibraryImport(Library, EntryPoint = "kx_bone_mask_set_weight")]
        internal static partial int BoneMaskSetWeight(EngineHandle mask, int bone, float weight);

        [LibraryImport(Library, EntryPoint = "kx_bone_mask_fill")]
        internal static partial void BoneMaskFill(EngineHandle mask, float weight);

        [LibraryImport(Library, EntryPoint = "kx_bone_mask_get_weight")]
        internal static partial float BoneMaskGetWeight(EngineHandle mask, int bone);

        [LibraryImport(Library, EntryPoint = "kx_bone_mask_num_bones")]
        internal static partial int BoneMaskNumBones(EngineHandle mask);

        /// <summary>mask zero takes the track's mask off.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_model_state_set_track_mask")]
        internal static partial int SkeletalModelStateSetTrackMask(EngineHandle state, uint trackId, IntPtr mask);

        // ==== root motion ====

        [LibraryImport(Library, EntryPoint = "kx_skeletal_model_state_set_root_motion")]
        internal static partial int SkeletalModelStateSetRootMotion(EngineHandle state, int on, int takeTurn);

        [LibraryImport(Library, EntryPoint = "kx_skeletal_model_state_get_root_motion")]
        internal static partial int SkeletalModelStateGetRootMotion(EngineHandle state);

        [LibraryImport(Library, EntryPoint = "kx_skeletal_model_state_get_root_displacement")]
        internal static partial int SkeletalModelStateGetRootDisplacement(EngineHandle state, out NativeRootDisplacement displacement);
    }
}
