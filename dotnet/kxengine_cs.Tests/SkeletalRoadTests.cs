using System;
using System.Linq;
using System.Runtime.CompilerServices;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The frame loop on the skeletal road, through the members added for skeletal models.</summary>
    [Collection("offscreen")]
    public sealed class SkeletalRoadTests : ServerSession, IClassFixture<SquareFolder>
    {
        private readonly OffscreenFixture mGl;
        private readonly SquareFolder mSquare;

        public SkeletalRoadTests(OffscreenFixture gl, SquareFolder square)
        {
            mGl = gl;
            mSquare = square;
        }

        [Fact]
        public void LoadPlayDrawAndDetach()
        {
            mGl.Draw(() =>
            {
                Server_cs.ResetOptions();
                Server_cs.SetOption(ServerOption.LIGHTING, 0);
                uint id = Server_cs.Load(mSquare.Manifest);
                Assert.True(id != 0, LastError_cs.Get());

                SkeletalModel_cs model = Server_cs.GetSkeletalModel(id)!;
                Assert.Equal(ModelEnum_cs.SKELETAL, model.GetModelType());
                Assert.Equal("square", model.GetName());
                Assert.Equal(id, model.GetID());
                Assert.Equal(1.0f, model.GetSize().x);
                Assert.Equal(0.5f, model.GetCenter().y);
                Assert.Equal(1, model.GetNumMotions());
                SkeletalMotion_cs slide = model.GetMotionAt(0);
                Assert.Equal("slide", slide.GetName());
                Assert.Equal(ModelEnum_cs.SKELETAL, slide.GetModelType());
                Assert.Equal(1.0f, slide.GetLength());
                Assert.Throws<ArgumentOutOfRangeException>(() => model.GetMotionAt(1));

                using SkeletalModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
                Assert.Equal(ModelEnum_cs.SKELETAL, state.GetModelType());
                Assert.Equal(model.GetInner(), state.GetModel().GetInner());
                Assert.Equal(slide.GetID(), state.GetMotionID(0));
                using var idle = new TrackData_cs();
                idle.Set(slide.GetID(), MotionEnum_cs.CYCLE);
                Assert.True(state.SetIdleTrack(idle));
                Assert.True(state.AddTrack(idle));

                var center = new kx.cs.math.V3_cs(0.75f, 0.5f, 0);
                var size = new kx.cs.math.V3_cs(1.6f, 1.6f, 1);
                Scene.Frame(center, size, mGl.Context.Width, mGl.Context.Height);
                SkeletalMeshState_cs mesh = state.Update(0.0f);
                Assert.NotEqual(IntPtr.Zero, mesh.GetInner());
                Server_cs.AttachMeshState(mesh);
                byte[][] pictures = new byte[3][];
                for (int frame = 0; frame < pictures.Length; ++frame)
                {
                    Assert.Same(mesh, state.Update(frame == 0 ? 0.0f : 0.25f));
                    Scene.Clear();
                    Server_cs.Update();
                    pictures[frame] = mGl.Context.ReadPixels();
                    Assert.True(Scene.DrawnPixels(pictures[frame]) > 100, $"frame {frame} shows nothing");
                }
                Assert.False(pictures[0].SequenceEqual(pictures[2]), "the slide does not move the square");

                Server_cs.RemoveMeshState(mesh);
                Scene.Clear();
                Server_cs.Update();
                Assert.Equal(0, Scene.DrawnPixels(mGl.Context.ReadPixels()));

                Server_cs.AttachMeshState(mesh);
                state.Dispose();
                state.Dispose();
                Assert.Equal(IntPtr.Zero, mesh.GetInner());
                Assert.Throws<ObjectDisposedException>(() => state.Update(0.1f));
                Scene.Clear();
                Server_cs.Update();
                Assert.Equal(0, Scene.DrawnPixels(mGl.Context.ReadPixels()));
            });
        }

        [Fact]
        public void ForgottenStateIsDeletedOnTheCallersThreadNotByTheFinaliser()
        {
            uint id = Server_cs.Load(mSquare.Manifest);
            Abandon(id);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.Equal(1, SkeletalModelState_cs.OrphanCount);
            using (Server_cs.GetSkeletalModelState(id))
            {
                Assert.Equal(0, SkeletalModelState_cs.OrphanCount);
            }
        }

        // The mesh state belongs to its model state: a caller who keeps only the mesh wrapper
        // (attached, say) must not find the state deleted behind it and the wrapper dangling.
        [Fact]
        public void KeptMeshStateKeepsItsModelStateAlive()
        {
            uint id = Server_cs.Load(mSquare.Manifest);
            SkeletalMeshState_cs mesh = KeepOnlyTheMesh(id);
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.Equal(0, SkeletalModelState_cs.OrphanCount);
            Server_cs.AttachMeshState(mesh);
            Server_cs.RemoveMeshState(mesh);
            // Disposed here, so that no later collection leaves it to another test's count.
            mesh.Owner!.Dispose();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void Abandon(uint id)
        {
            Server_cs.GetSkeletalModelState(id)!.Update(0.1f);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static SkeletalMeshState_cs KeepOnlyTheMesh(uint id) =>
            Server_cs.GetSkeletalModelState(id)!.Update(0.1f);
    }
}
