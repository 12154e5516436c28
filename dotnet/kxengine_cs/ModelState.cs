using System;
using System.Collections.Generic;

namespace kx.cs.graphics
{
    /// <summary>
    /// An animated instance of a model: the tracks it plays and, after each
    /// <see cref="Update"/>, the mesh state that shows them. A state must not outlive its model.
    /// The track operations pass a copy of the <see cref="TrackData_cs"/> record taken at the
    /// call; later changes to the record do not reach the state. The wrapper owns the state:
    /// <see cref="Dispose"/> takes its mesh states out of the graphics server's render lists and
    /// deletes it. Every <see cref="Update"/> returns the state's one mesh state wrapper.
    /// </summary>
    /// <remarks>
    /// <para>Every operation but <see cref="GetModelType"/> and <see cref="GetInner"/> throws
    /// <see cref="InvalidOperationException"/> when the wrapper holds no engine state.</para>
    /// <para>A state that is never disposed is not deleted on the finaliser thread, which would
    /// race the frame loop over the render lists: the finaliser only hands it over, and the next
    /// <see cref="Server_cs.Update"/>, <see cref="Server_cs.GetModelState"/>,
    /// <see cref="Server_cs.GetSkeletalModelState"/> or <see cref="Dispose"/> deletes it on that
    /// caller's thread. A state whose mesh state wrapper is still held counts as held itself.</para>
    /// </remarks>
    public abstract class ModelState_cs : IDisposable
    {
        private static readonly OrphanQueue sOrphans = new(Native.ModelStateDestroy);

        internal readonly EngineHandle mpModelState;
        private readonly MeshState_cs mMeshState;

        private protected ModelState_cs(IntPtr state, MeshState_cs meshState)
        {
            mpModelState = new EngineHandle(state, Native.ModelStateDestroy, sOrphans.HandOver);
            mMeshState = meshState;
            mMeshState.Owner = this;
        }

        /// <summary>States left to the finaliser and not yet deleted.</summary>
        internal static int OrphanCount => sOrphans.Count;

        /// <summary>The state's kind.</summary>
        public abstract ModelEnum_cs GetModelType();

        /// <summary>Advances every track by <paramref name="dtime"/> seconds and returns the mesh
        /// state that shows the result, for <see cref="Server_cs.AttachMeshState"/>.</summary>
        public abstract MeshState_cs Update(float dtime);

        /// <summary>A new wrapper of the model the state plays.</summary>
        public abstract Model_cs GetModel();

        /// <summary>
        /// Advances every state of <paramref name="states"/> by the same <paramref name="dtime"/>,
        /// spread over the machine's cores, and returns their mesh states in list order: the very
        /// wrappers, and the very results, that calling <see cref="Update"/> on each state in turn
        /// would give. Vertex and skeletal states may be mixed. The states must not be used from
        /// another thread during the call; drawing stays with the thread that holds the OpenGL
        /// context.
        /// </summary>
        /// <param name="states">Distinct states; each is advanced once.</param>
        /// <param name="dtime">Seconds to advance every state by.</param>
        /// <returns>The mesh state of <c>states[i]</c> at index i.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="states"/> or one of its
        /// entries is null.</exception>
        /// <exception cref="ArgumentException">A state appears twice in the list (no state is
        /// advanced then).</exception>
        /// <exception cref="InvalidOperationException">A state holds no engine state (no state
        /// is advanced then).</exception>
        /// <exception cref="ObjectDisposedException">A skeletal state has been disposed.</exception>
        public static MeshState_cs[] UpdateAll(IReadOnlyList<ModelState_cs> states, float dtime)
        {
            ArgumentNullException.ThrowIfNull(states);
            var handles = new EngineHandle[states.Count];
            for (int i = 0; i < handles.Length; i++)
            {
                ModelState_cs state = states[i] ?? throw new ArgumentNullException(nameof(states), $"State {i} of the list is null.");
                handles[i] = state.Inner();
            }
            var meshes = new IntPtr[handles.Length];
            if (!UpdateHeld(handles, dtime, meshes))
            {
                throw new ArgumentException(kx.cs.io.LastError_cs.Get(), nameof(states));
            }
            var result = new MeshState_cs[meshes.Length];
            for (int i = 0; i < result.Length; i++)
            {
                result[i] = states[i].Show(meshes[i]);
            }
            return result;
        }

