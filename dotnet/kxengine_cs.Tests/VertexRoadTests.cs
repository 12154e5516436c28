using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The whole vertex road through the façade, on a real MD2 model converted to kv1 + bmp;
    /// what needs just some MD2 model takes the built-in sample's.</summary>
    [Collection("offscreen")]
    public sealed class VertexRoadTests : ServerSession, IClassFixture<SydneyFolder>, IClassFixture<SampleFolder>
    {
        private readonly OffscreenFixture mGl;
        private readonly SydneyFolder mSydney;
        private readonly SampleFolder mSample;

        public VertexRoadTests(OffscreenFixture gl, SydneyFolder sydney, SampleFolder sample)
        {
            mGl = gl;
            mSydney = sydney;
            mSample = sample;
        }

        [TestDataFact]
        public void LoadPlayDrawDetachAndDestroy()
        {
            mGl.Draw(() => mSydney.InFolder(() =>
            {
                Server_cs.ResetOptions();
                foreach (ServerOption option in Enum.GetValues<ServerOption>())
                {
                    Assert.Equal(1, Server_cs.IsOption(option));
                }
                uint id = Server_cs.Load("sydney.kv1");
                Assert.True(id != 0, LastError_cs.Get());
                Assert.Equal(1, Server_cs.IsLoaded("sydney.kv1"));

                var model = Assert.IsType<VertexModel_cs>(Server_cs.GetModel(id));
                Assert.Equal("sydney", model.GetName());
                Assert.Equal(id, model.GetID());
                Assert.Equal(ModelEnum_cs.VERTEX, model.GetModelType());
                var motions = new Dictionary<string, uint>();
                for (int i = 0; i < model.GetNumMotions(); ++i)
                {
                    VertexMotion_cs motion = model.GetMotionAt(i);
                    motions[motion.GetName()] = motion.GetID();
                    Assert.Equal(motion.GetInner(), model.GetMotion(motion.GetID()).GetInner());
                }
                Assert.Contains("stand", motions.Keys);
                Assert.Contains("run", motions.Keys);
                Assert.Contains("attack", motions.Keys);
                model.GenerateTexture();

                var state = Assert.IsType<VertexModelState_cs>(Server_cs.GetModelState(id));
                Assert.NotEqual(0u, state.GetID());
                Assert.Equal(15.0f, state.GetFps());
                Assert.Equal(model.GetInner(), state.GetModel().GetInner());
                Assert.Equal(model.GetNumMotions(), state.GetNumMotions());
                Assert.Equal("run", state.GetMotionName(1));
                Assert.Equal(motions["run"], state.GetMotionID(1));

                using var idle = new TrackData_cs();
                idle.Set(motions["stand"], MotionEnum_cs.CYCLE);
                Assert.True(state.SetIdleTrack(idle));
                Assert.Equal(motions["stand"], state.GetIdleTrackID());
                using var run = new TrackData_cs();
                run.Set(motions["run"], MotionEnum_cs.CYCLE, 1, 1, 0.2f, 0.2f, 0, 0.5f, 0);
                Assert.True(state.AddTrack(run));
                using var attack = new TrackData_cs();
                attack.Set(motions["attack"], MotionEnum_cs.OVERLAY, motions["run"]);
                Assert.True(state.AppendTrack(attack));
                Assert.True(state.IsTrackAdded(motions["run"]));
                Assert.True(state.IsTrackAdded(motions["attack"]));

                Scene.Frame(model.GetCenter(), model.GetSize(), mGl.Context.Width, mGl.Context.Height);
                Server_cs.SetOption(ServerOption.LIGHTING, 0);
                MeshState_cs? first = null;
                byte[] picture = Array.Empty<byte>();
                for (int frame = 0; frame < 12; ++frame)
                {
                    MeshState_cs mesh = state.Update(0.1f);
                    first ??= mesh;
                    Assert.Same(first, mesh);
                    Assert.NotEqual(IntPtr.Zero, mesh.GetInner());
                    if (frame == 0)
                    {
                        Server_cs.AttachMeshState(mesh);
                    }
                    Scene.Clear();
                    Server_cs.Update();
                    Assert.Equal(1, Server_cs.IsOption(ServerOption.CULLBACKFACE));
                    picture = mGl.Context.ReadPixels();
                    Assert.True(Scene.DrawnPixels(picture) > 100, $"frame {frame} shows nothing");
                }
                Assert.False(state.IsTrackAdded(motions["run"]));

                Server_cs.RemoveMeshState(first!);
                Scene.Clear();
                Server_cs.Update();
                Assert.Equal(0, Scene.DrawnPixels(mGl.Context.ReadPixels()));

                state.Release();
                Assert.Equal(IntPtr.Zero, state.GetInner());
                Assert.Equal(IntPtr.Zero, first!.GetInner());
                Assert.Throws<InvalidOperationException>(() => state.Update(0.1f));
                Server_cs.Destroy();
                Assert.Equal(0, Server_cs.IsInitialized());
                Assert.Null(Server_cs.GetModel(id));
            }));
        }

        [Fact]
        public void ReleasingAStateTakesItsAttachedMeshOutOfTheDrawing()
        {
            mGl.Draw(() => mSample.InFolder(() =>
            {
                Server_cs.ResetOptions();
                uint id = Server_cs.Load("hero.kv1");
                var model = Server_cs.GetModel(id)!;
                var state = (VertexModelState_cs)Server_cs.GetModelState(id)!;
                using var idle = new TrackData_cs();
                idle.Set(state.GetMotionID(0), MotionEnum_cs.DEFAULT);
                Assert.True(state.SetIdleTrack(idle));
                Server_cs.AttachMeshState(state.Update(0.0f));
                Scene.Frame(model.GetCenter(), model.GetSize(), mGl.Context.Width, mGl.Context.Height);
                Scene.Clear();
                Server_cs.Update();
                Assert.NotEqual(0, Scene.DrawnPixels(mGl.Context.ReadPixels()));

                state.Release();
                state.Release();
                Scene.Clear();
                Server_cs.Update();
                Assert.Equal(0, Scene.DrawnPixels(mGl.Context.ReadPixels()));
            }));
        }

        [Fact]
        public void ForgottenMd2IsDeletedByFinalisationAndADisposedOneNotAgain()
        {
            int before = kx.cs.md2.Md2_cs.DeletedCount;
            LoadAndDrop(mSample.Md2, dispose: false);
            LoadAndDrop(mSample.Md2, dispose: true);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.Equal(before + 2, kx.cs.md2.Md2_cs.DeletedCount);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void LoadAndDrop(string md2, bool dispose)
        {
            var loaded = kx.cs.md2.Md2_cs.Load(md2);
            Assert.NotEqual(IntPtr.Zero, loaded.GetInner());
            if (dispose)
            {
                loaded.Dispose();
            }
        }

        [Fact]
        public void Md2ConvertedSavedAndLoadedDirectly()
        {
            mSample.InFolder(() =>
            {
                int deletedBefore = kx.cs.md2.Md2_cs.DeletedCount;
                var md2 = kx.cs.md2.Md2_cs.Load(mSample.Md2);
                Assert.NotEqual(IntPtr.Zero, md2.GetInner());
                VertexModel_cs converted = kx.cs.md2.Export_cs.ToVertexModel(md2);
                md2.Dispose();
                md2.Dispose();
                Assert.Equal(deletedBefore + 1, kx.cs.md2.Md2_cs.DeletedCount);
                Assert.Equal(IntPtr.Zero, md2.GetInner());
                Assert.Equal(IntPtr.Zero, kx.cs.md2.Export_cs.ToVertexModel(md2).GetInner());

                Assert.Equal("", converted.GetName());
                Assert.Equal(1, VertexModel_cs.Save("copy.kv1", converted));
                System.IO.File.Copy("hero.bmp", "copy.bmp", overwrite: true);
                VertexModel_cs loaded = VertexModel_cs.Load("copy.kv1");
                Assert.True(loaded.GetInner() != IntPtr.Zero, LastError_cs.Get());
                Assert.Equal("", loaded.GetName());
                Assert.Equal(converted.GetNumMotions(), loaded.GetNumMotions());
                Assert.Equal(converted.GetMotionAt(0).GetName(), loaded.GetMotionAt(0).GetName());
                Assert.Equal(converted.GetSize().y, loaded.GetSize().y);
                converted.Release();
                loaded.Release();
                loaded.Release();
                Assert.Equal(IntPtr.Zero, loaded.GetInner());
                Assert.Throws<InvalidOperationException>(() => loaded.GetNumMotions());
            });
        }
    }
}
