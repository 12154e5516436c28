using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// One animation clip of a model. The wrapper borrows the engine motion, which lives as long
    /// as its owner (a vertex model owns its motions; the graphics server owns skeletal ones).
    /// </summary>
    /// <remarks>
    /// Every operation but <see cref="GetInner"/> throws <see cref="InvalidOperationException"/>
    /// when the wrapper holds no engine motion (<see cref="Model_cs.GetMotion"/> of an unknown
    /// identifier).
    /// </remarks>
    public abstract class Motion_cs
    {
        internal IntPtr mpMotion;

        private protected Motion_cs(IntPtr motion)
        {
            mpMotion = motion;
        }

        /// <summary>The motion's kind.</summary>
        public abstract ModelEnum_cs GetModelType();

        /// <summary>The motion's own type: <see cref="MotionEnum_cs.CYCLE"/> or <see cref="MotionEnum_cs.OVERLAY"/>.</summary>
        public MotionEnum_cs GetMotionType() => EngineEnums.MotionTypeFromEngine(Native.MotionGetMotionType(Inner()));

        /// <summary>Sets the motion's own type: <see cref="MotionEnum_cs.CYCLE"/> makes it a cycle,
        /// every other value (<see cref="MotionEnum_cs.DEFAULT"/> too) an overlay.</summary>
        public void SetMotionType(MotionEnum_cs type) =>
            Native.MotionSetMotionType(Inner(), EngineEnums.MotionTypeToEngine(type));

        /// <summary>Seconds of one pass.</summary>
        public float GetLength() => Native.MotionGetLength(Inner());

        /// <summary>Seconds of fade-in for tracks whose attack is 0.</summary>
        public float GetAttackLength() => Native.MotionGetAttackLength(Inner());

        /// <summary>Sets the seconds of fade-in for tracks whose attack is 0.</summary>
        public void SetAttackLength(float alen) => Native.MotionSetAttackLength(Inner(), alen);

        /// <summary>Seconds of fade-out for tracks whose decay is 0.</summary>
        public float GetDecayLength() => Native.MotionGetDecayLength(Inner());

        /// <summary>Sets the seconds of fade-out for tracks whose decay is 0.</summary>
        public void SetDecayLength(float dlen) => Native.MotionSetDecayLength(Inner(), dlen);

        /// <summary>The share of the length that <see cref="SetDefaultLengths"/> ramps over.</summary>
        public float GetRampFactor() => Native.MotionGetRampFactor(Inner());

        /// <summary>Sets the share of the length that <see cref="SetDefaultLengths"/> ramps over.</summary>
        public void SetRampFactor(float rf) => Native.MotionSetRampFactor(Inner(), rf);

        /// <summary>Attack and decay lengths become the length times the ramp factor.</summary>
        public void SetDefaultLengths() => Native.MotionSetDefaultLengths(Inner());

        /// <summary>The motion's name.</summary>
        public string GetName() => Native.Copy(Native.MotionGetName(Inner()));

        /// <summary>The motion's identifier: the hash of its name.</summary>
        public uint GetID() => Native.MotionGetId(Inner());

        /// <summary>The wrapped engine motion; zero when there is none.</summary>
        public IntPtr GetInner() => mpMotion;

        internal IntPtr Inner() => Wrapper.Live(mpMotion, GetType().Name);
    }

    /// <summary>A clip of a vertex model: a run of its key frames played at a frame rate.</summary>
    public class VertexMotion_cs : Motion_cs
    {
        private readonly IntPtr mpVMotion;

        internal VertexMotion_cs(IntPtr motion) : base(motion)
        {
            mpVMotion = motion;
        }

        /// <summary><see cref="ModelEnum_cs.VERTEX"/>, as the engine motion answers.</summary>
        public override ModelEnum_cs GetModelType() =>
            EngineEnums.ModelTypeFromEngine(Native.MotionGetModelType(VInner()));

        /// <summary>Frames per second of the motion.</summary>
        public float GetFps() => Native.VertexMotionGetFps(VInner());

        /// <summary>Sets the frames per second; the length follows (frames / fps). States made
        /// before keep their own rate.</summary>
        public void SetFps(float fps) => Native.VertexMotionSetFps(VInner(), fps);

        private IntPtr VInner() => Wrapper.Live(mpVMotion, nameof(VertexMotion_cs));
    }
}
