using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// Paths and names that hash alike are different resources: each gets an identifier of its
    /// own (the next free one after a taken hash), and every lookup by identifier finds it.
    /// </summary>
    public sealed class IdentifierTests : ServerSession, IClassFixture<SampleFolder>, IDisposable
    {
        private readonly SampleFolder mSample;
        private readonly string mWork = TestEnvironment.NewFolder("identifiers");

        public IdentifierTests(SampleFolder sample) => mSample = sample;

        [DllImport("libkxengine.so", EntryPoint = "kx_functions_compute_id")]
        private static extern uint ComputeID([MarshalAs(UnmanagedType.LPUTF8Str)] string text);

        /// <summary>Copies the sample's vertex model and its texture to <paramref name="path"/> in the work folder.</summary>
        private void CopySampleModel(string path)
        {
            string target = Path.Combine(mWork, path);
            Directory.CreateDirectory(Path.GetDirectoryName(target)!);
            File.Copy(Path.Combine(mSample.Folder, "hero.kv1"), target);
            File.Copy(Path.Combine(mSample.Folder, "hero.bmp"), Path.ChangeExtension(target, ".bmp"));
        }

        private uint LoadInWork(string path)
        {
            uint id = 0;
            ModelFolders.InFolder(mWork, () => id = Server_cs.Load(path));
            Assert.True(id != 0, LastError_cs.Get());
            return id;
        }

        [Fact]
        public void TwoCharactersWhosePathsHashAlikeAreTwoModels()
        {
            const string first = "c/a0/hero.kv1", second = "c/a10001/hero.kv1";
            Assert.Equal(ComputeID(first), ComputeID(second));
            CopySampleModel(first);
            CopySampleModel(second);

            uint a = LoadInWork(first);
            ModelFolders.InFolder(mWork, () => Assert.Equal(0, Server_cs.IsLoaded(second)));
            uint b = LoadInWork(second);
            Assert.Equal(ComputeID(first), a);
            Assert.Equal(a + 1, b);
            Assert.Equal(a, LoadInWork(first));
            Assert.Equal(b, LoadInWork(second));
            ModelFolders.InFolder(mWork, () => Assert.Equal(1, Server_cs.IsLoaded(second)));

            Model_cs modelA = Server_cs.GetModel(a)!, modelB = Server_cs.GetModel(b)!;
            Assert.NotEqual(modelA.GetInner(), modelB.GetInner());
            Assert.Equal(a, modelA.GetID());
            Assert.Equal(b, modelB.GetID());
            using ModelState_cs stateA = Server_cs.GetModelState(a)!, stateB = Server_cs.GetModelState(b)!;
            Assert.Equal(modelB.GetInner(), stateB.GetModel().GetInner());
        }

        // A kv1 of one vertex in two frames (x = 0, then x = 2), a motion per frame, and one fan
        // drawing the vertex.
        private void WriteWalks(string path, string firstMotion, string secondMotion)
        {
            var w = new FieldWriter().Magic("KXV1").I32(1).I32(2);
            w.Floats(0, 0, 0, 0, 1, 0).Floats(2, 0, 0, 0, 1, 0);
            w.I32(2);
            w.CString(firstMotion).I32(1).Floats(0, 0, 0.15f, 15).I32(1).U32(0);
            w.CString(secondMotion).I32(1).Floats(0, 0, 0.15f, 15).I32(1).U32(1);
            w.I32(1).I32(0).I32(3);
            for (int corner = 0; corner < 3; ++corner) w.Floats(0, 0).I32(0);
            w.Save(Path.Combine(mWork, path));
            File.Copy(Path.Combine(mSample.Folder, "hero.bmp"), Path.Combine(mWork, Path.ChangeExtension(path, ".bmp")));
        }

        [Fact]
        public void EachMotionOfCollidingNamesIsFoundAndPlaysByItsIdentifier()
        {
            Assert.Equal(ComputeID("x0_walk"), ComputeID("x10001_walk"));
            WriteWalks("walks.kv1", "x0_walk", "x10001_walk");
            var model = Assert.IsType<VertexModel_cs>(Server_cs.GetModel(LoadInWork("walks.kv1")));
            var ids = new HashSet<uint>();
            for (int i = 0; i < model.GetNumMotions(); ++i)
            {
                Motion_cs motion = model.GetMotionAt(i);
                Assert.True(ids.Add(motion.GetID()));
                Assert.Equal(motion.GetInner(), model.GetMotion(motion.GetID()).GetInner());
            }
            Assert.Equal(ComputeID("x0_walk"), model.GetMotionAt(0).GetID());

            using ModelState_cs state = Server_cs.GetModelState(model.GetID())!;
            using var idle = new TrackData_cs();
            idle.Set(model.GetMotionAt(1).GetID(), MotionEnum_cs.CYCLE);
            Assert.True(state.SetIdleTrack(idle));
            MeshState_cs mesh = state.Update(0.0f);
            using var data = new DrawData_cs(mesh);
            var vertices = new float[data.FloatCount];
            Assert.True(data.Fill(mesh, vertices));
            Assert.Equal(2.0f, vertices[0]);  // the second motion's frame
        }

        // Three imported characters at imp/NAME/NAME.km3 whose paths hash alike: every km3 path
        // ends in the same four characters, so 12 bits of the identifier are all that differ.
        private List<string> CollidingManifests()
        {
            var byID = new Dictionary<uint, List<string>>();
            for (int i = 0; ; ++i)
            {
                string name = $"c{i}", path = $"imp/{name}/{name}.km3";
                uint id = ComputeID(path);
                if (!byID.TryGetValue(id, out List<string>? same))
                {
                    byID[id] = same = new List<string>();
                }
                same.Add(path);
                if (same.Count == 3)
                {
                    return same;
                }
            }
        }

        [Fact]
        public void ThreeImportedCharactersWhosePathsHashAlikeAreThreeModels()
        {
            List<string> manifests = CollidingManifests();
            foreach (string manifest in manifests)
            {
                string folder = Path.Combine(mWork, Path.GetDirectoryName(manifest)!);
                Directory.CreateDirectory(folder);
                Km1Fields.Square().Save(Path.Combine(folder, "square.km1"));
                Km2Fields.Slide().Save(Path.Combine(folder, "slide.km2"));
                File.WriteAllText(Path.Combine(mWork, manifest), "square.km1\nslide.km2");
            }
            var ids = new List<uint>();
            foreach (string manifest in manifests)
            {
                ids.Add(LoadInWork(manifest));
            }
            uint first = ComputeID(manifests[0]);
            for (int i = 0; i < manifests.Count; ++i)
            {
                Assert.Equal(first + (uint)i, ids[i]);
                SkeletalModel_cs model = Server_cs.GetSkeletalModel(ids[i])!;
                Assert.Equal(Path.GetFileNameWithoutExtension(manifests[i]), model.GetName());
                Assert.Equal(ids[i], model.GetID());
                ModelFolders.InFolder(mWork, () => Assert.Equal(1, Server_cs.IsLoaded(manifests[i])));
            }
            // Each built model plays its own motion, found by the identifier it holds.
            SkeletalModel_cs last = Server_cs.GetSkeletalModel(ids[2])!;
            Assert.Equal(last.GetMotionAt(0).GetInner(), last.GetMotion(last.GetMotionAt(0).GetID()).GetInner());
        }

        public new void Dispose()
        {
            base.Dispose();
            Directory.Delete(mWork, recursive: true);
        }
    }
}
