using System;
using System.IO;
using System.Numerics;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>An arm of three bones along +x, upper (0), fore (1) and hand (2), one unit each,
    /// each moving the one vertex at its origin.</summary>
    public sealed class ArmFolder : IDisposable
    {
        public ArmFolder()
        {
            Folder = TestEnvironment.NewFolder("arm");
            string mesh = Path.Combine(Folder, "arm.km1");
            string motion = Path.Combine(Folder, "slide.km2");
            new Km1Fields(
                Positions: new[] { new[] { 0f, 0f, 0f }, new[] { 1f, 0f, 0f }, new[] { 2f, 0f, 0f } },
                Normals: new[] { new[] { 0f, 0f, 1f }, new[] { 0f, 0f, 1f }, new[] { 0f, 0f, 1f } },
                Faces: new[] { new Km1Face(new[] { 0, 1, 2 }, new[] { 0, 1, 2 }) },
                MaterialColor: new[] { 1f, 1f, 1f },
                Bones: new[]
                {
                    new Km1Bone("upper", -1, 1, new[] { 0f, 0f, 0f }, new[] { 1f, 0f, 0f }, new[] { 0f, 0f, 1f }, new[] { 0 }),
                    new Km1Bone("fore", -1, 2, new[] { 1f, 0f, 0f }, new[] { 2f, 0f, 0f }, new[] { 1f, 0f, 1f }, new[] { 1 }),
                    new Km1Bone("hand", -1, -1, new[] { 2f, 0f, 0f }, new[] { 3f, 0f, 0f }, new[] { 2f, 0f, 1f }, new[] { 2 }),
                }).Save(mesh);
            Km2Fields.Slide().Save(motion);
            Manifest = Path.Combine(Folder, "arm.km3");
            File.WriteAllText(Manifest, mesh + "\n" + motion);
        }

        public string Folder { get; }

        /// <summary>The km3 manifest naming the mesh and the motion.</summary>
        public string Manifest { get; }

        public void Dispose() => Directory.Delete(Folder, recursive: true);
    }

    /// <summary>Sockets and inverse kinematics of a skeletal state, from C#.</summary>
    [Collection("offscreen")]
    public sealed class RigTests : ServerSession, IClassFixture<ArmFolder>
    {
        private static readonly Vector3 Shoulder = Vector3.Zero, Elbow = Vector3.UnitX, Wrist = new(2, 0, 0);
        private readonly ArmFolder mArm;

        public RigTests(ArmFolder arm) => mArm = arm;

        private SkeletalModelState_cs Arm()
        {
            uint id = Server_cs.Load(mArm.Manifest);
            Assert.True(id != 0, LastError_cs.Get());
            return Server_cs.GetSkeletalModelState(id)!;
        }

        private static void Near(Vector3 expected, Vector3 actual, float tolerance = 2e-4f) =>
            Assert.True(Vector3.Distance(expected, actual) < tolerance, $"{actual} is not {expected}");

        [Fact]
        public void SocketsAreTheBonesWorldsOfTheLatestUpdate()
        {
            using SkeletalModelState_cs state = Arm();
            Assert.Equal(2, state.FindBone("hand"));
            Assert.Equal(-1, state.FindBone("tail"));
            int hand = state.FindBone("hand");
            Assert.Equal(Matrix4x4.Identity, state.GetSocket(hand));
            Assert.Throws<ArgumentOutOfRangeException>(() => state.GetSocket(3));

            int reach = state.AddTwoBoneIk(0, 1, hand);
            Assert.True(state.SetIkTarget(reach, new Vector3(1, 1, 0), 1));
            Assert.True(state.SetIkPole(reach, Vector3.UnitZ));
            state.Update(0.1f);
            // The wrist is on the target; the elbow one unit from the shoulder and from the
            // wrist, bent towards the pole.
            Near(new Vector3(1, 1, 0), Vector3.Transform(Wrist, state.GetSocket(hand)));
            Vector3 elbow = Vector3.Transform(Elbow, state.GetSocket(1));
            Assert.Equal(1, Vector3.Distance(Shoulder, elbow), 4);
            Assert.Equal(1, Vector3.Distance(new Vector3(1, 1, 0), elbow), 4);
            Assert.True(elbow.Z > 0.5f, $"{elbow}");

            // A sword held in the hand: its grip, then the hand's socket.
            Matrix4x4 grip = Matrix4x4.CreateRotationX(0.5f) * Matrix4x4.CreateTranslation(0.1f, 0, 0);
            Matrix4x4 placed = SkeletalModelState_cs.PlaceAtSocket(grip, state.GetSocket(hand));
            Near(Vector3.Transform(Vector3.Transform(Vector3.UnitY, grip), state.GetSocket(hand)),
                Vector3.Transform(Vector3.UnitY, placed), 1e-5f);
        }

        [Fact]
        public void AimTurnsTheHandAndClearingGivesThePoseBack()
        {
            using SkeletalModelState_cs state = Arm();
            int look = state.AddAimIk(2, Vector3.UnitX);
            var target = new Vector3(2, 3, 4);
            Assert.True(state.SetIkTarget(look, target, 1));
            state.Update(0.1f);
            Matrix4x4 hand = state.GetSocket(2);
            Near(Wrist, Vector3.Transform(Wrist, hand));
            Vector3 pointing = Vector3.Normalize(Vector3.TransformNormal(Vector3.UnitX, hand));
            Near(Vector3.Normalize(target - Wrist), pointing, 1e-5f);

            Assert.Throws<ArgumentException>(() => state.AddTwoBoneIk(0, 2, 1));
            Assert.Throws<ArgumentException>(() => state.AddAimIk(2, Vector3.Zero));
            Assert.False(state.SetIkTarget(5, target, 1));
            Assert.False(state.SetIkPole(-1, target));

            // Weight 0, and no job at all, give what a state without them shows.
            using SkeletalModelState_cs plain = Server_cs.GetSkeletalModelState(state.GetModel().GetID())!;
            plain.Update(0.1f);
            state.SetIkTarget(look, target, 0);
            state.Update(0.1f);
            Assert.Equal(plain.GetSocket(2), state.GetSocket(2));
            state.SetIkTarget(look, target, 1);
            state.ClearIk();
            state.Update(0.1f);
            Assert.Equal(plain.GetSocket(2), state.GetSocket(2));
        }
    }
}

