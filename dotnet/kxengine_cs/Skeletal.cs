using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// A skeletal model assembled by the graphics server from a manifest ("km3"), from
    /// <see cref="Server_cs.GetSkeletalModel"/>. The wrapper borrows the model, which the graphics
    /// server owns, and becomes invalid when the server deletes it.
    /// </summary>
    public class SkeletalModel_cs : Model_cs
    {
        internal SkeletalModel_cs(EngineHandle model) : base(model) { }

        /// <summary><see cref="ModelEnum_cs.SKELETAL"/>, as the engine model answers.</summary>
        public override ModelEnum_cs GetModelType() => EngineModelType();

        /// <inheritdoc/>
        public override int InitTexture(int generateTexture) => Native.ModelInitTexture(Inner(), generateTexture);

        /// <inheritdoc/>
        public override void GenerateTexture() => Native.ModelGenerateTexture(Inner());

        /// <inheritdoc/>
        public override void DeleteTexture() => Native.ModelDeleteTexture(Inner());

        /// <inheritdoc/>
        public override SkeletalMotion_cs GetMotion(uint id) => new SkeletalMotion_cs(MotionWithId(id), this);

        /// <inheritdoc/>
        public override SkeletalMotion_cs GetMotionAt(int index) => new SkeletalMotion_cs(MotionAt(index), this);
    }

    /// <summary>A motion of a skeletal model: keyed curves per bone. The graphics server owns it.</summary>
    public class SkeletalMotion_cs : Motion_cs
    {
        internal SkeletalMotion_cs(IntPtr motion, SkeletalModel_cs model) : base(motion, model) { }

        /// <summary>The motion's kind, as the engine motion answers.</summary>
        public override ModelEnum_cs GetModelType() => EngineEnums.ModelTypeFromEngine(Read(Native.MotionGetModelType));
    }

    /// <summary>The skinned vertices of one update of a skeletal model state.</summary>
    public class SkeletalMeshState_cs : MeshState_cs
    {
        /// <summary>A wrapper that holds no mesh state until <see cref="MeshState_cs.SetInner"/>.</summary>
        public SkeletalMeshState_cs() { }

        /// <summary><see cref="ModelEnum_cs.SKELETAL"/>.</summary>
        public override ModelEnum_cs GetModelType() => ModelEnum_cs.SKELETAL;
    }

    /// <summary>
    /// An animated instance of a skeletal model, from <see cref="Server_cs.GetSkeletalModelState"/>.
    /// Every <see cref="Update"/> returns the same <see cref="SkeletalMeshState_cs"/>. Once
    /// disposed, its operations throw <see cref="ObjectDisposedException"/>.
    /// </summary>
    public sealed class SkeletalModelState_cs : ModelState_cs
    {
        internal SkeletalModelState_cs(IntPtr state) : base(state, new SkeletalMeshState_cs()) { }

        /// <summary><see cref="ModelEnum_cs.SKELETAL"/>, without asking the engine.</summary>
        public override ModelEnum_cs GetModelType() => ModelEnum_cs.SKELETAL;

        /// <summary>Advances the state and returns this state's one <see cref="SkeletalMeshState_cs"/>,
        /// now wrapping the skinned first mesh (zero for a model without meshes).</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public override SkeletalMeshState_cs Update(float dtime) => (SkeletalMeshState_cs)Advance(dtime);

        /// <summary>A new wrapper of the skeletal model the state plays.</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public override SkeletalModel_cs GetModel() => new SkeletalModel_cs(PlayedModel());

        /// <summary>
        /// Attaches a copy of <paramref name="mask"/> to the track with identifier
        /// <paramref name="trackID"/>, now and whenever it plays again: the track's weight at each
        /// bone is scaled by the mask's weight there. Null takes the track's mask off. Later
        /// changes to the mask do not reach the state until it is set again.
        /// </summary>
        /// <returns>False for identifier 0, a mask made for another mesh, or (with null) a track
        /// without a mask.</returns>
        /// <exception cref="ObjectDisposedException">The state or the mask has been disposed.</exception>
        public bool SetTrackMask(uint trackID, BoneMask_cs? mask)
        {
            bool set = mask is null
                ? Native.SkeletalModelStateSetTrackMask(Inner(), trackID, IntPtr.Zero) != 0
                : mask.Inner().Use(p => Native.SkeletalModelStateSetTrackMask(Inner(), trackID, p) != 0);
            GC.KeepAlive(mask);
            return set;
        }

        /// <summary>
        /// Turns root motion on or off. While it is on, every <see cref="Update"/> leaves the root
        /// bone over its bind-pose place (its height still moves) and, with
        /// <paramref name="takeTurn"/>, facing the bind pose's way; the displacement its tracks
        /// made is reported by <see cref="GetRootDisplacement"/> for the caller to move the
        /// character by. Turning it on or off starts from no displacement.
        /// </summary>
        /// <param name="on">Take the root's motion out of the pose.</param>
        /// <param name="takeTurn">Also its turn about the up axis.</param>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public void SetRootMotion(bool on, bool takeTurn = false) =>
            Native.SkeletalModelStateSetRootMotion(Inner(), on ? 1 : 0, takeTurn ? 1 : 0);

        /// <summary>Whether root motion is on (<see cref="SetRootMotion"/>).</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public bool GetRootMotion() => Native.SkeletalModelStateGetRootMotion(Inner()) != 0;

        /// <summary>
        /// What the latest <see cref="Update"/> moved the character by, in the model's own axes
        /// (y up): a translation in the ground plane and a turn about +y in radians
        /// (counter-clockwise seen from above). Zero while root motion is off.
        /// </summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public RootDisplacement_cs GetRootDisplacement()
        {
            Native.SkeletalModelStateGetRootDisplacement(Inner(), out NativeRootDisplacement d);
            return new RootDisplacement_cs(new kx.cs.math.V3_cs(d.X, d.Y, d.Z), d.Turn);
        }

        internal override EngineHandle Inner()
        {
            ObjectDisposedException.ThrowIf(mpModelState.IsClosed, this);
            return base.Inner();
        }
    }

    /// <summary>
    /// What one update of a skeletal state with root motion moved the character by
    /// (<see cref="SkeletalModelState_cs.GetRootDisplacement"/>), in the model's own axes, y up.
    /// </summary>
    /// <param name="Translation">The move in the ground plane (y is 0).</param>
    /// <param name="Turn">The turn about +y in radians, counter-clockwise seen from above.</param>
    public readonly record struct RootDisplacement_cs(kx.cs.math.V3_cs Translation, float Turn);
}
