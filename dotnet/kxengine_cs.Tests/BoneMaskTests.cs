using System;
using System.IO;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>Bone masks from C#: the sample hero walks while it waves with the upper body only.</summary>
    [Collection("offscreen")]
    public sealed class BoneMaskTests : ServerSession, IClassFixture<SampleFolder>
    {
        private readonly SampleFolder mSample;

        public BoneMaskTests(SampleFolder sample) => mSample = sample;

        private SkeletalModelState_cs Hero(bool waving)
        {
            SkeletalModelState_cs? state = null;
            ModelFolders.InFolder(mSample.Folder, () =>
            {
                uint id = Server_cs.Load(Path.Combine(mSample.Folder, "hero.km3"));
                Assert.True(id != 0, LastError_cs.Get());
                state = Server_cs.GetSkeletalModelState(id);
            });
            using var walk = new TrackData_cs();
            walk.Set(state!.GetMotionID(1), MotionEnum_cs.CYCLE, 1, 1, 0.2f, 0.2f, 0, float.PositiveInfinity, 0);
            Assert.True(state.SetIdleTrack(walk));
            Assert.True(state.AddTrack(walk));
            if (waving)
            {
                using var wave = new TrackData_cs();
                wave.Set(WaveID(state), MotionEnum_cs.OVERLAY, 1, 1, 0.2f, 0.2f, 0, float.PositiveInfinity, 0);
                Assert.True(state.AddTrack(wave));
            }
            return state;
        }

        private static uint WaveID(ModelState_cs state) => state.GetMotionID(3);

        private static float[] Palette(SkeletalModelState_cs state, float dtime) =>
            DrawData_cs.GetBonePalette(state.Update(dtime)).ToArray();

        [Fact]
        public void MaskedOutBonesMoveAsWithoutTheTrackAndOnesChangeNothing()
        {
            using SkeletalModelState_cs walking = Hero(waving: false);
            using SkeletalModelState_cs waving = Hero(waving: true);
            using SkeletalModelState_cs upper = Hero(waving: true);
            using SkeletalModelState_cs ones = Hero(waving: true);
            using var mask = new BoneMask_cs(upper);
            Assert.True(mask.SetSubtree("upperarm_r"));
            Assert.False(mask.SetSubtree("tail"));
            Assert.Equal(0.0f, mask.GetWeight(0)); // the pelvis is left out
            Assert.True(upper.SetTrackMask(WaveID(upper), mask));
            using var full = new BoneMask_cs(ones);
            full.Fill(1.0f);
            Assert.True(ones.SetTrackMask(WaveID(ones), full));

            bool armWaved = false;
            for (int frame = 0; frame < 12; ++frame)
            {
                float[] without = Palette(walking, 0.1f);
                float[] with = Palette(waving, 0.1f);
                float[] got = Palette(upper, 0.1f);
                Assert.Equal(with, Palette(ones, 0.1f));
                for (int b = 0; b < mask.NumBones; ++b)
                {
                    float[] expected = mask.GetWeight(b) == 0.0f ? without : with;
                    Assert.Equal(expected.AsSpan(b * 16, 16).ToArray(), got.AsSpan(b * 16, 16).ToArray());
                    armWaved |= expected == with && !got.AsSpan(b * 16, 16).SequenceEqual(without.AsSpan(b * 16, 16));
                }
            }
            Assert.True(armWaved, "the mask let the wave into the arm");
            Assert.True(upper.SetTrackMask(WaveID(upper), null));
            Assert.False(upper.SetTrackMask(WaveID(upper), null));
        }
    }
}
