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
        private readonly IntPtr mpSModel;

        internal SkeletalModel_cs(IntPtr model) : base(model)
        {
            mpSModel = model;
        }

        /// <summary><see cref="ModelEnum_cs.SKELETAL"/>, as the engine model answers.</summary>
        public override ModelEnum_cs GetModelType() =>
            EngineEnums.ModelTypeFromEngine(Native.ModelGetModelType(SInner()));

        /// <inheritdoc/>
        public override int InitTexture(int generateTexture) => Native.ModelInitTexture(SInner(), generateTexture);

        /// <inheritdoc/>
        public override void GenerateTexture() => Native.ModelGenerateTexture(SInner());

        /// <inheritdoc/>
        public override void DeleteTexture() => Native.ModelDeleteTexture(SInner());

        /// <inheritdoc/>
        public override SkeletalMotion_cs GetMotion(uint id) => new SkeletalMotion_cs(Native.ModelGetMotion(SInner(), id));

        /// <inheritdoc/>
        public override SkeletalMotion_cs GetMotionAt(int index) => new SkeletalMotion_cs(MotionAt(index));

        private IntPtr SInner() => Wrapper.Live(mpSModel, nameof(SkeletalModel_cs));
    }

    /// <summary>A motion of a skeletal model: keyed curves per bone. The graphics server owns it.</summary>
    public class SkeletalMotion_cs : Motion_cs
    {
        internal SkeletalMotion_cs(IntPtr motion) : base(motion) { }

        /// <summary>The motion's kind, as the engine motion answers.</summary>
        public override ModelEnum_cs GetModelType() =>
            EngineEnums.ModelTypeFromEngine(Native.MotionGetModelType(Inner()));
    }

    /// <summary>The skinned vertices of one update of a skeletal model state.</summary>
    public class SkeletalMeshState_cs : MeshState_cs
    {
        /// <summary>A wrapper that holds no mesh state until <see cref="MeshState_cs.SetInner"/>.</summary>
        public SkeletalMeshState_cs() { }

        // The engine mesh state lives inside its model state, which a forgotten wrapper's
        // finaliser hands over for deletion: while a caller still holds this wrapper, its state
        // must stay reachable, or the wrapper would dangle without any call of the caller's.
        internal SkeletalMeshState_cs(SkeletalModelState_cs owner)
        {
            Owner = owner;
        }

        /// <summary>The model state whose mesh state this wrapper shows; null for one the caller made.</summary>
        internal SkeletalModelState_cs? Owner { get; }

        /// <summary><see cref="ModelEnum_cs.SKELETAL"/>.</summary>
        public override ModelEnum_cs GetModelType() => ModelEnum_cs.SKELETAL;
    }

    /// <summary>
    /// An animated instance of a skeletal model, from <see cref="Server_cs.GetSkeletalModelState"/>.
    /// The wrapper owns the state: <see cref="Dispose"/> takes its mesh states out of the graphics
    /// server's render lists and deletes it. The state must not outlive its model. Every
    /// <see cref="Update"/> returns the same <see cref="SkeletalMeshState_cs"/>.
    /// </summary>
    /// <remarks>
    /// A state that is never disposed is not deleted on the finaliser thread, which would race the
    /// frame loop over the render lists: the finaliser only hands it over, and the next
    /// <see cref="Server_cs.Update"/>, <see cref="Server_cs.GetSkeletalModelState"/> or
    /// <see cref="Dispose"/> deletes it on that caller's thread. A state whose
    /// <see cref="SkeletalMeshState_cs"/> is still held counts as held itself.
    /// </remarks>
    public sealed class SkeletalModelState_cs : ModelState_cs, IDisposable
    {
        private static readonly OrphanQueue sOrphans = new(Native.ModelStateDestroy);

        private readonly EngineHandle mpSModelState;
        private readonly SkeletalMeshState_cs mMeshState;

        internal SkeletalModelState_cs(IntPtr state) : base(state)
        {
            mpSModelState = new EngineHandle(state, Native.ModelStateDestroy, sOrphans.HandOver);
            mMeshState = new SkeletalMeshState_cs(this);
        }

        /// <summary>States left to the finaliser and not yet deleted.</summary>
        internal static int OrphanCount => sOrphans.Count;

        /// <summary><see cref="ModelEnum_cs.SKELETAL"/>, without asking the engine.</summary>
        public override ModelEnum_cs GetModelType() => ModelEnum_cs.SKELETAL;

        /// <summary>Advances the state and returns this state's one <see cref="SkeletalMeshState_cs"/>,
        /// now wrapping the skinned first mesh (zero for a model without meshes).</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public override SkeletalMeshState_cs Update(float dtime) => Show(Native.ModelStateUpdate(Inner(), dtime));

        internal override SkeletalMeshState_cs Show(IntPtr meshState)
        {
            mMeshState.SetInner(meshState);
            return mMeshState;
        }

        /// <summary>A new wrapper of the skeletal model the state plays.</summary>
        /// <exception cref="ObjectDisposedException">The state has been disposed.</exception>
        public override SkeletalModel_cs GetModel() => new SkeletalModel_cs(Native.ModelStateGetModel(Inner()));

        /// <summary>Detaches the state's mesh states from the graphics server and deletes the
        /// state; later calls do nothing.</summary>
        public void Dispose()
        {
            mpModelState = IntPtr.Zero;
            mMeshState.SetInner(IntPtr.Zero);
            mpSModelState.Dispose();
            DestroyOrphans();
        }

        internal override IntPtr Inner()
        {
            ObjectDisposedException.ThrowIf(mpSModelState.IsClosed, this);
            return base.Inner();
        }

        internal static void DestroyOrphans() => sOrphans.DestroyAll();
    }
}
