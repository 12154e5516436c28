using System;
using kx.cs.math;

namespace kx.cs.graphics
{
    /// <summary>
    /// A loaded model with its motions. The wrapper borrows the engine model: it never deletes
    /// it, any number of wrappers may show one model, and a wrapper becomes invalid when the
    /// model's owner deletes it (the graphics server on <see cref="Server_cs.Unload"/>,
    /// <see cref="Server_cs.ClearData"/> and <see cref="Server_cs.Destroy"/>).
    /// </summary>
    /// <remarks>
    /// Every operation but <see cref="GetInner"/> throws <see cref="InvalidOperationException"/>
    /// when the wrapper holds no engine model.
    /// </remarks>
    public abstract class Model_cs
    {
        internal IntPtr mpModel;

        private protected Model_cs(IntPtr model)
        {
            mpModel = model;
        }

        /// <summary>The model's kind.</summary>
        public abstract ModelEnum_cs GetModelType();

        /// <summary>Loads the model's texture image(s) and, when <paramref name="generateTexture"/>
        /// is non-zero, makes the OpenGL texture(s) in the current context; non-zero on success.</summary>
        public abstract int InitTexture(int generateTexture);

        /// <summary>Makes the OpenGL texture(s) from the loaded image(s) in the current context.</summary>
        public abstract void GenerateTexture();

        /// <summary>Deletes the OpenGL texture(s) in the current context.</summary>
        public abstract void DeleteTexture();

        /// <summary>The model's name: the file name without folder and extension for a model the
        /// graphics server loaded, "" for one loaded or converted directly.</summary>
        public string GetName() => Native.Copy(Native.ModelGetName(Inner()));

        /// <summary>The model's identifier: the hash of the path it was loaded from.</summary>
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
            if (Native.ModelAddMotion(Inner(), pMotion.Inner()) == 0)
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
        public IntPtr GetInner() => mpModel;

        internal IntPtr Inner() => Wrapper.Live(mpModel, GetType().Name);

        private protected IntPtr MotionAt(int index)
        {
            IntPtr model = Inner();
            Wrapper.InRange(index, Native.ModelGetNumMotions(model), nameof(index));
            return Native.ModelGetMotionAt(model, index);
        }
    }

    /// <summary>
    /// A vertex (morph) model. Wrappers from <see cref="Server_cs.GetModel"/> borrow a model the
    /// graphics server owns. A model from <see cref="Load"/> or
    /// <see cref="kx.cs.md2.Export_cs.ToVertexModel"/> belongs to nobody: call
    /// <see cref="Release"/> once it is no longer needed, or it lives until the process ends
    /// (no finaliser ever deletes it, since other wrappers may still show it).
    /// </summary>
    public class VertexModel_cs : Model_cs
    {
        private IntPtr mpVModel;

        internal VertexModel_cs(IntPtr model) : base(model)
        {
            mpVModel = model;
        }

        /// <summary><see cref="ModelEnum_cs.VERTEX"/>, as the engine model answers.</summary>
        public override ModelEnum_cs GetModelType() =>
            EngineEnums.ModelTypeFromEngine(Native.ModelGetModelType(VInner()));

        /// <inheritdoc/>
        public override int InitTexture(int generateTexture) => Native.ModelInitTexture(VInner(), generateTexture);

        /// <inheritdoc/>
        public override void GenerateTexture() => Native.ModelGenerateTexture(VInner());

        /// <inheritdoc/>
        public override void DeleteTexture() => Native.ModelDeleteTexture(VInner());

        /// <inheritdoc/>
        public override VertexMotion_cs GetMotion(uint id) => new VertexMotion_cs(Native.ModelGetMotion(VInner(), id));

        /// <inheritdoc/>
        public override VertexMotion_cs GetMotionAt(int index) => new VertexMotion_cs(MotionAt(index));

        /// <summary>
        /// Reads a vertex model file ("kv1") with its texture image, which is the file's base name
        /// with ".bmp", looked up in the current directory. The model is not registered with the
        /// graphics server, and its name stays "".
        /// </summary>
        /// <returns>A new wrapper in every case: when the load fails its <see
        /// cref="Model_cs.GetInner"/> is <see cref="IntPtr.Zero"/>, and
        /// <see cref="kx.cs.io.LastError_cs.Get"/>, read right after on the same thread, says why
        /// (for example "vertex count 2000000 needs 48000000 bytes, the file has 1200 left").</returns>
        public static VertexModel_cs Load(string filename)
        {
            ArgumentNullException.ThrowIfNull(filename);
            return new VertexModel_cs(Native.VertexModelLoad(filename));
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
            return Native.VertexModelSave(filename, vm_cs.VInner());
        }

        /// <summary>
        /// Deletes a model that nobody owns (one from <see cref="Load"/> or
        /// <see cref="kx.cs.md2.Export_cs.ToVertexModel"/>) and clears this wrapper. Other
        /// wrappers of the model, and states made of it, must not be used afterwards. Does nothing
        /// on a wrapper that holds no model.
        /// </summary>
        /// <exception cref="InvalidOperationException">The graphics server owns the model; unload
        /// it there instead.</exception>
        public void Release()
        {
            if (Native.VertexModelDestroy(mpVModel) == 0)
            {
                throw new InvalidOperationException(kx.cs.io.LastError_cs.Get());
            }
            mpVModel = IntPtr.Zero;
            mpModel = IntPtr.Zero;
        }

        private IntPtr VInner() => Wrapper.Live(mpVModel, nameof(VertexModel_cs));
    }
}
