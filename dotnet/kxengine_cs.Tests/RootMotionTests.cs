using System;
using System.IO;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>Root motion from C#: a square whose root strides 2 units a second in its keys.</summary>
    [Collection("offscreen")]
    public sealed class RootMotionTests : ServerSession, IDisposable
    {
        private readonly string mFolder = TestEnvironment.NewFolder("stride");

        public new void Dispose()
        {
            base.Dispose();
            Directory.Delete(mFolder, recursive: true);
        }

        [Fact]
        public void OverOneCycleTheDisplacementsAddUpToTheStrideAndTheRootStays()
        {
            string mesh = Path.Combine(mFolder, "square.km1");
            string motion = Path.Combine(mFolder, "stride.km2");
            Km1Fields.Square().Save(mesh);
            new Km2Fields(1, 0.1f, 0.1f, 1.0f,
                new[] { new Km2Track("root", new[] { new Km2Key(0, 0), new Km2Key(1, 2) }) }).Save(motion);
            string manifest = Path.Combine(mFolder, "square.km3");
            File.WriteAllText(manifest, mesh + "\n" + motion);
            uint id = Server_cs.Load(manifest);
            Assert.True(id != 0, LastError_cs.Get());
            using SkeletalModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
            using var stride = new TrackData_cs();
            stride.Set(state.GetMotionID(0), MotionEnum_cs.CYCLE, 1, 1, 1e-4f, 0.1f, -1e-4f, float.PositiveInfinity, 0);
            Assert.True(state.SetIdleTrack(stride));
            Assert.True(state.AddTrack(stride));

            Assert.False(state.GetRootMotion());
            state.SetRootMotion(true);
            Assert.True(state.GetRootMotion());
            float x = 0, z = 0;
            for (int i = 0; i < 20; ++i)
            {
                SkeletalMeshState_cs posed = state.Update(0.05f);
                RootDisplacement_cs d = state.GetRootDisplacement();
                Assert.Equal(0.0f, d.Translation.y);
                Assert.Equal(0.0f, d.Turn);
                x += d.Translation.x;
                z += d.Translation.z;
                // The root stays over its place: its matrix moves the origin nowhere in the ground plane.
                ReadOnlySpan<float> root = DrawData_cs.GetBonePalette(posed).Slice(0, 16);
                Assert.Equal(0.0f, root[12], 5);
                Assert.Equal(0.0f, root[14], 5);
            }
            Assert.Equal(2.0f, Math.Abs(x), 3);
            Assert.Equal(0.0f, z, 3);

            state.SetRootMotion(false);
            state.Update(0.05f);
            Assert.Equal(0.0f, state.GetRootDisplacement().Translation.x);
        }
    }
}
