using System;
using System.IO;
using kx.cs.graphics;
using kx.demo;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The demo's core-profile paths against the render pass: the same frame of the walking
    /// sample, at the same time and camera, streamed from the draw data and skinned on the GPU.</summary>
    [Collection("offscreen")]
    public sealed class CoreProfileTests : ServerSession, IClassFixture<SampleFolder>
    {
        private const int Width = 360;
        private const int Height = 440;
        private readonly SampleFolder mSample;

        public CoreProfileTests(SampleFolder sample) => mSample = sample;

        [Fact]
        public void BothCorePathsShowTheFrameOfTheRenderPass()
        {
            var compat = new OffscreenContext(Width, Height);
            try
            {
                Server_cs.ResetOptions();
                uint id = 0;
                ModelFolders.InFolder(mSample.Folder, () => id = Server_cs.Load(Path.Combine(mSample.Folder, "hero.km3")));
                Model_cs model = Server_cs.GetSkeletalModel(id)!;
                Assert.NotNull(model);
                model.GenerateTexture();
                using ModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
                using var walk = new TrackData_cs();
                const float ramp = 1e-4f;
                walk.Set(state.GetMotionID(1), MotionEnum_cs.CYCLE, 1, 1, ramp, 0, -ramp, float.PositiveInfinity, 0);
                Assert.True(state.AddTrack(walk));
                state.Update(0.0f);
                MeshState_cs frame = state.Update(0.65f);
                var stage = new Stage(Width, Height, model.GetSize(), model.GetCenter(),
                                      model.GetCenter().y - model.GetSize().y * 0.5f);
                const float travelled = 0.3f;

                stage.Prepare(travelled);
                Server_cs.Update();
                byte[] floorOnly = compat.ReadPixels();
                stage.Prepare(travelled);
                Server_cs.AttachMeshState(frame);
                Server_cs.Update();
                Server_cs.RemoveMeshState(frame);
                byte[] pass = compat.ReadPixels();

                using var mesh = new ModernMesh(id);
                Assert.Contains(mesh.Textures, t => t is not null);
                compat.Release();
                using (var core = new OffscreenContext(Width, Height, coreProfile: true))
                using (var renderer = new CoreRenderer())
                {
                    CoreRenderer.MeshBuffers buffers = renderer.Upload(mesh.Data, mesh.BindPose, mesh.Textures);
                    var vertices = new float[mesh.Data.FloatCount];
                    foreach (bool gpu in new[] { false, true })
                    {
                        mesh.Draw(renderer, buffers, frame, stage, travelled, gpu, vertices);
                        byte[] drawn = core.ReadPixels();
                        (double[] mean, int kept, int figure) = Compare(pass, drawn, floorOnly);
                        Assert.True(figure > 8000, $"the figure covers {figure} pixels");
                        Assert.True(kept > figure / 3, $"{kept} of the figure's {figure} pixels away from edges");
                        for (int c = 0; c < 3; ++c)
                        {
                            Assert.True(mean[c] < 2.0, $"{(gpu ? "GPU" : "streamed")}: channel {c} differs by {mean[c]:0.00} on average");
                        }
                    }
                    renderer.Delete(buffers);
                }
            }
            finally
            {
                compat.Dispose();
            }
        }

        // The mean absolute difference per channel of `a` and `b` over the pixels of the figure (where
        // `a` shows more than `background`) that are on no edge of either (no neighbour differs from
        // them by more than 24 in a channel), the number of those pixels, and of the figure's.
        private static (double[] Mean, int Kept, int Model) Compare(byte[] a, byte[] b, byte[] background)
        {
            var sum = new double[3];
            int kept = 0, model = 0;
            for (int y = 1; y < Height - 1; ++y)
            {
                for (int x = 1; x < Width - 1; ++x)
                {
                    int p = (y * Width + x) * 4;
                    if (Math.Abs(a[p] - background[p]) + Math.Abs(a[p + 1] - background[p + 1]) +
                        Math.Abs(a[p + 2] - background[p + 2]) <= 8)
                    {
                        continue;
                    }
                    ++model;
                    if (OnEdge(a, x, y) || OnEdge(b, x, y))
                    {
                        continue;
                    }
                    ++kept;
                    for (int c = 0; c < 3; ++c)
                    {
                        sum[c] += Math.Abs(a[p + c] - b[p + c]);
                    }
                }
            }
            return (new[] { sum[0] / kept, sum[1] / kept, sum[2] / kept }, kept, model);
        }

        private static bool OnEdge(byte[] image, int x, int y)
        {
            int p = (y * Width + x) * 4;
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    int q = ((y + dy) * Width + x + dx) * 4;
                    for (int c = 0; c < 3; ++c)
                    {
                        if (Math.Abs(image[p + c] - image[q + c]) > 24)
                        {
                            return true;
                        }
                    }
                }
            }
            return false;
        }
    }
}
