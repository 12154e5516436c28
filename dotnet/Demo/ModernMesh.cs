using System;
using System.Collections.Generic;
using kx.cs.graphics;
using kx.cs.io;

namespace kx.demo
{
    /// <summary>
    /// What a core-profile renderer needs of one skeletal model, gathered in the compatibility
    /// context that holds its textures: the draw data, the bind pose (the vertices of a state
    /// with no track) and a copy of each texture the render pass would bind.
    /// </summary>
    internal sealed class ModernMesh : IDisposable
    {
        private readonly ModelState_cs mRest;

        public DrawData_cs Data { get; }
        public float[] BindPose { get; }
        public List<TextureCopy?> Textures { get; } = new();

        /// <summary>For the model <paramref name="id"/>; the compatibility context is current and the
        /// model's textures are made.</summary>
        public ModernMesh(uint id)
        {
            mRest = Server_cs.GetSkeletalModelState(id) ?? throw new InvalidOperationException($"model {id} is not skeletal");
            MeshState_cs rest = mRest.Update(0.0f);
            Data = new DrawData_cs(rest);
            BindPose = new float[Data.FloatCount];
            if (!Data.Fill(rest, BindPose))
            {
                throw new InvalidOperationException(LastError_cs.Get());
            }
            for (int t = 0; t < Data.TextureCount; ++t)
            {
                uint name = Data.GetTexture(t).GlName;
                // A texture without an OpenGL name is bound by nothing: the pass draws it untextured.
                Textures.Add(name != 0 ? Gl.CopyTexture(name) : null);
            }
        }

        /// <summary>One frame of <paramref name="frame"/>: streamed from a fill into
        /// <paramref name="vertices"/>, or skinned on the GPU from its palette.</summary>
        public void Draw(CoreRenderer renderer, CoreRenderer.MeshBuffers buffers, MeshState_cs frame, Stage stage, float travelled, bool gpu, float[] vertices)
        {
            renderer.BeginFrame(stage, travelled);
            if (frame.GetInner() == IntPtr.Zero)
            {
                return;
            }
            if (gpu)
            {
                renderer.DrawSkinned(buffers, DrawData_cs.GetBonePalette(frame));
            }
            else if (Data.Fill(frame, vertices))
            {
                renderer.DrawStreamed(buffers, vertices);
            }
        }

        /// <summary>Leaves <paramref name="compat"/> for a core-profile context of its size, runs
        /// <paramref name="body"/> there with a renderer, the mesh's buffers and a vertex array of
        /// <see cref="DrawData_cs.FloatCount"/> floats, then makes <paramref name="compat"/> current again.</summary>
        public void InCoreContext(OffscreenContext compat,
                                  Action<OffscreenContext, CoreRenderer, CoreRenderer.MeshBuffers, float[]> body)
        {
            compat.Release();
            try
            {
                using var core = new OffscreenContext(compat.Width, compat.Height, coreProfile: true);
                using var renderer = new CoreRenderer();
                CoreRenderer.MeshBuffers buffers = renderer.Upload(Data, BindPose, Textures);
                var vertices = new float[Data.FloatCount];
                body(core, renderer, buffers, vertices);
                renderer.Delete(buffers);
            }
            finally
            {
                compat.MakeCurrent();
            }
        }

        public void Dispose()
        {
            Data.Dispose();
            mRest.Dispose();
        }
    }
}