namespace kxengine_cs.Tests
{
    /// <summary>The sockets guide's prop example: a sword in the left hand while the right arm reaches.</summary>
    [Collection("offscreen")]
    public sealed class PropExampleTests : ServerSession, IClassFixture<SampleFolder>
    {
        private readonly SampleFolder mSample;

        public PropExampleTests(SampleFolder sample) => mSample = sample;

        private sealed class KeptDraws : kx.demo.IPropRenderer
        {
            public int Characters;
            public readonly System.Collections.Generic.List<Matrix4x4> Props = new();

            public void DrawCharacter(MeshState_cs mesh, Matrix4x4 model)
            {
                Assert.NotEqual(IntPtr.Zero, mesh.GetInner());
                ++Characters;
            }

            public void DrawProp(Matrix4x4 model) => Props.Add(model);
        }

        [Fact]
        public void TheSwordIsInTheLeftHandAndTheRightHandOnItsTarget()
        {
            SkeletalModelState_cs? state = null;
            ModelFolders.InFolder(mSample.Folder, () =>
            {
                uint id = Server_cs.Load(Path.Combine(mSample.Folder, "hero.km3"));
                Assert.True(id != 0, LastError_cs.Get());
                state = Server_cs.GetSkeletalModelState(id);
            });
            using SkeletalModelState_cs hero = state!;
            using var walk = new TrackData_cs();
            walk.Set(hero.GetMotionID(1), MotionEnum_cs.CYCLE);
            Assert.True(hero.AddTrack(walk));
            Matrix4x4 placed = Matrix4x4.CreateRotationY(0.5f) * Matrix4x4.CreateTranslation(3, 0, -2);
            var draws = new KeptDraws();
            kx.demo.PropExample.Play(hero, placed, draws, 5, 1.0f / 30);
            Assert.Equal(5, draws.Characters);
            Assert.Equal(5, draws.Props.Count);

            int left = hero.FindBone("hand_l"), right = hero.FindBone("hand_r");
            Vector3 Joint(int bone) => Vector3.Transform(hero.GetBoneFrame(bone).Translation, hero.GetSocket(bone));
            // The sword's grip is at the left wrist, wherever the character stands.
            Assert.True(Vector3.Distance(Vector3.Transform(Vector3.Zero, draws.Props[^1]),
                Vector3.Transform(Joint(left), placed)) < 1e-5f);
            Assert.True(Vector3.Distance(Joint(right), new Vector3(-0.2f, 1.25f, 0.35f)) < 1e-4f,
                $"{Joint(right)}");
            Assert.NotEqual(draws.Props[0], draws.Props[^1]); // the walk swings the left arm
        }

        // The sockets guide shows the loop of PropExample.cs line for line.
        [Fact]
        public void TheGuideShowsTheExampleThatRuns()
        {
            string guide = File.ReadAllText(Path.Combine(TestEnvironment.RepositoryRoot, "docs", "guides",
                "sockets-and-ik.md")).Replace("\r\n", "\n");
            int section = guide.IndexOf("## A prop in a hand", StringComparison.Ordinal);
            Assert.True(section >= 0);
            int start = guide.IndexOf("```csharp\n", section, StringComparison.Ordinal) + "```csharp\n".Length;
            string[] shown = guide[start..guide.IndexOf("```", start, StringComparison.Ordinal)].Trim().Split('\n');
            string[] code = File.ReadAllLines(Path.Combine(TestEnvironment.RepositoryRoot, "dotnet", "Demo",
                "PropExample.cs"));
            int first = Array.FindIndex(code, line => line.Trim() == shown[0].Trim());
            Assert.True(first >= 0, "the guide's first line is not in PropExample.cs");
            for (int i = 0; i < shown.Length; ++i)
            {
                Assert.Equal(shown[i].Trim(), code[first + i].Trim());
            }
        }
    }
}