        /// <summary>The identifier of the model's motion at <paramref name="index"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="index"/> lies outside 0 to
        /// <see cref="GetNumMotions"/> - 1.</exception>
        public uint GetMotionID(int index) => Native.ModelStateGetMotionId(CheckedIndex(index), index);

        /// <summary>The name of the model's motion at <paramref name="index"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="index"/> lies outside 0 to
        /// <see cref="GetNumMotions"/> - 1.</exception>
        public string GetMotionName(int index) =>
            Native.Copy(Native.ModelStateGetMotionName(CheckedIndex(index), index));

        /// <summary>The number of the model's motions.</summary>
        public int GetNumMotions() => Native.ModelStateGetNumMotions(Inner());

        /// <summary>The state's identifier, a running number of the graphics server from 1.</summary>
        public uint GetID() => Native.ModelStateGetId(Inner());

        /// <summary>The motion identifier of the idle track; 0 before <see cref="SetIdleTrack"/>.</summary>
        public uint GetIdleTrackID() => Native.ModelStateGetIdleTrackId(Inner());

        /// <summary>Makes the motion of <paramref name="data_cs"/> the idle track, which fills
        /// whatever weight the other tracks leave and times the cycle clock; false when the model
        /// has no such motion.</summary>
        /// <remarks>A vertex state shows the idle motion. A skeletal state never samples it: the
        /// weight the tracks leave goes to the rest pose, so a skeletal state with only an idle
        /// track shows its rest pose. To show a motion on either kind, use
        /// <see cref="PlayMotion"/>.</remarks>
        /// <exception cref="ArgumentNullException"><paramref name="data_cs"/> is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="data_cs"/> has been disposed.</exception>
        public bool SetIdleTrack(TrackData_cs data_cs) =>
            Native.ModelStateSetIdleTrack(Inner(), Handle(data_cs)) != 0;

        /// <summary>
        /// Shows motion <paramref name="motionID"/> as a cycle at full weight, the same way on a
        /// vertex and a skeletal state: the motion becomes the idle track, and a cycle track of it
        /// fades in over <paramref name="fadeSeconds"/> while every other cycle track fades out
        /// over the same time, so that the weights add up to 1 throughout the cross-fade. When no
        /// other cycle track shows, there is nothing to fade from and the motion shows at full
        /// weight at once. Overlays play on. A motion that plays already (fading in or at full weight) plays on;
        /// one fading out starts again.
        /// </summary>
        /// <param name="motionID">A motion of the model, e.g. <c>GetMotionID(0)</c>.</param>
        /// <param name="fadeSeconds">Seconds of the cross-fade; 0 shows the motion at full weight
        /// from the next <see cref="Update"/>.</param>
        /// <returns>True when the motion plays; false, with the cause in
        /// <see cref="kx.cs.io.LastError_cs.Get"/> and nothing changed, for a motion the model
        /// lacks or a fade that is negative or not finite.</returns>
        public bool PlayMotion(uint motionID, float fadeSeconds = 0) =>
            Native.ModelStatePlayMotion(Inner(), motionID, fadeSeconds) != 0;

        /// <summary>Plays the motion of <paramref name="data_cs"/> as a new track; true also when
        /// it already plays, false for identifier 0 or a motion the model lacks.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="data_cs"/> is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="data_cs"/> has been disposed.</exception>
        public bool AddTrack(TrackData_cs data_cs) => Native.ModelStateAddTrack(Inner(), Handle(data_cs)) != 0;

        /// <summary>Starts the motion of <paramref name="data_cs"/> when the playing track named by
        /// its appendedID begins to fade out; false when no such track plays.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="data_cs"/> is null.</exception>
        /// <exception cref="ObjectDisposedException"><paramref name="data_cs"/> has been disposed.</exception>
        public bool AppendTrack(TrackData_cs data_cs) =>
            Native.ModelStateAppendTrack(Inner(), Handle(data_cs)) != 0;

        /// <summary>Fades out the track of motion <paramref name="trackID"/>.</summary>
        public void DecayTrack(uint trackID) => Native.ModelStateDecayTrack(Inner(), trackID);

        /// <summary>Fades out every track.</summary>
        public void DecayAllTracks() => Native.ModelStateDecayAllTracks(Inner());

        /// <summary>Stops the track of motion <paramref name="trackID"/> at once.</summary>
        public void RemoveTrack(uint trackID) => Native.ModelStateRemoveTrack(Inner(), trackID);

        /// <summary>Stops every track; the idle motion then plays as an ordinary track.</summary>
        public void RemoveAllTracks() => Native.ModelStateRemoveAllTracks(Inner());

