using System;
using System.Collections.Generic;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The batch update of a crowd of vertex and skeletal states through the façade.</summary>
    [Collection("offscreen")]
    public sealed class BatchUpdateTests : ServerSession, IClassFixture<SampleFolder>, IClassFixture<SquareFolder>
    {
        private readonly SampleFolder mSample;
        private readonly SquareFolder mSquare;

        public BatchUpdateTests(SampleFolder sample, SquareFolder square)
        {
            mSample = sample;
            mSquare = square;
        }

        [Fact]
        public void UpdateAllGivesEachStatesOwnMeshStateAsUpdateDoes()
        {
            using Crowd crowd = Crowd.Of(mSample, mSquare, 6);
            MeshState_cs[] meshes = ModelState_cs.UpdateAll(crowd.States, 0.25f);
            Assert.Equal(crowd.States.Count, meshes.Length);
            for (int i = 0; i < meshes.Length; ++i)
            {
                Assert.NotEqual(IntPtr.Zero, meshes[i].GetInner());
                Assert.Equal(crowd.States[i].GetModelType(), meshes[i].GetModelType());
                Assert.Same(crowd.States[i].Update(0.0f), meshes[i]);
            }
            Assert.Empty(ModelState_cs.UpdateAll(Array.Empty<ModelState_cs>(), 0.25f));
        }

        [Fact]
        public void UnsafeListsAreRefusedWithTheCause()
        {
            using Crowd crowd = Crowd.Of(mSample, mSquare, 3);
            ModelState_cs[] repeated = { crowd.States[0], crowd.States[1], crowd.States[0] };
            var error = Assert.Throws<ArgumentException>(() => ModelState_cs.UpdateAll(repeated, 0.1f));
            Assert.Contains("model state 0 of the batch appears again at 2", error.Message);
            Assert.Throws<ArgumentNullException>(() => ModelState_cs.UpdateAll(null!, 0.1f));
            Assert.Throws<ArgumentNullException>(() => ModelState_cs.UpdateAll(new ModelState_cs[] { crowd.States[0], null! }, 0.1f));

            var released = (VertexModelState_cs)crowd.States[0];
            released.Release();
            Assert.Throws<InvalidOperationException>(() => ModelState_cs.UpdateAll(crowd.States, 0.1f));
            var disposed = (SkeletalModelState_cs)crowd.States[1];
            disposed.Dispose();
            Assert.Throws<ObjectDisposedException>(() => ModelState_cs.UpdateAll(new[] { disposed }, 0.1f));
        }

        /// <summary>Vertex states of the sample and skeletal states of the square, taking turns, each
        /// playing its idle motion.</summary>
        private sealed class Crowd : IDisposable
        {
            private readonly List<TrackData_cs> mTracks = new();

            public List<ModelState_cs> States { get; } = new();

            public static Crowd Of(SampleFolder sample, SquareFolder square, int count)
            {
                var crowd = new Crowd();
                uint vertexId = 0;
                sample.InFolder(() => vertexId = Server_cs.Load("hero.kv1"));
                Assert.True(vertexId != 0, LastError_cs.Get());
                uint skeletalId = Server_cs.Load(square.Manifest);
                Assert.True(skeletalId != 0, LastError_cs.Get());
                for (int i = 0; i < count; ++i)
                {
                    ModelState_cs state = i % 2 == 0
                        ? Server_cs.GetModelState(vertexId)!
                        : Server_cs.GetSkeletalModelState(skeletalId)!;
                    var idle = new TrackData_cs();
                    idle.Set(state.GetMotionID(0), MotionEnum_cs.CYCLE);
                    Assert.True(state.SetIdleTrack(idle));
                    crowd.mTracks.Add(idle);
                    crowd.States.Add(state);
                }
                return crowd;
            }

            public void Dispose()
            {
                foreach (ModelState_cs state in States)
                {
                    if (state is VertexModelState_cs vertex)
                    {
                        vertex.Release();
                    }
                    else
                    {
                        ((SkeletalModelState_cs)state).Dispose();
                    }
                }
                mTracks.ForEach(t => t.Dispose());
            }
        }
    }
}
