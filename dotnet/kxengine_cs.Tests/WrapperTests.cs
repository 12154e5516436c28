using System;
using kx.cs.graphics;
using kx.cs.io;
using kx.cs.md2;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The façade's own rules: wrappers, conversions, ownership and what it refuses.</summary>
    [Collection("offscreen")]
    public sealed class WrapperTests : ServerSession, IClassFixture<SampleFolder>, IClassFixture<SquareFolder>
    {
        private readonly SampleFolder mSample;
        private readonly SquareFolder mSquare;

        public WrapperTests(SampleFolder sample, SquareFolder square)
        {
            mSample = sample;
            mSquare = square;
        }

        private uint LoadSample()
        {
            uint id = 0;
            mSample.InFolder(() => id = Server_cs.Load("hero.kv1"));
            Assert.True(id != 0, LastError_cs.Get());
            return id;
        }

        [Fact]
        public void TwoModelWrappersOfOneModelAgree()
        {
            uint id = LoadSample();
            Model_cs a = Server_cs.GetModel(id)!;
            Model_cs b = Server_cs.GetModel(id)!;
            Assert.NotSame(a, b);
            Assert.Equal(a.GetID(), b.GetID());
            Assert.Equal(a.GetName(), b.GetName());
            Assert.Equal(a.GetInner(), b.GetInner());
        }

        [Fact]
        public void SizeIsAFreshCopy()
        {
            Model_cs model = Server_cs.GetModel(LoadSample())!;
            var size = model.GetSize();
            float x = size.x;
            Assert.True(x > 0);
            size.x = 1000;
            Assert.NotSame(size, model.GetSize());
            Assert.Equal(x, model.GetSize().x);
        }

        [Fact]
        public void MotionTypeAtTheBoundaryIsCycleOrOverlay()
        {
            Motion_cs motion = Server_cs.GetModel(LoadSample())!.GetMotionAt(0);
            Assert.Equal(MotionEnum_cs.CYCLE, motion.GetMotionType());
            motion.SetMotionType(MotionEnum_cs.DEFAULT);
            Assert.Equal(MotionEnum_cs.OVERLAY, motion.GetMotionType());
            motion.SetMotionType(MotionEnum_cs.CYCLE);
            Assert.Equal(MotionEnum_cs.CYCLE, motion.GetMotionType());
            motion.SetMotionType((MotionEnum_cs)7);
            Assert.Equal(MotionEnum_cs.OVERLAY, motion.GetMotionType());
        }

        [Fact]
        public void MotionSettingsReachTheEngineMotion()
        {
            var motion = (VertexMotion_cs)Server_cs.GetModel(LoadSample())!.GetMotionAt(1);
            float frames = motion.GetLength() * motion.GetFps();
            motion.SetFps(30);
            Assert.Equal(frames / 30, motion.GetLength(), 5);
            motion.SetRampFactor(0.5f);
            motion.SetDefaultLengths();
            Assert.Equal(motion.GetLength() * 0.5f, motion.GetAttackLength());
            Assert.Equal(motion.GetLength() * 0.5f, motion.GetDecayLength());
            motion.SetAttackLength(0.125f);
            motion.SetDecayLength(0.25f);
            Assert.Equal(0.125f, motion.GetAttackLength());
            Assert.Equal(0.25f, motion.GetDecayLength());
            Assert.Equal(ModelEnum_cs.VERTEX, motion.GetModelType());
        }

        [Fact]
        public void TrackDataDefaultsAndSetRules()
        {
            using var data = new TrackData_cs();
            Assert.Equal(0u, data.ID);
            Assert.Equal(MotionEnum_cs.DEFAULT, data.MotionType);
            Assert.Equal(float.PositiveInfinity, data.DecayStart);
            Assert.Equal(1.0f, data.WeightFactor);
            Assert.Equal(1.0f, data.TimeFactor);

            data.Set(5, MotionEnum_cs.OVERLAY, 0.5f, 2, 0.1f, 0.2f, 0.3f, -1, 9);
            Assert.Equal(float.PositiveInfinity, data.DecayStart);
            Assert.Equal((5u, MotionEnum_cs.OVERLAY, 0.5f, 2f, 0.1f, 0.2f, 0.3f, 9u),
                (data.ID, data.MotionType, data.WeightFactor, data.TimeFactor, data.Attack, data.Decay, data.DelayStart,
                    data.AppendedID));
            data.Set(5, MotionEnum_cs.CYCLE, 1, 1, 0, 0, 0, -2, 0);
            Assert.Equal(-2.0f, data.DecayStart);
            data.Set(6, (MotionEnum_cs)9);
            Assert.Equal(MotionEnum_cs.CYCLE, data.MotionType);
            Assert.Equal(6u, data.ID);
            data.Set(7, MotionEnum_cs.DEFAULT, 4u);
            Assert.Equal((7u, MotionEnum_cs.DEFAULT, 4u, float.PositiveInfinity), (data.ID, data.MotionType, data.AppendedID, data.DecayStart));

            IntPtr inner = data.GetInner();
            Assert.NotEqual(IntPtr.Zero, inner);
            data.Dispose();
            data.Dispose();
            Assert.Equal(IntPtr.Zero, data.GetInner());
            Assert.Throws<ObjectDisposedException>(() => data.Set(1, MotionEnum_cs.CYCLE));
        }

        [Fact]
        public void NewTrackDataAsksForMotionZero()
        {
            var state = Server_cs.GetModelState(LoadSample())!;
            using var unset = new TrackData_cs();
            Assert.False(state.AddTrack(unset));
            Assert.False(state.SetIdleTrack(unset));
            Assert.False(state.IsTrackAdded(0));
            Assert.Equal(0u, state.GetIdleTrackID());
            Assert.Throws<ArgumentNullException>(() => state.AddTrack(null!));
            ((VertexModelState_cs)state).Release();
        }

        [Fact]
        public void TrackOperationsTakeACopyOfTheRecord()
        {
            var state = (VertexModelState_cs)Server_cs.GetModelState(LoadSample())!;
            using var data = new TrackData_cs();
            data.Set(state.GetMotionID(1), MotionEnum_cs.DEFAULT);
            Assert.True(state.AddTrack(data));
            data.Set(state.GetMotionID(2), MotionEnum_cs.DEFAULT);
            Assert.True(state.IsTrackAdded(state.GetMotionID(1)));
            Assert.False(state.IsTrackAdded(state.GetMotionID(2)));
            state.DecayTrack(state.GetMotionID(1));
            state.RemoveTrack(state.GetMotionID(1));
            Assert.False(state.IsTrackAdded(state.GetMotionID(1)));
            state.Release();
        }

        [Fact]
        public void UpdateReturnsTheStatesOneMeshStateWrapper()
        {
            var state = (VertexModelState_cs)Server_cs.GetModelState(LoadSample())!;
            using var idle = new TrackData_cs();
            idle.Set(state.GetMotionID(0), MotionEnum_cs.CYCLE);
            state.SetIdleTrack(idle);
            VertexMeshState_cs first = state.Update(0.1f);
            IntPtr inner = first.GetInner();
            Assert.NotEqual(IntPtr.Zero, inner);
            Assert.Same(first, state.Update(0.1f));
            Assert.Equal(inner, first.GetInner());
            Assert.Equal(ModelEnum_cs.VERTEX, first.GetModelType());
            Assert.Equal(0u, first.GetID());
            var other = new VertexMeshState_cs();
            Assert.Same(other, other.SetInner(inner));
            Assert.Equal(inner, other.GetInner());
            state.Release();
        }

        [Fact]
        public void StateIdentifiersRunOnAndSkeletalModelsStayOutOfTheVertexMembers()
        {
            uint vertex = LoadSample();
            uint skeletal = Server_cs.Load(mSquare.Manifest);
            Assert.True(skeletal != 0, LastError_cs.Get());
            Assert.Null(Server_cs.GetModel(skeletal));
            Assert.Equal(1, Server_cs.IsLoaded(mSquare.Manifest));

            var first = (VertexModelState_cs)Server_cs.GetModelState(vertex)!;
            Assert.Null(Server_cs.GetModelState(skeletal));
            var second = (VertexModelState_cs)Server_cs.GetModelState(vertex)!;
            uint secondID = second.GetID();
            Assert.Equal(first.GetID() + 2, secondID);
            Assert.Null(Server_cs.GetModelState(12345));
            Assert.Null(Server_cs.GetModel(12345));
            first.Release();
            second.Release();

            Assert.Null(Server_cs.GetSkeletalModel(vertex));
            Assert.Null(Server_cs.GetSkeletalModelState(vertex));
            using (var state = Server_cs.GetSkeletalModelState(skeletal)!)
            {
                var third = (VertexModelState_cs)Server_cs.GetModelState(vertex)!;
                Assert.Equal(secondID + 1, state.GetID());
                Assert.Equal(state.GetID() + 1, third.GetID());
                third.Release();
            }
        }

        [Fact]
        public void FailedLoadersGiveEmptyWrappersAndTheCause()
        {
            string missing = System.IO.Path.Combine(mSample.Folder, "missing.kv1");
            VertexModel_cs model = VertexModel_cs.Load(missing);
            Assert.Equal(IntPtr.Zero, model.GetInner());
            Assert.Contains("missing.kv1", LastError_cs.Get());
            Assert.Throws<InvalidOperationException>(() => model.GetName());
            Assert.Throws<InvalidOperationException>(() => model.GetMotionAt(0));
            Assert.Throws<InvalidOperationException>(() => VertexModel_cs.Save(missing, model));

            Md2_cs md2 = Md2_cs.Load(missing);
            Assert.Equal(IntPtr.Zero, md2.GetInner());
            Assert.NotEqual("", LastError_cs.Get());
            Assert.Equal(IntPtr.Zero, Export_cs.ToVertexModel(md2).GetInner());
            md2.Dispose();
            Assert.Equal("md2", Md2_cs.GetFileExt());

            Assert.Equal(0u, Server_cs.Load(missing));
            Assert.Contains("missing.kv1", LastError_cs.Get());
            Assert.Equal(0u, Server_cs.Load("model.KV1"));
            Assert.NotEqual("", LastError_cs.Get());
        }

        [Fact]
        public void UnknownMotionGivesAnEmptyWrapperThatRefusesUse()
        {
            Model_cs model = Server_cs.GetModel(LoadSample())!;
            Motion_cs motion = model.GetMotion(0xDEADBEEF);
            Assert.Equal(IntPtr.Zero, motion.GetInner());
            Assert.Throws<InvalidOperationException>(() => motion.GetName());
            Assert.Throws<InvalidOperationException>(() => ((VertexMotion_cs)motion).GetFps());
            Assert.Throws<InvalidOperationException>(() => model.AddMotion(motion));
            Assert.Throws<InvalidOperationException>(() => Server_cs.AttachMeshState(new VertexMeshState_cs()));
            Assert.Throws<ArgumentNullException>(() => Server_cs.AttachMeshState(null!));
        }

        [Theory]
        [InlineData(-1)]
        [InlineData(int.MaxValue)]
        [InlineData(int.MinValue)]
        public void IndicesOutsideTheMotionsAreRefused(int offset)
        {
            Model_cs model = Server_cs.GetModel(LoadSample())!;
            var state = (VertexModelState_cs)Server_cs.GetModelState(model.GetID())!;
            int index = offset == -1 ? model.GetNumMotions() : offset;
            Assert.Throws<ArgumentOutOfRangeException>(() => model.GetMotionAt(index));
            Assert.Throws<ArgumentOutOfRangeException>(() => model.GetMotionAt(-1));
            Assert.Throws<ArgumentOutOfRangeException>(() => state.GetMotionID(index));
            Assert.Throws<ArgumentOutOfRangeException>(() => state.GetMotionName(index));
            Assert.Throws<ArgumentOutOfRangeException>(() => state.GetMotionName(-1));
            state.Release();
        }

        // Without motions there is no range to name: the cause says there are none.
        [Fact]
        public void IndicesIntoAModelWithoutMotionsSayThereAreNone()
        {
            string manifest = System.IO.Path.Combine(mSquare.Folder, "still.km3");
            System.IO.File.WriteAllText(manifest, System.IO.Path.Combine(mSquare.Folder, "square.km1"));
            uint id = Server_cs.Load(manifest);
            Assert.True(id != 0, LastError_cs.Get());
            SkeletalModel_cs model = Server_cs.GetSkeletalModel(id)!;
            using SkeletalModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
            Assert.Equal(0, state.GetNumMotions());
            foreach (Action index in new Action[] { () => state.GetMotionID(0), () => state.GetMotionName(0), () => model.GetMotionAt(0) })
            {
                var refused = Assert.Throws<ArgumentOutOfRangeException>(index);
                Assert.Contains("There are no motions", refused.Message);
                Assert.DoesNotContain("-1", refused.Message);
            }
        }

        [Fact]
        public void VertexModelTakesACopyOfAnAddedVertexMotionAndRefusesSkeletalOnes()
        {
            Model_cs model = Server_cs.GetModel(LoadSample())!;
            int count = model.GetNumMotions();
            Motion_cs run = model.GetMotionAt(1);
            model.AddMotion(run);
            Assert.Equal(count + 1, model.GetNumMotions());
            Motion_cs copy = model.GetMotionAt(count);
            Assert.NotEqual(run.GetInner(), copy.GetInner());
            Assert.Equal((run.GetName(), run.GetID(), run.GetLength()), (copy.GetName(), copy.GetID(), copy.GetLength()));

            uint skeletal = Server_cs.Load(mSquare.Manifest);
            SkeletalMotion_cs slide = Server_cs.GetSkeletalModel(skeletal)!.GetMotionAt(0);
            var refused = Assert.Throws<ArgumentException>(() => model.AddMotion(slide));
            Assert.Contains("vertex", refused.Message);
            Assert.Equal(count + 1, model.GetNumMotions());
        }

        [Fact]
        public void ReleaseIsRefusedForAModelTheServerOwns()
        {
            var model = (VertexModel_cs)Server_cs.GetModel(LoadSample())!;
            Assert.Throws<InvalidOperationException>(() => model.Release());
            Assert.Equal("hero", model.GetName());
        }
    }
}
