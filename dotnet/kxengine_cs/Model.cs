using System;
using kx.cs.math;

namespace kx.cs.graphics
{
    /// <summary>
    /// A loaded model with its motions. Borrowed from the graphics server, except for a
    /// <see cref="VertexModel_cs"/> from <see cref="VertexModel_cs.Load"/> or
    /// <see cref="kx.cs.md2.Export_cs.ToVertexModel"/>, which the wrapper owns. Any number of
    /// wrappers may show one server model, and they become invalid when the server deletes it
    /// (<see cref="Server_cs.Unload"/>, <see cref="Server_cs.ClearData"/> and
    /// <see cref="Server_cs.Destroy"/>).
    /// </summary>
    /// <remarks>
    /// Every operation but <see cref="GetInner"/> throws <see cref="InvalidOperationException"/>
    /// when the wrapper holds no engine model.
    /// </remarks>
    public abstract class Model_cs
    {
        internal readonly EngineHandle mpModel;

        private protected Model_cs(EngineHandle model)
        {
            mpModel = model;
        }

        /// <summary>The model's kind.</summary>
        public abstract ModelEnum_cs GetModelType();

        /// <summary>Loads the model's texture image(s), from where the model's load found them, and,
        /// when <paramref name="generateTexture"/> is non-zero, makes the OpenGL texture(s) in the
        /// current context; non-zero on success.</summary>
        public abstract int InitTexture(int generateTexture);

        /// <summary>Makes the OpenGL texture(s) from the loaded image(s) in the current context.</summary>
        public abstract void GenerateTexture();

        /// <summary>Deletes the OpenGL texture(s) in the current context.</summary>
        public abstract void DeleteTexture();

        /// <summary>The model's name: the file name without folder and extension for a model the
        /// graphics server loaded, "" for one loaded or converted directly.</summary>
        public string GetName() => Native.Copy(Native.ModelGetName(Inner()));

        /// <summary>The model's identifier: the hash of the path it was loaded from
        /// (<c>kx_functions_compute_id</c>), or, when another loaded resource already held that,
        /// the next free one the graphics server gave it (see <see cref="Server_cs.Load"/>).</summary>
        public uint GetID() => Native.ModelGetId(Inner());

        /// <summary>A copy of the model's extent along x, y and z; a new object on every call.</summary>
        public V3_cs GetSize()
        {
            Native.ModelGetSize(Inner(), out NativeV3 size);
            return new V3_cs(size);
        }

        /// <summary>A copy of the centre of the model's bounding box; a new object on every call.</summary>
        public V3_cs GetCenter()
        {
            Native.ModelGetCenter(Inner(), out NativeV3 center);
            return new V3_cs(center);
        }

        /// <summary>
        /// Adds <paramref name="pMotion"/> to the model's motions. A skeletal model borrows it. A
        /// vertex model deletes its motions with itself, so it takes a copy of its own (name,
        /// type, lengths, ramp factor, frame rate and frame indices): a later change to
        /// <paramref name="pMotion"/> does not reach the model.
        /// </summary>
        /// <exception cref="ArgumentNullException"><paramref name="pMotion"/> is null.</exception>
        /// <exception cref="ArgumentException">The engine refuses the motion: a vertex model takes
        /// only vertex motions whose frames it has. The message is the engine's cause.</exception>
        public void AddMotion(Motion_cs pMotion)
        {
            ArgumentNullException.ThrowIfNull(pMotion);
            int added = Native.ModelAddMotion(Inner(), pMotion.Inner());
            GC.KeepAlive(pMotion);
            if (added == 0)
            {
                throw new ArgumentException(kx.cs.io.LastError_cs.Get(), nameof(pMotion));
            }
        }

        /// <summary>A new wrapper of the first motion with identifier <paramref name="id"/>; when
        /// the model has none, the wrapper holds a null engine pointer.</summary>
        public abstract Motion_cs GetMotion(uint id);

        /// <summary>The number of the model's motions.</summary>
        public int GetNumMotions() => Native.ModelGetNumMotions(Inner());

        /// <summary>A new wrapper of the motion at <paramref name="index"/> in the model's motion order.</summary>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="index"/> lies outside 0 to
        /// <see cref="GetNumMotions"/> - 1.</exception>
        public abstract Motion_cs GetMotionAt(int index);

        /// <summary>The wrapped engine model; zero when there is none.</summary>
        public IntPtr GetInner() => mpModel.Pointer;

        internal EngineHandle Inner() => Wrapper.Live(mpModel, GetType().Name);

        /// <summary>A wrapper, of the model's own kind, of <paramref name="model"/>, which the
        /// graphics server owns; null for zero.</summary>
        internal static Model_cs? Borrow(IntPtr model)
        {
            if (model == IntPtr.Zero)
            {
                return null;
            }
            var handle = EngineHandle.Borrowed(model);
            return EngineEnums.ModelTypeFromEngine(Native.ModelGetModelType(handle)) == ModelEnum_cs.VERTEX
                ? new VertexModel_cs(handle)
                : new SkeletalModel_cs(handle);
        }

        /// <summary>True once an owned model has been released; its motions are gone with it.</summary>
        internal bool IsReleased => mpModel.IsClosed;

        private protected ModelEnum_cs EngineModelType() =>
            EngineEnums.ModelTypeFromEngine(Native.ModelGetModelType(Inner()));

        private protected IntPtr MotionWithId(uint id) => Native.ModelGetMotion(Inner(), id);

