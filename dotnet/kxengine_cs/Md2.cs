using System;
using System.Threading;
using kx.cs.graphics;

namespace kx.cs.md2
{
    /// <summary>
    /// A model read from an MD2 file, as input for <see cref="Export_cs.ToVertexModel"/>. The
    /// wrapper owns it: <see cref="Dispose"/> deletes it once, and finalisation deletes a
    /// forgotten one.
    /// </summary>
    public sealed class Md2_cs : IDisposable
    {
        private static int sDeleted;

        internal readonly EngineHandle mpMd2;

        private Md2_cs(IntPtr md2)
        {
            mpMd2 = new EngineHandle(md2, Delete);
        }

        /// <summary>How many MD2 models the façade has deleted, for checking that each goes once.</summary>
        internal static int DeletedCount => Volatile.Read(ref sDeleted);

        /// <summary>
        /// Reads an MD2 file. The texture it names is the file's base name with ".bmp".
        /// </summary>
        /// <returns>A new wrapper in every case: when the load fails its <see cref="GetInner"/> is
        /// <see cref="IntPtr.Zero"/>, and <see cref="kx.cs.io.LastError_cs.Get"/>, read right
        /// after on the same thread, says why.</returns>
        public static Md2_cs Load(string filename)
        {
            ArgumentNullException.ThrowIfNull(filename);
            return new Md2_cs(Native.Md2Load(filename));
        }

        /// <summary>The extension of MD2 files: "md2".</summary>
        public static string GetFileExt() => new string("md2");

        /// <summary>The owned engine model; zero after <see cref="Dispose"/> or a failed load.</summary>
        public IntPtr GetInner() => mpMd2.Pointer;

        /// <summary>Deletes the engine model the first time; later calls do nothing.</summary>
        public void Dispose() => mpMd2.Dispose();

        private static void Delete(IntPtr md2)
        {
            Native.Md2Destroy(md2);
            Interlocked.Increment(ref sDeleted);
        }
    }

    /// <summary>Turns MD2 models into vertex models. Its one operation is static; an instance holds nothing.</summary>
    public class Export_cs
    {
        /// <summary>
        /// A new vertex model of <paramref name="m"/>: its frames, motions grouped by frame name
        /// and draw commands. The model is not registered with the graphics server, and the
        /// returned wrapper owns it: save it with <see cref="VertexModel_cs.Save"/> and load it
        /// through <see cref="Server_cs.Load"/>, and dispose it when done. Its texture names an
        /// image but holds none (<see cref="Model_cs.InitTexture"/> reads it).
        /// </summary>
        /// <returns>A new wrapper in every case; it holds a null engine pointer when
        /// <paramref name="m"/> holds none (a failed load or a disposed wrapper).</returns>
        /// <exception cref="ArgumentNullException"><paramref name="m"/> is null.</exception>
        public static VertexModel_cs ToVertexModel(Md2_cs m)
        {
            ArgumentNullException.ThrowIfNull(m);
            VertexModel_cs.DestroyOrphans();
            return VertexModel_cs.Own(m.mpMd2.Use(Native.ExportToVertexModel));
        }
    }
}
