using System;
using System.Runtime.CompilerServices;
using kx.cs;
using kx.cs.graphics;
using kx.cs.io;
using kx.cs.md2;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// Who deletes an engine object: owned wrappers are disposable and delete once, borrowed ones
    /// never delete and keep the owned wrapper they came from alive.
    /// </summary>
    [Collection("offscreen")]
    public sealed class OwnershipTests : ServerSession, IClassFixture<SampleFolder>, IClassFixture<SquareFolder>
    {
        private readonly OffscreenFixture mGl;
        private readonly SampleFolder mSample;
        private readonly SquareFolder mSquare;

        public OwnershipTests(OffscreenFixture gl, SampleFolder sample, SquareFolder square)
        {
            mGl = gl;
            mSample = sample;
            mSquare = square;
        }

        [Theory]
        [InlineData(typeof(TrackData_cs), true)]
        [InlineData(typeof(Md2_cs), true)]
        [InlineData(typeof(OffscreenContext), true)]
        [InlineData(typeof(VertexModel_cs), true)]
        [InlineData(typeof(ModelState_cs), true)]
        [InlineData(typeof(VertexModelState_cs), true)]
        [InlineData(typeof(SkeletalModelState_cs), true)]
        [InlineData(typeof(Model_cs), false)]
        [InlineData(typeof(SkeletalModel_cs), false)]
        [InlineData(typeof(Motion_cs), false)]
        [InlineData(typeof(VertexMotion_cs), false)]
        [InlineData(typeof(SkeletalMotion_cs), false)]
        [InlineData(typeof(MeshState_cs), false)]
        [InlineData(typeof(VertexMeshState_cs), false)]
        [InlineData(typeof(SkeletalMeshState_cs), false)]
        public void OwnedWrappersAreDisposableAndBorrowedOnesAreNot(Type wrapper, bool owned)
        {
            Assert.Equal(owned, typeof(IDisposable).IsAssignableFrom(wrapper));
        }

        /// <summary>An owned wrapper, and what shows and uses the engine object it or a wrapper borrowed from it holds.</summary>
        private sealed record Held(IDisposable Owner, Func<IntPtr> Inner, Action Use);

        [Theory]
        [InlineData("track data")]
        [InlineData("loaded model")]
        [InlineData("converted model")]
        [InlineData("vertex state")]
        [InlineData("skeletal state")]
        [InlineData("motion of a loaded model")]
        [InlineData("mesh state of a vertex state")]
        public void DisposedOwnerClearsItsWrappersWhichThenRefuseUse(string kind)
        {
            mSample.InFolder(() =>
            {
                Held held = Make(kind);
                Assert.NotEqual(IntPtr.Zero, held.Inner());
                held.Owner.Dispose();
                held.Owner.Dispose();
                Assert.Equal(IntPtr.Zero, held.Inner());
                Assert.ThrowsAny<InvalidOperationException>(held.Use);
            });
        }

        [Fact]
        public void DisposingABorrowedModelLeavesTheServersModel()
        {
            uint id = LoadSample();
            var borrowed = (VertexModel_cs)Server_cs.GetModel(id)!;
            IntPtr inner = borrowed.GetInner();
            borrowed.Dispose();
            borrowed.Dispose();
            Assert.Equal(inner, borrowed.GetInner());
            Assert.Equal("hero", borrowed.GetName());
            Assert.Equal(inner, Server_cs.GetModel(id)!.GetInner());
            using VertexModelState_cs state = (VertexModelState_cs)Server_cs.GetModelState(id)!;
            Assert.Equal(inner, state.GetModel().GetInner());
        }

        /// <summary>How a forgotten owned object is found in its queue and what next deletes it.</summary>
        private sealed record Forgotten(Action Abandon, Func<int> Orphans, Action NextCall);

        [Theory]
        [InlineData("vertex state")]
        [InlineData("loaded model")]
        public void ForgottenOwnedObjectIsDeletedByTheNextCallNotByTheFinaliser(string kind)
        {
            mSample.InFolder(() =>
            {
                uint id = LoadSample();
                Forgotten forgotten = kind == "vertex state"
                    ? new Forgotten(() => AbandonState(id), () => ModelState_cs.OrphanCount,
                        () => Server_cs.GetModelState(id)!.Dispose())
                    : new Forgotten(AbandonModel, () => VertexModel_cs.OrphanCount,
                        () => VertexModel_cs.Load("missing.kv1").Dispose());
                CollectAndDeleteOrphans();
                forgotten.Abandon();
                CollectGarbage();
                Assert.Equal(1, forgotten.Orphans());
                forgotten.NextCall();
                Assert.Equal(0, forgotten.Orphans());
            });
        }

        [Theory]
        [InlineData("motion of a loaded model")]
        [InlineData("mesh state of a vertex state")]
        public void HeldBorrowedWrapperKeepsItsOwnerAlive(string kind)
        {
            mSample.InFolder(() =>
            {
                uint id = LoadSample();
                CollectAndDeleteOrphans();
                if (kind == "motion of a loaded model")
                {
                    VertexMotion_cs motion = KeepOnlyTheMotion();
                    CollectGarbage();
                    Assert.Equal(0, VertexModel_cs.OrphanCount);
                    Assert.Equal("idle", motion.GetName());
                    Assert.NotEqual(IntPtr.Zero, motion.GetInner());
                }
                else
                {
                    VertexMeshState_cs mesh = KeepOnlyTheMesh(id);
                    CollectGarbage();
                    Assert.Equal(0, ModelState_cs.OrphanCount);
                    Server_cs.AttachMeshState(mesh);
                    Server_cs.RemoveMeshState(mesh);
                    mesh.Owner!.Dispose();
                }
            });
        }

        // A native call holds the handle it was passed; disposing meanwhile must leave the engine
        // object to the end of the call. The probe tells whether the object has been deleted.
        [Theory]
        [InlineData("md2")]
        [InlineData("vertex state")]
        public void DisposeDuringACallDeletesWhenTheCallReturns(string kind)
        {
            mGl.Draw(() => mSample.InFolder(() =>
            {
                IDisposable owner;
                EngineHandle handle;
                Func<bool> deleted;
                if (kind == "md2")
                {
                    var md2 = Md2_cs.Load(mSample.Md2);
                    int before = Md2_cs.DeletedCount;
                    (owner, handle, deleted) = (md2, md2.mpMd2, () => Md2_cs.DeletedCount != before);
                }
                else
                {
                    VertexModelState_cs state = DrawnState();
                    (owner, handle, deleted) = (state, state.mpModelState, NothingDrawn);
                }
                Assert.False(deleted());
                bool inCall = false;
                handle.DangerousAddRef(ref inCall);
                owner.Dispose();
                Assert.False(deleted());
                handle.DangerousRelease();
                Assert.True(deleted());
            }));
        }

        private Held Make(string kind)
        {
            switch (kind)
            {
                case "track data":
                    var data = new TrackData_cs();
                    return new Held(data, data.GetInner, () => data.Set(1, MotionEnum_cs.CYCLE));
                case "loaded model":
                    VertexModel_cs loaded = VertexModel_cs.Load("hero.kv1");
                    return new Held(loaded, loaded.GetInner, () => loaded.GetNumMotions());
                case "converted model":
                    using (Md2_cs md2 = Md2_cs.Load(mSample.Md2))
                    {
                        VertexModel_cs converted = Export_cs.ToVertexModel(md2);
                        return new Held(converted, converted.GetInner, () => converted.GetMotionAt(0));
                    }
                case "vertex state":
                    ModelState_cs vertex = Server_cs.GetModelState(LoadSample())!;
                    return new Held(vertex, vertex.GetInner, () => vertex.Update(0.1f));
                case "skeletal state":
                    SkeletalModelState_cs skeletal = Server_cs.GetSkeletalModelState(Server_cs.Load(mSquare.Manifest))!;
                    return new Held(skeletal, skeletal.GetInner, () => skeletal.GetNumMotions());
                case "motion of a loaded model":
                    VertexModel_cs model = VertexModel_cs.Load("hero.kv1");
                    VertexMotion_cs motion = model.GetMotionAt(0);
                    return new Held(model, motion.GetInner, () => motion.GetFps());
                case "mesh state of a vertex state":
                    ModelState_cs state = PlayIdle(Server_cs.GetModelState(LoadSample())!);
                    MeshState_cs mesh = state.Update(0.1f);
                    return new Held(state, mesh.GetInner, () => Server_cs.AttachMeshState(mesh));
                default:
                    throw new ArgumentException($"no such wrapper: {kind}", nameof(kind));
            }
        }

        private uint LoadSample()
        {
            uint id = 0;
            mSample.InFolder(() => id = Server_cs.Load("hero.kv1"));
            Assert.True(id != 0, LastError_cs.Get());
            return id;
        }

        private static ModelState_cs PlayIdle(ModelState_cs state)
        {
            using var idle = new TrackData_cs();
            idle.Set(state.GetMotionID(0), MotionEnum_cs.CYCLE);
            Assert.True(state.SetIdleTrack(idle));
            return state;
        }

        // A state of the sample, attached and framed so that the next Server_cs.Update draws it.
        private VertexModelState_cs DrawnState()
        {
            uint id = LoadSample();
            Model_cs model = Server_cs.GetModel(id)!;
            var state = (VertexModelState_cs)PlayIdle(Server_cs.GetModelState(id)!);
            Server_cs.ResetOptions();
            Server_cs.AttachMeshState(state.Update(0.0f));
            Scene.Frame(model.GetCenter(), model.GetSize(), mGl.Context.Width, mGl.Context.Height);
            return state;
        }

        private bool NothingDrawn()
        {
            Scene.Clear();
            Server_cs.Update();
            return Scene.DrawnPixels(mGl.Context.ReadPixels()) == 0;
        }

        private static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        // Starts from empty queues, whatever earlier tests left to the finaliser.
        private static void CollectAndDeleteOrphans()
        {
            CollectGarbage();
            ModelState_cs.DestroyOrphans();
            VertexModel_cs.DestroyOrphans();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void AbandonState(uint id) => Server_cs.GetModelState(id)!.Update(0.1f);

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void AbandonModel() => Assert.NotEqual(IntPtr.Zero, VertexModel_cs.Load("hero.kv1").GetInner());

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static VertexMotion_cs KeepOnlyTheMotion() => VertexModel_cs.Load("hero.kv1").GetMotionAt(0);

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static VertexMeshState_cs KeepOnlyTheMesh(uint id) =>
            (VertexMeshState_cs)PlayIdle(Server_cs.GetModelState(id)!).Update(0.1f);
    }
}
