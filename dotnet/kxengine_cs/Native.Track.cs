using System;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>The fields of an engine track data record, in its storage order.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeTrackFields
    {
        internal float Attack;
        internal float Decay;
        internal float DelayStart;
        internal float DecayStart;
        internal float WeightFactor;
        internal float TimeFactor;
        internal uint Id;
        internal int MotionType;
        internal uint AppendedId;
        internal int HasAppended;
    }

    internal static partial class Native
    {
        // ==== track data ====

        [LibraryImport(Library, EntryPoint = "kx_track_data_create")]
        internal static partial IntPtr TrackDataCreate();

        [LibraryImport(Library, EntryPoint = "kx_track_data_destroy")]
        internal static partial void TrackDataDestroy(IntPtr data);

        /// <summary>Every field but hasAppended; a motion type outside 0 to 2 keeps the stored one.</summary>
        [LibraryImport(Library, EntryPoint = "kx_track_data_set")]
        internal static partial void TrackDataSet(EngineHandle data, uint id, int motionType, float weightfactor,
            float timefactor, float attack, float decay, float delayStart, float decayStart, uint appendedId);

        [LibraryImport(Library, EntryPoint = "kx_track_data_get")]
        internal static partial int TrackDataGet(EngineHandle data, out NativeTrackFields fields);
    }
}
