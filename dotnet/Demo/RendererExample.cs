using System;
using kx.cs.graphics;

namespace kx.demo
{
    /// <summary>The three calls the README's renderer example makes on an application's own
    /// renderer (core OpenGL, Vulkan, Direct3D, an engine).</summary>
    public interface IYourRenderer
    {
        /// <summary>This frame's skinned vertices, 8 floats each: position, normal, texture coordinate.</summary>
        void UploadVertices(ReadOnlySpan<float> vertices);

        /// <summary>This frame's bone matrices, 16 floats each, for a vertex shader that skins.</summary>
        void UploadPalette(ReadOnlySpan<float> palette);

        /// <summary>Draws the triangles of one batch with its texture and colour.</summary>
        void DrawTriangles(ReadOnlySpan<uint> indices, DrawBatch_cs batch);
    }

    /// <summary>The README's example of drawing with one's own renderer, kept compiling by the
    /// demo and run by the xunit project.</summary>
    public static class RendererExample
    {
        /// <summary>Plays <paramref name="state"/> for a number of frames of
        /// <paramref name="secondsPerFrame"/>, handing each frame to <paramref name="renderer"/>
        /// as vertices (CPU skinning) or as a bone palette (GPU skinning).</summary>
        public static void Play(ModelState_cs state, IYourRenderer renderer, int frames, float secondsPerFrame,
            bool gpuSkinning)
        {
            MeshState_cs mesh = state.Update(0);
            // Once per mesh: indices, batches, textures and, for skeletal meshes, each vertex's bones.
            using var data = new DrawData_cs(mesh);
            var vertices = new float[data.FloatCount]; // reused every frame
            for (int i = 0; i < frames; ++i)
            {
                mesh = state.Update(secondsPerFrame);
                if (gpuSkinning)
                {
                    // Valid until the next update; the shader skins the bind pose with it.
                    renderer.UploadPalette(DrawData_cs.GetBonePalette(mesh));
                }
                else
                {
                    data.Fill(mesh, vertices); // no allocation
                    renderer.UploadVertices(vertices);
                }
                foreach (DrawBatch_cs batch in data.Batches)
                {
                    renderer.DrawTriangles(data.Indices.Slice((int)batch.FirstIndex, (int)batch.IndexCount), batch);
                }
            }
        }
    }
}
