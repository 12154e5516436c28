using System;
using System.Runtime.InteropServices;

namespace kx.cs.graphics
{
    /// <summary>
    /// Triangles drawn with one texture and colour: <see cref="DrawData_cs.Indices"/> from
    /// <see cref="FirstIndex"/>, <see cref="IndexCount"/> of them.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public readonly struct DrawBatch_cs
    {
        /// <summary>The first index of the batch.</summary>
        public readonly uint FirstIndex;
        /// <summary>How many indices (three per triangle) the batch draws.</summary>
        public readonly uint IndexCount;
        /// <summary>For <see cref="DrawData_cs.GetTexture"/>; -1 draws untextured.</summary>
        public readonly int Texture;
        /// <summary>Red of the material colour, 0 to 1.</summary>
        public readonly float Red;
        /// <summary>Green of the material colour, 0 to 1.</summary>
        public readonly float Green;
        /// <summary>Blue of the material colour, 0 to 1.</summary>
        public readonly float Blue;
    }

    /// <summary>
    /// Up to four bones (palette entries) that move one draw vertex; unused entries weigh 0. The
    /// weights of a vertex that a bone moves sum to 1; one no bone moves keeps its bind pose.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct BoneInfluences_cs
    {
        private fixed int mBone[4];
        private fixed float mWeight[4];

        /// <summary>Bone <paramref name="k"/> (0 to 3), an index into the palette.</summary>
        public int GetBone(int k) => mBone[Wrapper.InRange(k, 4, nameof(k))];

        /// <summary>The weight of bone <paramref name="k"/> (0 to 3).</summary>
        public float GetWeight(int k) => mWeight[Wrapper.InRange(k, 4, nameof(k))];
    }

    /// <summary>
    /// One texture of a draw data, borrowed from the model: <see cref="Width"/> ×
    /// <see cref="Height"/> pixels of 4 bytes, rows in the order the engine uploads them to
    /// OpenGL (the first row is t = 0), or the OpenGL texture once the model made it.
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public readonly struct DrawTexture_cs
    {
        /// <summary>Pixels per row.</summary>
        public readonly int Width;
        /// <summary>Rows.</summary>
        public readonly int Height;
        /// <summary>1: R, G, B, A bytes per pixel; 0: B, G, R, A.</summary>
        public readonly int RedFirst;
        /// <summary>The model's OpenGL texture name; 0 when it made none.</summary>
        public readonly uint GlName;
        private readonly IntPtr mPixels;

        /// <summary>The pixels; empty once the model's OpenGL texture was made (which frees them).
        /// Valid while the model keeps its image.</summary>
        public unsafe ReadOnlySpan<byte> Pixels =>
            mPixels == IntPtr.Zero ? ReadOnlySpan<byte>.Empty
                                   : new ReadOnlySpan<byte>((void*)mPixels, checked(Width * Height * 4));
    }

    /// <summary>
    /// What a renderer of its own needs to draw one mesh (a vertex model or a skeletal mesh):
    /// welded vertices, triangle indices and batches in the order the render pass draws them,
    /// and for skeletal meshes each vertex's bones. Built once and shared by every state of the
    /// model; per frame, <see cref="Fill"/> writes a mesh state's vertices into the caller's
    /// buffer (CPU skinning) or <see cref="GetBonePalette"/> gives the bone matrices (GPU
    /// skinning). The wrapper owns the engine object: <see cref="Dispose"/> deletes it, and so
    /// does finalisation when forgotten. It must not outlive the model it was made from; the
    /// spans it hands out are valid until it is disposed.
    /// </summary>
    public sealed class DrawData_cs : IDisposable
    {
        /// <summary>Floats per draw vertex: position x, y, z, normal x, y, z, texture s, t.</summary>
        public const int FloatsPerVertex = 8;

        internal readonly EngineHandle mpDrawData;

        /// <summary>The draw data of the mesh that <paramref name="meshState"/> shows.</summary>
        /// <exception cref="InvalidOperationException">The wrapper holds no mesh state, or the
        /// engine cannot build the data (the cause is in the message).</exception>
        public DrawData_cs(MeshState_cs meshState)
        {
            IntPtr data = Native.DrawDataCreate(meshState.Inner());
            GC.KeepAlive(meshState);
            if (data == IntPtr.Zero)
            {
                throw new InvalidOperationException(kx.cs.io.LastError_cs.Get());
            }
            mpDrawData = new EngineHandle(data, Native.DrawDataDestroy);
        }

        /// <summary>The number of draw vertices.</summary>
        public int VertexCount => Native.DrawDataNumVertices(Live());

