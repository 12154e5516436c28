using System;
using System.Numerics;
using kx.cs.io;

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

        /// <summary>The index of the first bone named <paramref name="name"/> in the mesh the state
        /// poses, for <see cref="GetSocket"/> and the inverse kinematics; -1 when there is none.</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public int FindBone(string name) => Native.SkeletalStateFindBone(Inner(), name);

        /// <summary>The index of the first bone whose identifier (the one motions address it by)
        /// is <paramref name="boneId"/>; -1 when there is none.</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public int FindBone(uint boneId) => Native.SkeletalStateFindBoneId(Inner(), boneId);

        /// <summary>
        /// A socket: the world matrix that bone <paramref name="bone"/> skinned its vertices with in
        /// the latest <see cref="Update"/> (the identity before the first), inverse kinematics
        /// included, in the model's space. Row vectors, as <see cref="Vector3.Transform(Vector3, Matrix4x4)"/>
        /// takes them: a bind-pose point p of the bone goes to <c>Vector3.Transform(p, socket)</c>.
        /// </summary>
        /// <exception cref="ArgumentOutOfRangeException">No such bone.</exception>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public unsafe Matrix4x4 GetSocket(int bone)
        {
            Matrix4x4 world;
            if (Native.SkeletalStateGetSocket(Inner(), bone, (float*)&world) == 0)
                throw new ArgumentOutOfRangeException(nameof(bone), bone, LastError_cs.Get());
            return world;
        }

        /// <summary>
        /// The bone's own frame in the bind pose: the bone's origin at (0, 0, 0), +z along the bone
        /// towards its target, +y towards its up point, taken into the model's bind pose. A grip in
        /// the bone's frame, multiplied by it, is a grip in the bind pose for
        /// <see cref="PlaceAtSocket"/>.
        /// </summary>
        /// <exception cref="ArgumentOutOfRangeException">No such bone.</exception>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public unsafe Matrix4x4 GetBoneFrame(int bone)
        {
            Matrix4x4 frame;
            if (Native.SkeletalStateGetBoneFrame(Inner(), bone, (float*)&frame) == 0)
                throw new ArgumentOutOfRangeException(nameof(bone), bone, LastError_cs.Get());
            return frame;
        }

        /// <summary>
        /// Where a prop (a sword, a hat: another model) goes in this character's model space: its
        /// <paramref name="grip"/> in the bind pose (one in the bone's frame times
        /// <see cref="GetBoneFrame"/>), then the <paramref name="socket"/> of <see cref="GetSocket"/>.
        /// Follow it with the character's own model matrix and draw the prop with the product.
        /// </summary>
        public static unsafe Matrix4x4 PlaceAtSocket(Matrix4x4 grip, Matrix4x4 socket)
        {
            Matrix4x4 placed;
            Native.SocketPlace((float*)&grip, (float*)&socket, (float*)&placed);
            return placed;
        }

        /// <summary>
        /// Adds a two-bone chain (thigh, shin, foot; upper arm, forearm, hand: each the parent of the
        /// next) whose end joint reaches for the target of <see cref="SetIkTarget"/>, its middle
        /// joint bending towards the pole of <see cref="SetIkPole"/> (at first +z). Joints are the
        /// bones' origins. Jobs run in every update after the pose and before the skin, in the order
        /// added; a new one has weight 0 and changes nothing until given a weight.
        /// </summary>
        /// <returns>The job's index.</returns>
        /// <exception cref="ArgumentException">The bones are no such chain.</exception>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public int AddTwoBoneIk(int upper, int middle, int end) =>
            JobOrThrow(Native.SkeletalStateAddTwoBoneIk(Inner(), upper, middle, end));

        /// <summary>
        /// Adds an aim job that turns bone <paramref name="bone"/> (a head, an eye) so that its
        /// <paramref name="forward"/> axis, a direction in the model's bind pose, points at the
        /// target of <see cref="SetIkTarget"/>. A new job has weight 0.
        /// </summary>
        /// <returns>The job's index.</returns>
        /// <exception cref="ArgumentException">No such bone, or a forward axis of no length.</exception>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public int AddAimIk(int bone, Vector3 forward) =>
            JobOrThrow(Native.SkeletalStateAddAimIk(Inner(), bone, forward.X, forward.Y, forward.Z));

        /// <summary>Sets job <paramref name="job"/>'s target, in the model's space, and its weight,
        /// clamped to 0 to 1: 0 leaves the pose exactly as the tracks made it, 1 reaches (or, out of
        /// reach, points the straight chain at) the target.</summary>
        /// <returns>False for no such job.</returns>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public bool SetIkTarget(int job, Vector3 target, float weight) =>
            Native.SkeletalStateSetIkTarget(Inner(), job, target.X, target.Y, target.Z, weight) != 0;

        /// <summary>Sets the direction, in the model's space, that a two-bone job's middle joint
        /// bends towards (a knee forwards, an elbow backwards); its part along the reach does not
        /// count.</summary>
        /// <returns>False for no such job.</returns>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public bool SetIkPole(int job, Vector3 pole) =>
            Native.SkeletalStateSetIkPole(Inner(), job, pole.X, pole.Y, pole.Z) != 0;

        /// <summary>Removes every inverse kinematics job of the state.</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public void ClearIk() => Native.SkeletalStateClearIk(Inner());

        private static int JobOrThrow(int job) =>
            job >= 0 ? job : throw new ArgumentException(LastError_cs.Get());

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