        /// <summary>True while a track of motion <paramref name="trackID"/> plays.</summary>
        public bool IsTrackAdded(uint trackID) => Native.ModelStateIsTrackAdded(Inner(), trackID) != 0;

        /// <summary>The wrapped engine state; zero when there is none.</summary>
        public IntPtr GetInner() => mpModelState.Pointer;

        /// <summary>Detaches the state's mesh states from the graphics server, deletes the state
        /// and clears this wrapper and its mesh state wrapper; later calls do nothing. Other
        /// wrappers of the state must not be used afterwards.</summary>
        public void Dispose()
        {
            mMeshState.SetInner(IntPtr.Zero);
            mpModelState.Dispose();
            DestroyOrphans();
        }

        internal virtual EngineHandle Inner() => Wrapper.Live(mpModelState, GetType().Name);

        /// <summary>Advances the state and points its one mesh state wrapper at the result.</summary>
        private protected MeshState_cs Advance(float dtime) => Show(Native.ModelStateUpdate(Inner(), dtime));

        /// <summary>The engine model the state plays, which the graphics server owns.</summary>
        private protected EngineHandle PlayedModel() => EngineHandle.Borrowed(Native.ModelStateGetModel(Inner()));

        internal static void DestroyOrphans() => sOrphans.DestroyAll();

        /// <summary>Points this state's one mesh state wrapper at <paramref name="meshState"/>,
        /// the result of an update, and returns the wrapper.</summary>
        private MeshState_cs Show(IntPtr meshState) => mMeshState.SetInner(meshState);

        // The engine reads the states through raw pointers: each handle is held for the call, so
        // none is released while the batch runs. False, with nothing advanced, when it is refused.
        private static bool UpdateHeld(EngineHandle[] handles, float dtime, IntPtr[] meshes)
        {
            var inner = new IntPtr[handles.Length];
            int held = 0;
            try
            {
                for (; held < handles.Length; held++)
                {
                    bool added = false;
                    handles[held].DangerousAddRef(ref added);
                    inner[held] = handles[held].DangerousGetHandle();
                }
                unsafe
                {
                    fixed (IntPtr* pStates = inner, pMeshes = meshes)
                    {
                        return Native.ModelStateUpdateAll(pStates, inner.Length, dtime, pMeshes) != 0;
                    }
                }
            }
            finally
            {
                for (int i = 0; i < held; i++)
                {
                    handles[i].DangerousRelease();
                }
            }
        }

        private EngineHandle CheckedIndex(int index)
        {
            EngineHandle state = Inner();
            Wrapper.InRange(index, Native.ModelStateGetNumMotions(state), nameof(index), "motions");
            return state;
        }

        private static EngineHandle Handle(TrackData_cs data_cs)
        {
            ArgumentNullException.ThrowIfNull(data_cs);
            return data_cs.mpTrackData;
        }
    }

    /// <summary>
    /// An animated instance of a vertex model, from <see cref="Server_cs.GetModelState"/>. Every
    /// <see cref="Update"/> returns the same <see cref="VertexMeshState_cs"/>, which then wraps
    /// the latest mesh state.
    /// </summary>
    public class VertexModelState_cs : ModelState_cs
    {
        internal VertexModelState_cs(IntPtr state) : base(state, new VertexMeshState_cs()) { }

        /// <summary><see cref="ModelEnum_cs.VERTEX"/>, without asking the engine.</summary>
        public override ModelEnum_cs GetModelType() => ModelEnum_cs.VERTEX;

        /// <summary>Advances the state and returns this state's one <see cref="VertexMeshState_cs"/>,
        /// now wrapping the blended vertices of this update.</summary>
        public override VertexMeshState_cs Update(float dtime) => (VertexMeshState_cs)Advance(dtime);

        /// <summary>A new wrapper of the vertex model the state plays.</summary>
        public override VertexModel_cs GetModel() => new VertexModel_cs(PlayedModel());

        /// <summary>Frames per second of this state's motions.</summary>
        public float GetFps() => Native.VertexModelStateGetFps(Inner());

        /// <summary>Plays every motion of this state at <paramref name="fps"/>; other states of the
        /// model keep their rate.</summary>
        public void SetFps(float fps) => Native.VertexModelStateSetFps(Inner(), fps);

        /// <summary><see cref="ModelState_cs.Dispose"/>. Does nothing on a wrapper that holds no state.</summary>
        public void Release() => Dispose();
    }
}
