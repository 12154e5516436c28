using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using kx.demo;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The demo's pieces that need no drawing: the fixed-step clock, the rule for the
    /// folder a run writes into, and the shortening of label items.</summary>
    public sealed class DemoRunTests
    {
        [Theory]
        [InlineData(20.0f, 3.2f, 65)]
        [InlineData(20.0f, 8.0f, 161)]
        [InlineData(20.0f, 30.0f, 601)]
        [InlineData(30.0f, 1.0f, 31)]
        [InlineData(20.0f, 0.0f, 1)]
        public void FixedStepsReachTheLastFrameExactly(float fps, float duration, int frames)
        {
            using FrameClock clock = FrameClock.Fixed(fps);
            var dtimes = new List<float>();
            float last = -1.0f;
            for (float dtime = 0.0f; clock.Time <= duration; dtime = clock.Advance())
            {
                dtimes.Add(dtime);
                last = clock.Time;
            }
            Assert.Equal(frames, dtimes.Count);
            Assert.Equal(frames, clock.Frame);
            Assert.Equal(duration, last);
            Assert.Equal(0.0f, dtimes[0]);
            Assert.All(dtimes.Skip(1), d => Assert.Equal(1.0f / fps, d));
        }

        public static IEnumerable<object[]> Folders => new[]
        {
            // name, files before (a trailing '/' makes a folder), refused, files after
            new object[] { "missing", null!, false, new[] { ".kxdemo" } },
            new object[] { "empty", new string[0], false, new[] { ".kxdemo" } },
            new object[] { "stamped: only the demo's pictures go",
                           new[] { ".kxdemo", "frame_000.png", "frame_1234.png", "contact_sheet.png", "strip.png",
                                   "notes.txt", "frame_01.png", "Frame_000.png", "strip.png.bak", "hero.kv1" },
                           false, new[] { ".kxdemo", "Frame_000.png", "frame_01.png", "hero.kv1", "notes.txt", "strip.png.bak" } },
            new object[] { "stamped subfolders are cleared, others not",
                           new[] { ".kxdemo", "skeletal/.kxdemo", "skeletal/frame_000.png", "kept/.kxdemo",
                                   "kept/strip.png", "kept/pose.txt", "mine/frame_000.png" },
                           false, new[] { ".kxdemo", "kept/.kxdemo", "kept/pose.txt", "mine/frame_000.png" } },
            new object[] { "unstamped with the user's files", new[] { "notes.txt", "frame_000.png" }, true,
                           new[] { "frame_000.png", "notes.txt" } },
            new object[] { "unstamped with pictures only", new[] { "frame_000.png" }, true, new[] { "frame_000.png" } },
        };

        [Theory]
        [MemberData(nameof(Folders))]
        public void ARunClearsOnlyWhatTheDemoWrote(string name, string[]? before, bool refused, string[] after)
        {
            string root = Path.Combine(Path.GetTempPath(), "kx-demo-folder-" + Guid.NewGuid().ToString("N"));
            string dir = Path.Combine(root, "out");
            try
            {
                Directory.CreateDirectory(root);
                if (before is not null)
                {
                    Directory.CreateDirectory(dir);
                    foreach (string file in before)
                    {
                        string path = Path.Combine(dir, file);
                        Directory.CreateDirectory(Path.GetDirectoryName(path)!);
                        File.WriteAllText(path, file);
                    }
                }
                string? refusal = OutputFolder.Prepare(dir);
                Assert.True(refused == (refusal is not null), $"{name}: {refusal}");
                string[] files = Directory.EnumerateFiles(dir, "*", SearchOption.AllDirectories)
                                          .Select(f => Path.GetRelativePath(dir, f).Replace('\\', '/'))
                                          .OrderBy(f => f, StringComparer.Ordinal).ToArray();
                Assert.Equal(after.OrderBy(f => f, StringComparer.Ordinal), files);
                Assert.Equal(after.Any(f => f.StartsWith("skeletal/")), Directory.Exists(Path.Combine(dir, "skeletal")));
            }
            finally
            {
                Directory.Delete(root, true);
            }
        }

        [Fact]
        public void AFileIsNoFolderToWriteInto()
        {
            string file = Path.GetTempFileName();
            try
            {
                Assert.NotNull(OutputFolder.Prepare(file));
                Assert.True(File.Exists(file));
            }
            finally
            {
                File.Delete(file);
            }
        }

        private static float Chars(string text) => text.Length;

        [Theory]
        [InlineData("walk 0.25", 9, "walk 0.25")]
        [InlineData("BCN_Epileptic_Epileptisch 1.00", 22, "BCN_…Epileptisch 1.00")]
        [InlineData("BCN_Epileptic_Epileptisch 1.00", 17, "…Epileptisch 1.00")]
        [InlineData("Armature|mixamo.com|Layer0 0.50", 20, "…com|Layer0 0.50")]
        [InlineData("+wave_to_the_crowd_slowly 0.78", 24, "+wave_…crowd_slowly 0.78")]
        [InlineData("Supercalifragilistic 0.50", 12, "Superc… 0.50")]
        public void LongNamesLoseWholeWords(string item, float width, string shown)
        {
            Assert.Equal(shown, LabelText.Shorten(item, width, Chars));
        }

        [Fact]
        public void ATitleKeepsNoTokenAside()
        {
            Assert.Equal("kxengine …BCN_Epileptic.km3",
                         LabelText.Shorten("kxengine demo: BCN_Epileptic.km3", 28, Chars, keepLast: false));
        }

        [Fact]
        public void EveryWidthKeepsTheWeightAndWholeWords()
        {
            const string name = "Armature_Walk-Cycle.Forward_Left";
            const string weight = " 0.75";
            int narrowest = ("…Left" + weight).Length;
            for (int width = narrowest; width <= name.Length + weight.Length; ++width)
            {
                string shown = LabelText.Shorten(name + weight, width, Chars);
                Assert.True(shown.Length <= width, $"{shown} is wider than {width}");
                Assert.EndsWith(weight, shown);
                string[] pieces = shown[..^weight.Length].Split(LabelText.Ellipsis);
                Assert.InRange(pieces.Length, 1, 2);
                string head = pieces[0], tail = pieces[^1];
                Assert.StartsWith(head, name);
                Assert.EndsWith(tail, name);
                // The pieces end and start at word boundaries.
                Assert.True(pieces.Length == 1 || head.Length == 0 || "_-.".Contains(head[^1]), shown);
                Assert.True(pieces.Length == 1 || "_-.".Contains(name[name.Length - tail.Length - 1]), shown);
            }
        }
    }
}
