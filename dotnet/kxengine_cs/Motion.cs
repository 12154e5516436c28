using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// One animation clip of a model. The wrapper borrows the engine motion, which lives as long
    /// as its owner (a vertex model owns its motions; the graphics server owns skeletal ones).
    /// While the wrapper is held, so is the model wrapper that handed it out.
    /// </summary>
    /// <remarks>
    /// Every operation but <see cref="GetInner"/> throws <see cref="InvalidOperationException"/>
    /// when the wrapper holds no engine motion (<see cref="Model_cs.GetMotion"/> of an unknown
    /// identifier, or a motion of an owned model that has been released).
    /// </remarks>
    public abstract class Motion_cs
    {
        internal readonly IntPtr mpMotion;

        // Kept reachable so that an owned model is not finalised while its motion is in use.
        private readonly Model_cs mModel;

        private protected Motion_cs(IntPtr motion, Model_cs model)
        {
            mpMotion = motion;
            mModel = model;
        }

        /// <summary>The motion's kind.</summary>
        public abstract ModelEnum_cs GetModelType();

        /// <summary>The motion's own type: <see cref="MotionEnum_cs.CYCLE"/> or <see cref="MotionEnum_cs.OVERLAY"/>.</summary>
        public MotionEnum_cs GetMotionType() => EngineEnums.MotionTypeFromEngine(Read(Native.MotionGetMotionType));

        /// <summary>Sets the motion's own type: <see cref="MotionEnum_cs.CYCLE"/> makes it a cycle,
        /// every other value (<see cref="MotionEnum_cs.DEFAULT"/> too) an overlay.</summary>
        public void SetMotionType(MotionEnum_cs type) =>
            Write(Native.MotionSetMotionType, EngineEnums.MotionTypeToEngine(type));

        /// <summary>Seconds of one pass.</summary>
        public float GetLength() => Read(Native.MotionGetLength);

        /// <summary>Seconds of fade-in for tracks whose attack is 0.</summary>
        public float GetAttackLength() => Read(Native.MotionGetAttackLength);

        /// <summary>Sets the seconds of fade-in for tracks whose attack is 0.</summary>
        public void SetAttackLength(float alen) => Write(Native.MotionSetAttackLength, alen);

        /// <summary>Seconds of fade-out for tracks whose decay is 0.</summary>
        public float GetDecayLength() => Read(Native.MotionGetDecayLength);

        /// <summary>Sets the seconds of fade-out for tracks whose decay is 0.</summary>
        public void SetDecayLength(float dlen) => Write(Native.MotionSetDecayLength, dlen);

        /// <summary>The share of the length that <see cref="SetDefaultLengths"/> ramps over.</summary>
        public float GetRampFactor() => Read(Native.MotionGetRampFactor);

        /// <summary>Sets the share of the length that <see cref="SetDefaultLengths"/> ramps over.</summary>
        public void SetRampFactor(float rf) => Write(Native.MotionSetRampFactor, rf);

        /// <summary>Attack and decay lengths become the length times the ramp factor.</summary>
        public void SetDefaultLengths()
        {
            Native.MotionSetDefaultLengths(Inner());
            GC.KeepAlive(this);
        }

        /// <summary>The motion's name.</summary>
        public string GetName() => Read(motion => Native.Copy(Native.MotionGetName(motion)));

        /// <summary>The motion's identifier: the hash of its name or, when another motion of
        /// another name already held that (names often hash alike), the next free one: the hash
        /// + 1, + 2, ..., skipping 0 and what the model's motions (for skeletal motions, every
        /// loaded resource) hold. Motions of one name share one identifier.</summary>
        public uint GetID() => Read(Native.MotionGetId);

        /// <summary>The wrapped engine motion; zero when there is none.</summary>
        public IntPtr GetInner() => mModel.IsReleased ? IntPtr.Zero : mpMotion;

        internal IntPtr Inner() => Wrapper.Live(GetInner(), GetType().Name);

        /// <summary><paramref name="read"/> of the live engine motion, with this wrapper (and so
        /// its model) held until it returns.</summary>
        private protected T Read<T>(Func<IntPtr, T> read)
        {
            T value = read(Inner());
            GC.KeepAlive(this);
            return value;
        }

        private protected void Write<T>(Action<IntPtr, T> write, T value)
        {
            write(Inner(), value);
            GC.KeepAlive(this);
        }
    }

    /// <summary>A clip of a vertex model: a run of its key frames played at a frame rate.</summary>
    public class VertexMotion_cs : Motion_cs
    {
        internal VertexMotion_cs(IntPtr motion, VertexModel_cs model) : base(motion, model) { }

        /// <summary><see cref="ModelEnum_cs.VERTEX"/>, as the engine motion answers.</summary>
        public override ModelEnum_cs GetModelType() => EngineEnums.ModelTypeFromEngine(Read(Native.MotionGetModelType));

        /// <summary>Frames per second of the motion.</summary>
        public float GetFps() => Read(Native.VertexMotionGetFps);

        /// <summary>Sets the frames per second; the length follows (frames / fps). States made
        /// before keep their own rate.</summary>
        public void SetFps(float fps) => Write(Native.VertexMotionSetFps, fps);
    }
}
