using System;
using System.IO;
using System.Linq;
using System.Numerics;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The built-in sample, written once by kxtool into a folder of its own.</summary>
    public sealed class SampleFolder : IDisposable
    {
        public SampleFolder()
        {
            Folder = TestEnvironment.NewFolder("sample");
            TestEnvironment.Run(TestEnvironment.KxTool, Folder, "sample", Folder);
        }

        public string Folder { get; }

        /// <summary>The sample's MD2 file, from which hero.kv1 and hero.bmp were made.</summary>
        public string Md2 => Path.Combine(Folder, "hero.md2");

        /// <summary>Runs <paramref name="body"/> with the folder as the current directory, where
        /// the vertex model loads as "hero.kv1".</summary>
        public void InFolder(Action body) => ModelFolders.InFolder(Folder, body);

        public void Dispose() => Directory.Delete(Folder, recursive: true);
    }

    /// <summary>Draw data and bone palettes through the façade: spans over the engine's memory
    /// and the caller's arrays.</summary>
    [Collection("offscreen")]
    public sealed class DrawDataTests : ServerSession, IClassFixture<SampleFolder>
    {
        private readonly SampleFolder mSample;

        public DrawDataTests(SampleFolder sample) => mSample = sample;

        private ModelState_cs NewState(string file)
        {
            ModelState_cs? state = null;
            ModelFolders.InFolder(mSample.Folder, () =>
            {
                uint id = Server_cs.Load(Path.Combine(mSample.Folder, file));
                Assert.True(id != 0, LastError_cs.Get());
                state = file.EndsWith(".km3") ? Server_cs.GetSkeletalModelState(id) : Server_cs.GetModelState(id);
            });
            return state!;
        }

        // The walk, shown at full weight from the first update on either kind.
        private (ModelState_cs State, MeshState_cs Mesh) Play(string file)
        {
            ModelState_cs state = NewState(file);
            Assert.True(state.PlayMotion(state.GetMotionID(1)), LastError_cs.Get());
            return (state, state.Update(0.0f));
        }

        private static float[] Vertices(ModelState_cs state, float dtime)
        {
            MeshState_cs mesh = state.Update(dtime);
            using var data = new DrawData_cs(mesh);
            var vertices = new float[data.FloatCount];
            Assert.True(data.Fill(mesh, vertices));
            return vertices;
        }

        // PlayMotion shows the walk on both kinds as the idle track alone shows it on a vertex
        // state; on a skeletal state the idle track alone leaves the rest pose.
        [Theory]
        [InlineData("hero.kv1")]
        [InlineData("hero.km3")]
        public void PlayMotionShowsTheMotionOnEitherKindWhereTheIdleTrackMayNot(string file)
        {
            using ModelState_cs played = NewState(file), idleOnly = NewState(file), resting = NewState(file);
            uint walk = played.GetMotionID(1);
            Assert.Equal("walk", played.GetMotionName(1));
            Assert.True(played.PlayMotion(walk));
            Assert.Equal(walk, played.GetIdleTrackID());
            Assert.True(played.IsTrackAdded(walk));
            using var idle = new TrackData_cs();
            idle.Set(walk, MotionEnum_cs.CYCLE);
            Assert.True(idleOnly.SetIdleTrack(idle));
            float[] shown = Vertices(played, 0.3f), idleShown = Vertices(idleOnly, 0.3f), rest = Vertices(resting, 0.3f);
            Assert.NotEqual(rest, shown);
            if (file.EndsWith(".km3"))
            {
                Assert.Equal(rest, idleShown);
            }
            else
            {
                // The same pose, but for the cycle's head start of a ten-thousandth of a second.
                Assert.Equal(idleShown.Length, shown.Length);
                Assert.All(idleShown.Zip(shown), pair => Assert.Equal(pair.First, pair.Second, 1e-3f));
            }

            Assert.False(played.PlayMotion(12345));
            Assert.Contains("motion 12345", LastError_cs.Get());
            Assert.False(played.PlayMotion(walk, -1));
            Assert.Equal(walk, played.GetIdleTrackID());
        }

        [Theory]
        [InlineData("hero.kv1", 0)]
        [InlineData("hero.km3", 1)]
        public void BatchesCoverTheIndicesAndFillWritesTheCallersArray(string file, int influences)
        {
            var (state, mesh) = Play(file);
            using var data = new DrawData_cs(mesh);
            ReadOnlySpan<uint> indices = data.Indices;
            Assert.True(indices.Length > 0 && indices.Length % 3 == 0);
            foreach (uint index in indices)
            {
                Assert.True(index < data.VertexCount);
            }
            uint next = 0;
            foreach (DrawBatch_cs batch in data.Batches)
            {
                Assert.Equal(next, batch.FirstIndex);
                Assert.True(batch.Texture < data.TextureCount);
                next += batch.IndexCount;
            }
            Assert.Equal((uint)indices.Length, next);
            Assert.Equal(influences, data.InfluencesPerVertex);
            Assert.Equal(influences == 0 ? 0 : data.VertexCount, data.Influences.Length);
            DrawTexture_cs texture = data.GetTexture(0);
            Assert.Equal(texture.Width * texture.Height * 4, texture.Pixels.Length);

            var vertices = new float[data.FloatCount + 1];
            vertices[^1] = -7;
            Assert.True(data.Fill(mesh, vertices));
            Assert.Equal(-7, vertices[^1]);
            Assert.False(data.Fill(mesh, vertices.AsSpan(0, data.FloatCount - 1)));
            state.Update(0.4f);
            Assert.True(data.Fill(mesh, vertices));
            state.Dispose();
            Assert.Throws<ObjectDisposedException>(() => { data.Dispose(); _ = data.VertexCount; });
        }

        // Between two updates each vertex moves by its bone's palette change: the frame a shader
        // would skin from the palette is the frame the engine filled.
        [Fact]
        public void PaletteMovesTheFilledVerticesFromFrameToFrame()
        {
            var (state, mesh) = Play("hero.km3");
            using var data = new DrawData_cs(mesh);
            var before = new float[data.FloatCount];
            Assert.True(data.Fill(mesh, before));
            Matrix4x4[] from = Palette(mesh);
            state.Update(0.45f);
            var after = new float[data.FloatCount];
            Assert.True(data.Fill(mesh, after));
            Matrix4x4[] to = Palette(mesh);
            Assert.Equal(from.Length, to.Length);
            Assert.False(before.AsSpan().SequenceEqual(after), "the walk moves the figure between the two frames");

            ReadOnlySpan<BoneInfluences_cs> influences = data.Influences;
            // The layout the README gives for a vertex buffer: int bone[4], then float weight[4].
            ReadOnlySpan<byte> bytes = System.Runtime.InteropServices.MemoryMarshal.AsBytes(influences);
            Assert.Equal(32 * influences.Length, bytes.Length);
            for (int v = 0; v < data.VertexCount; ++v)
            {
                Assert.Equal(influences[v].GetBone(0), BitConverter.ToInt32(bytes.Slice(v * 32, 4)));
                Assert.Equal(influences[v].GetWeight(0), BitConverter.ToSingle(bytes.Slice(v * 32 + 16, 4)));
            }
            for (int v = 0; v < data.VertexCount; ++v)
            {
                int bone = influences[v].GetBone(0);
                Assert.Equal(1.0f, influences[v].GetWeight(0));
                Assert.True(Matrix4x4.Invert(from[bone], out Matrix4x4 undo));
                var p = new Vector3(before[v * 8], before[v * 8 + 1], before[v * 8 + 2]);
                Vector3 moved = Vector3.Transform(p, undo * to[bone]);
                Assert.True(Vector3.Distance(moved, new Vector3(after[v * 8], after[v * 8 + 1], after[v * 8 + 2])) < 1e-3f,
                    $"vertex {v}");
            }
            Assert.True(DrawData_cs.GetBonePalette(Play("hero.kv1").Mesh).IsEmpty);
            state.Dispose();
        }

        private static Matrix4x4[] Palette(MeshState_cs mesh)
        {
            ReadOnlySpan<float> palette = DrawData_cs.GetBonePalette(mesh);
            Assert.Equal(0, palette.Length % 16);
            var matrices = new Matrix4x4[palette.Length / 16];
            for (int b = 0; b < matrices.Length; ++b)
            {
                ReadOnlySpan<float> m = palette.Slice(b * 16, 16);
                matrices[b] = new Matrix4x4(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                    m[12], m[13], m[14], m[15]);
            }
            return matrices;
        }
    }
}