        /// <summary>The floats <see cref="Fill"/> writes: <see cref="VertexCount"/> × <see cref="FloatsPerVertex"/>.</summary>
        public int FloatCount => VertexCount * FloatsPerVertex;

        /// <summary>The triangle indices, three per triangle, over the engine's memory.</summary>
        public unsafe ReadOnlySpan<uint> Indices
        {
            get
            {
                uint* p = Native.DrawDataIndices(Live(), out int count);
                return new ReadOnlySpan<uint>(p, count);
            }
        }

        /// <summary>The batches in the order the render pass draws them, over the engine's memory.</summary>
        public unsafe ReadOnlySpan<DrawBatch_cs> Batches
        {
            get
            {
                DrawBatch_cs* p = Native.DrawDataBatches(Live(), out int count);
                return new ReadOnlySpan<DrawBatch_cs>(p, count);
            }
        }

        /// <summary>0 for a vertex model, 1 for a rigid skeletal mesh, 4 for one skinned by weight.</summary>
        public int InfluencesPerVertex => Native.DrawDataInfluencesPerVertex(Live());

        /// <summary>One entry per draw vertex of a skeletal mesh; empty for vertex models.</summary>
        public unsafe ReadOnlySpan<BoneInfluences_cs> Influences
        {
            get
            {
                BoneInfluences_cs* p = Native.DrawDataInfluences(Live(), out int count);
                return new ReadOnlySpan<BoneInfluences_cs>(p, count);
            }
        }

        /// <summary>The number of textures the batches index.</summary>
        public int TextureCount => Native.DrawDataNumTextures(Live());

        /// <summary>Texture <paramref name="index"/> of <see cref="DrawBatch_cs.Texture"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException">No texture has that index.</exception>
        public DrawTexture_cs GetTexture(int index)
        {
            Wrapper.InRange(index, TextureCount, nameof(index), "textures");
            Native.DrawDataGetTexture(mpDrawData, index, out DrawTexture_cs texture);
            return texture;
        }

        /// <summary>
        /// Writes the current vertices of <paramref name="meshState"/> (a state of this data's
        /// model) into <paramref name="vertices"/>, <see cref="FloatsPerVertex"/> each, without
        /// allocating. False, writing nothing, for a state of another model, one not updated yet,
        /// or a buffer shorter than <see cref="FloatCount"/>.
        /// </summary>
        public unsafe bool Fill(MeshState_cs meshState, Span<float> vertices)
        {
            IntPtr mesh = meshState.Inner();
            int written;
            fixed (float* p = vertices)
            {
                written = Native.DrawDataFill(Live(), mesh, p, vertices.Length);
            }
            GC.KeepAlive(meshState);
            return written == 1;
        }

        /// <summary>
        /// The bone palette of a skeletal mesh state, over the engine's memory: 16 floats per
        /// bone, row after row, each bone's world matrix as the latest update composed it, then
        /// one product of world matrices per chain of bones that moves a vertex listed under
        /// several bones (the influences index those entries too). A bind
        /// position p with bones b and weights w moves to the sum of w × (p, 1) × palette[b]
        /// (row vectors; in GLSL, uploaded untransposed: M * vec4(p, 1)). Valid until the next
        /// update of that state or its disposal; empty for a vertex mesh state.
        /// </summary>
        public static unsafe ReadOnlySpan<float> GetBonePalette(MeshState_cs meshState)
        {
            float* p = Native.MeshStateBonePalette(meshState.Inner(), out int bones);
            GC.KeepAlive(meshState);
            return p == null ? ReadOnlySpan<float>.Empty : new ReadOnlySpan<float>(p, checked(bones * 16));
        }

        /// <summary>
        /// Whether updates of the skeletal mesh state <paramref name="meshState"/> move its
        /// vertices (true, the default) or only compose the bone palette (false), for a renderer
        /// that skins on the GPU from <see cref="GetBonePalette"/>: the palette is the same either
        /// way, and the CPU skinning is not paid for. False for a vertex mesh state.
        /// </summary>
        public static bool SetSkinVertices(MeshState_cs meshState, bool skin)
        {
            bool set = Native.MeshStateSetSkinVertices(meshState.Inner(), skin ? 1 : 0) != 0;
            GC.KeepAlive(meshState);
            return set;
        }

        /// <summary>Deletes the engine object once; later calls do nothing.</summary>
        public void Dispose() => mpDrawData.Dispose();

        private EngineHandle Live()
        {
            ObjectDisposedException.ThrowIf(mpDrawData.IsClosed, this);
            return mpDrawData;
        }
    }
}