        private protected IntPtr MotionAt(int index)
        {
            EngineHandle model = Inner();
            Wrapper.InRange(index, Native.ModelGetNumMotions(model), nameof(index), "motions");
            return Native.ModelGetMotionAt(model, index);
        }
    }

    /// <summary>
    /// A vertex (morph) model. Wrappers from <see cref="Server_cs.GetModel"/> and
    /// <see cref="VertexModelState_cs.GetModel"/> borrow a model the graphics server owns;
    /// <see cref="Dispose"/> leaves it alone. A model from <see cref="Load"/> or
    /// <see cref="kx.cs.md2.Export_cs.ToVertexModel"/> belongs to its wrapper, which deletes it
    /// on <see cref="Dispose"/> (or <see cref="Release"/>), or after it is collected.
    /// </summary>
    /// <remarks>
    /// A forgotten model is not deleted on the finaliser thread, since deleting it deletes its
    /// OpenGL texture: the finaliser only hands it over, and the next <see cref="Load"/>,
    /// <see cref="kx.cs.md2.Export_cs.ToVertexModel"/>, <see cref="Dispose"/> or
    /// <see cref="Server_cs.Update"/> deletes it on that caller's thread. A model whose
    /// <see cref="VertexMotion_cs"/> is still held counts as held itself.
    /// </remarks>
    public class VertexModel_cs : Model_cs, IDisposable
    {
        private static readonly OrphanQueue sOrphans = new(Destroy);

        internal VertexModel_cs(EngineHandle model) : base(model) { }

        /// <summary>A wrapper that owns <paramref name="model"/>, a model nobody else holds.</summary>
        internal static VertexModel_cs Own(IntPtr model) => new(new EngineHandle(model, Destroy, sOrphans.HandOver));

        /// <summary>Models left to the finaliser and not yet deleted.</summary>
        internal static int OrphanCount => sOrphans.Count;

        /// <summary><see cref="ModelEnum_cs.VERTEX"/>, as the engine model answers.</summary>
        public override ModelEnum_cs GetModelType() => EngineModelType();

        /// <inheritdoc/>
        public override int InitTexture(int generateTexture) => Native.ModelInitTexture(Inner(), generateTexture);

        /// <inheritdoc/>
        public override void GenerateTexture() => Native.ModelGenerateTexture(Inner());

        /// <inheritdoc/>
        public override void DeleteTexture() => Native.ModelDeleteTexture(Inner());

        /// <inheritdoc/>
        public override VertexMotion_cs GetMotion(uint id) => new VertexMotion_cs(MotionWithId(id), this);

        /// <inheritdoc/>
        public override VertexMotion_cs GetMotionAt(int index) => new VertexMotion_cs(MotionAt(index), this);

        /// <summary>
        /// Reads a vertex model file ("kv1") with its texture image, which is the file's base name
        /// with ".bmp", looked up in the current directory and, when it is not there, beside the
        /// model file; <see cref="InitTexture"/> reads the image again from where it was found.
        /// The model is not registered with the graphics server, and its name stays "". The
        /// returned wrapper owns it.
        /// </summary>
        /// <returns>A new wrapper in every case: when the load fails its <see
        /// cref="Model_cs.GetInner"/> is <see cref="IntPtr.Zero"/>, and
        /// <see cref="kx.cs.io.LastError_cs.Get"/>, read right after on the same thread, says why
        /// (for example "vertex count 2000000 needs 48000000 bytes, the file has 1200 left").</returns>
        public static VertexModel_cs Load(string filename)
        {
            ArgumentNullException.ThrowIfNull(filename);
            DestroyOrphans();
            return Own(Native.VertexModelLoad(filename));
        }

        /// <summary>Writes <paramref name="vm_cs"/> to <paramref name="filename"/> as a vertex
        /// model file. 1 when the file was written, 0 otherwise; <see
        /// cref="kx.cs.io.LastError_cs.Get"/> then says why.</summary>
        /// <exception cref="ArgumentNullException">An argument is null.</exception>
        /// <exception cref="InvalidOperationException"><paramref name="vm_cs"/> holds no engine model.</exception>
        public static int Save(string filename, VertexModel_cs vm_cs)
        {
            ArgumentNullException.ThrowIfNull(filename);
            ArgumentNullException.ThrowIfNull(vm_cs);
            return Native.VertexModelSave(filename, vm_cs.Inner());
        }

        /// <summary>
        /// Deletes an owned model (one from <see cref="Load"/> or
        /// <see cref="kx.cs.md2.Export_cs.ToVertexModel"/>) and clears this wrapper; its motion
        /// wrappers then refuse use. Later calls, and calls on a wrapper that borrows its model
        /// from the graphics server, do nothing.
        /// </summary>
        public void Dispose()
        {
            if (mpModel.Owns)
            {
                mpModel.Dispose();
            }
            DestroyOrphans();
        }

        /// <summary><see cref="Dispose"/> of an owned model. Does nothing on a wrapper that holds
        /// no model.</summary>
        /// <exception cref="InvalidOperationException">The graphics server owns the model; unload
        /// it there instead.</exception>
        public void Release()
        {
            if (!mpModel.Owns)
            {
                throw new InvalidOperationException("The graphics server owns this model; unload it there instead.");
            }
            Dispose();
        }

        internal static void DestroyOrphans() => sOrphans.DestroyAll();

        // A model nobody else holds is always a vertex model the server lacks, which the engine deletes.
        private static void Destroy(IntPtr model) => Native.VertexModelDestroy(model);
    }
}
