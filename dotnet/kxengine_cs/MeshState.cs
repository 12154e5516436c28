using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// What one update of a model state shows, for <see cref="Server_cs.AttachMeshState"/>. The
    /// wrapper borrows the engine mesh state, which its model state owns, and the pointer can be
    /// replaced (<see cref="SetInner"/>).
    /// </summary>
    public abstract class MeshState_cs
    {
        internal IntPtr mpMeshState;

        private protected MeshState_cs() { }

        /// <summary>
        /// The model state whose own mesh state wrapper this is; null for one the caller made. The
        /// engine mesh state lives inside its model state, which a forgotten wrapper's finaliser
        /// hands over for deletion: while a caller still holds this wrapper, its state must stay
        /// reachable, or the wrapper would dangle without any call of the caller's.
        /// </summary>
        internal ModelState_cs? Owner { get; set; }

        /// <summary>The mesh state's kind.</summary>
        public abstract ModelEnum_cs GetModelType();

        /// <summary>The mesh state's identifier (the engine numbers none, so 0).</summary>
        /// <exception cref="InvalidOperationException">The wrapper holds no mesh state yet.</exception>
        public uint GetID()
        {
            uint id = Native.MeshStateGetId(Inner());
            GC.KeepAlive(this);
            return id;
        }

        /// <summary>The wrapped engine mesh state; zero before the first update.</summary>
        public IntPtr GetInner() => mpMeshState;

        /// <summary>Replaces the wrapped engine mesh state and returns this wrapper.</summary>
        public MeshState_cs SetInner(IntPtr pMS)
        {
            mpMeshState = pMS;
            return this;
        }

        internal IntPtr Inner() => Wrapper.Live(mpMeshState, GetType().Name);
    }

    /// <summary>The blended vertices of one update of a vertex model state.</summary>
    public class VertexMeshState_cs : MeshState_cs
    {
        /// <summary>A wrapper that holds no mesh state until <see cref="MeshState_cs.SetInner"/>.</summary>
        public VertexMeshState_cs() { }

        /// <summary><see cref="ModelEnum_cs.VERTEX"/>.</summary>
        public override ModelEnum_cs GetModelType() => ModelEnum_cs.VERTEX;
    }
}
