using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// The record that tells a model state how to play one motion. The wrapper owns its engine
    /// record: <see cref="Dispose"/> deletes it (and so does finalisation, if it was forgotten).
    /// </summary>
    public sealed class TrackData_cs : IDisposable
    {
        internal readonly EngineHandle mpTrackData;

        /// <summary>A record that plays motion 0 as its own type says, at weight and speed 1,
        /// without delay, attack or decay of its own, never fading out by itself.</summary>
        /// <exception cref="OutOfMemoryException">The engine cannot make the record.</exception>
        public TrackData_cs()
        {
            IntPtr data = Native.TrackDataCreate();
            if (data == IntPtr.Zero)
            {
                throw new OutOfMemoryException(kx.cs.io.LastError_cs.Get());
            }
            mpTrackData = new EngineHandle(data, Native.TrackDataDestroy);
        }

        /// <summary>
        /// Writes every field (hasAppended stays as it is). A <paramref name="decayStart"/> of
        /// exactly -1 means never and is stored as infinity; a <paramref name="motionType"/> other
        /// than the three of <see cref="MotionEnum_cs"/> leaves the stored type.
        /// </summary>
        /// <param name="id">Identifier of the motion to play, and of the track.</param>
        /// <param name="motionType">Cycle, overlay, or default (the motion's own type).</param>
        /// <param name="weightfactor">Carried with the track.</param>
        /// <param name="timefactor">Track seconds per real second.</param>
        /// <param name="attack">Seconds of fade-in; 0 takes the motion's attack length.</param>
        /// <param name="decay">Seconds of fade-out; 0 takes the motion's decay length.</param>
        /// <param name="delayStart">Track seconds before the start; negative starts that far in.</param>
        /// <param name="decayStart">Track seconds at which the fade-out begins by itself; -1 for never.</param>
        /// <param name="appendedID">For <see cref="ModelState_cs.AppendTrack"/>: the track after which this one starts.</param>
        /// <exception cref="ObjectDisposedException">The record has been disposed.</exception>
        public void Set(uint id, MotionEnum_cs motionType, float weightfactor, float timefactor, float attack,
            float decay, float delayStart, float decayStart, uint appendedID)
        {
            float storedDecayStart = decayStart == -1.0f ? float.PositiveInfinity : decayStart;
            Native.TrackDataSet(mpTrackData, id, EngineEnums.TrackMotionTypeToEngine(motionType), weightfactor,
                timefactor, attack, decay, delayStart, storedDecayStart, appendedID);
        }

        /// <summary>Plays motion <paramref name="id"/> after the track <paramref name="appendedID"/>,
        /// with the defaults of the constructor otherwise.</summary>
        /// <exception cref="ObjectDisposedException">The record has been disposed.</exception>
        public void Set(uint id, MotionEnum_cs motionType, uint appendedID) =>
            Set(id, motionType, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, float.PositiveInfinity, appendedID);

        /// <summary>Plays motion <paramref name="id"/>, with the defaults of the constructor otherwise.</summary>
        /// <exception cref="ObjectDisposedException">The record has been disposed.</exception>
        public void Set(uint id, MotionEnum_cs motionType) =>
            Set(id, motionType, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, float.PositiveInfinity, 0);

        /// <summary>Identifier of the motion to play.</summary>
        public uint ID => Fields().Id;

        /// <summary>The stored type: cycle, overlay or default.</summary>
        public MotionEnum_cs MotionType => (MotionEnum_cs)Fields().MotionType;

        /// <summary>Carried with the track.</summary>
        public float WeightFactor => Fields().WeightFactor;

        /// <summary>Track seconds per real second.</summary>
        public float TimeFactor => Fields().TimeFactor;

        /// <summary>Seconds of fade-in; 0 takes the motion's.</summary>
        public float Attack => Fields().Attack;

        /// <summary>Seconds of fade-out; 0 takes the motion's.</summary>
        public float Decay => Fields().Decay;

        /// <summary>Track seconds before the start.</summary>
        public float DelayStart => Fields().DelayStart;

        /// <summary>Track seconds at which the fade-out begins by itself; infinity for never.</summary>
        public float DecayStart => Fields().DecayStart;

        /// <summary>The track after which this one starts.</summary>
        public uint AppendedID => Fields().AppendedId;

        /// <summary>The owned engine record; zero after <see cref="Dispose"/>.</summary>
        public IntPtr GetInner() => mpTrackData.Pointer;

        /// <summary>Deletes the engine record; later calls do nothing.</summary>
        public void Dispose() => mpTrackData.Dispose();

        private NativeTrackFields Fields()
        {
            Native.TrackDataGet(mpTrackData, out NativeTrackFields fields);
            return fields;
        }
    }
}
