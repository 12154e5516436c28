using System;
using System.Collections.Generic;
using System.IO;
using System.Numerics;
using kx.cs.graphics;
using kx.demo;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The README's own-renderer loop, run against a renderer that keeps what it is given.</summary>
    [Collection("offscreen")]
    public sealed class RendererExampleTests : ServerSession, IClassFixture<SampleFolder>
    {
        private readonly SampleFolder mSample;

        public RendererExampleTests(SampleFolder sample) => mSample = sample;

        private sealed class KeptFrames : IYourRenderer
        {
            public readonly List<float[]> Uploads = new();
            public int Triangles;
            public int Draws;

            public void UploadVertices(ReadOnlySpan<float> vertices) => Uploads.Add(vertices.ToArray());
            public void UploadPalette(ReadOnlySpan<float> palette) => Uploads.Add(palette.ToArray());

            public void DrawTriangles(ReadOnlySpan<uint> indices, DrawBatch_cs batch)
            {
                Assert.Equal(batch.IndexCount, (uint)indices.Length);
                Triangles += indices.Length / 3;
                ++Draws;
            }
        }

        private ModelState_cs Walking(bool walk)
        {
            ModelState_cs? state = null;
            ModelFolders.InFolder(mSample.Folder, () =>
            {
                uint id = Server_cs.Load(Path.Combine(mSample.Folder, "hero.km3"));
                Assert.True(id != 0, kx.cs.io.LastError_cs.Get());
                state = Server_cs.GetSkeletalModelState(id);
            });
            if (walk)
            {
                using var track = new TrackData_cs();
                const float ramp = 1e-4f;
                track.Set(state!.GetMotionID(1), MotionEnum_cs.CYCLE, 1, 1, ramp, 0, -ramp, float.PositiveInfinity, 0);
                Assert.True(state.AddTrack(track));
            }
            return state!;
        }

        // Both paths hand over every batch each frame, and the palette of a frame applied to the bind
        // pose (what a state with no track shows) is the frame the CPU path uploads.
        [Fact]
        public void EachFrameIsHandedOverWholeAndBothPathsAgree()
        {
            const int frames = 3;
            const float step = 0.2f;
            var cpu = new KeptFrames();
            var gpu = new KeptFrames();
            using (ModelState_cs state = Walking(true)) RendererExample.Play(state, cpu, frames, step, false);
            using (ModelState_cs state = Walking(true)) RendererExample.Play(state, gpu, frames, step, true);

            using ModelState_cs rest = Walking(false);
            MeshState_cs restMesh = rest.Update(0);
            using var data = new DrawData_cs(restMesh);
            var bind = new float[data.FloatCount];
            Assert.True(data.Fill(restMesh, bind));
            Assert.Equal(frames, cpu.Uploads.Count);
            Assert.Equal(frames, gpu.Uploads.Count);
            Assert.Equal(frames * data.Batches.Length, cpu.Draws);
            Assert.Equal(frames * data.Indices.Length / 3, gpu.Triangles);
            Assert.NotEqual(cpu.Uploads[0], cpu.Uploads[^1]);

            float[] vertices = cpu.Uploads[^1], palette = gpu.Uploads[^1];
            ReadOnlySpan<BoneInfluences_cs> influences = data.Influences;
            for (int v = 0; v < data.VertexCount; ++v)
            {
                int b = influences[v].GetBone(0) * 16;
                var m = new Matrix4x4(palette[b], palette[b + 1], palette[b + 2], palette[b + 3], palette[b + 4],
                    palette[b + 5], palette[b + 6], palette[b + 7], palette[b + 8], palette[b + 9], palette[b + 10],
                    palette[b + 11], palette[b + 12], palette[b + 13], palette[b + 14], palette[b + 15]);
                Vector3 skinned = Vector3.Transform(new Vector3(bind[v * 8], bind[v * 8 + 1], bind[v * 8 + 2]), m);
                var filled = new Vector3(vertices[v * 8], vertices[v * 8 + 1], vertices[v * 8 + 2]);
                Assert.True(Vector3.Distance(skinned, filled) < 1e-4f, $"vertex {v}: {skinned} against {filled}");
            }
        }

        // The renderer guide shows the loop of RendererExample.cs line for line, so what it shows
        // compiles and runs.
        [Theory]
        [InlineData("docs/guides/renderer.md", "## The loop")]
        public void TheReadmeShowsTheLoopThatRuns(string page, string heading)
        {
            string readme = File.ReadAllText(Path.Combine(TestEnvironment.RepositoryRoot, page)).Replace("\r\n", "\n");
            int section = readme.IndexOf(heading, StringComparison.Ordinal);
            Assert.True(section >= 0, $"{page} has no section {heading}");
            int start = readme.IndexOf("```csharp\n", section, StringComparison.Ordinal) + "```csharp\n".Length;
            string[] shown = readme[start..readme.IndexOf("```", start, StringComparison.Ordinal)].Trim().Split('\n');
            string[] code = File.ReadAllLines(Path.Combine(TestEnvironment.RepositoryRoot, "dotnet", "Demo",
                "RendererExample.cs"));
            int first = Array.FindIndex(code, line => line.Trim() == shown[0].Trim());
            Assert.True(first >= 0, $"the first line {page} shows is not in RendererExample.cs");
            for (int i = 0; i < shown.Length; ++i)
            {
                Assert.Equal(shown[i].Trim(), code[first + i].Trim());
            }
        }
    }
}
