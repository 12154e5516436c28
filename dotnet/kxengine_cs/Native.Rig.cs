using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== sockets and inverse kinematics ====

        /// <summary>The first bone named name in the mesh the state poses, or -1.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_find_bone", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int SkeletalStateFindBone(EngineHandle state, string name);

        /// <summary>The first bone with that identifier, or -1.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_find_bone_id")]
        internal static partial int SkeletalStateFindBoneId(EngineHandle state, uint boneId);

        /// <summary>1 with the bone's world matrix (16 floats, row after row) of the latest update written; 0 for no such bone.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_get_socket")]
        internal static unsafe partial int SkeletalStateGetSocket(EngineHandle state, int bone, float* world);

        /// <summary>1 with the bone's bind-pose frame (16 floats, row after row) written; 0 for no such bone.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_get_bone_frame")]
        internal static unsafe partial int SkeletalStateGetBoneFrame(EngineHandle state, int bone, float* frame);

        /// <summary>placed = offset, then socket.</summary>
        [LibraryImport(Library, EntryPoint = "kx_socket_place")]
        internal static unsafe partial void SocketPlace(float* offset, float* socket, float* placed);

        /// <summary>The new job's index, or -1 for bones that are no chain.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_add_two_bone_ik")]
        internal static partial int SkeletalStateAddTwoBoneIk(EngineHandle state, int upper, int middle, int end);

        /// <summary>The new job's index, or -1 for no such bone or a zero axis.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_add_aim_ik")]
        internal static partial int SkeletalStateAddAimIk(EngineHandle state, int bone, float x, float y, float z);

        /// <summary>1 when set; 0 for no such job.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_set_ik_target")]
        internal static partial int SkeletalStateSetIkTarget(EngineHandle state, int job, float x, float y, float z,
            float weight);

        /// <summary>1 when set; 0 for no such job.</summary>
        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_set_ik_pole")]
        internal static partial int SkeletalStateSetIkPole(EngineHandle state, int job, float x, float y, float z);

        [LibraryImport(Library, EntryPoint = "kx_skeletal_state_clear_ik")]
        internal static partial void SkeletalStateClearIk(EngineHandle state);
    }
}
