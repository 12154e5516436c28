using System;
using System.IO;
using System.Linq;
using kx.cs.graphics;
using kx.cs.io;
using kx.demo;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// The engine's camera and light from C#, through the README's example: a model loaded from
    /// another folder, framed by the view and saved as a picture.
    /// </summary>
    [Collection("offscreen")]
    public sealed class ViewTests : IDisposable
    {
        private readonly string mAssets = TestEnvironment.NewFolder("view-assets");
        private readonly string mElsewhere = TestEnvironment.NewFolder("view-elsewhere");

        public ViewTests()
        {
            TestEnvironment.Run(TestEnvironment.KxTool, mElsewhere, "sample", mAssets);
        }

        [Theory]
        [InlineData("walk.png", new byte[] { 0x89, (byte)'P', (byte)'N', (byte)'G' })]
        [InlineData("walk.bmp", new byte[] { (byte)'B', (byte)'M' })]
        [InlineData("walk.jpg", new byte[] { 0xFF, 0xD8 })]
        public void ReadmeExampleSavesThePictureByItsExtension(string name, byte[] magic)
        {
            string picture = Path.Combine(mElsewhere, name);
            ModelFolders.InFolder(mElsewhere, () => ReadmeExample.PlayWalk(Path.Combine(mAssets, "hero.kv1"), 3, picture));
            Assert.Equal(magic, File.ReadAllBytes(picture).Take(magic.Length).ToArray());
        }

        // The BMP the engine writes: bottom row first, rows padded to four bytes, B G R (and A).
        [Fact]
        public void FramedModelFillsTheMiddleOfThePicture()
        {
            string picture = Path.Combine(mElsewhere, "walk.bmp");
            ModelFolders.InFolder(mElsewhere, () => ReadmeExample.PlayWalk(Path.Combine(mAssets, "hero.kv1"), 3, picture));
            byte[] bmp = File.ReadAllBytes(picture);
            int offset = BitConverter.ToInt32(bmp, 10), width = BitConverter.ToInt32(bmp, 18), height = BitConverter.ToInt32(bmp, 22);
            Assert.Equal((320, 400), (width, height));
            int bytes = BitConverter.ToInt16(bmp, 28) / 8;
            int stride = (width * bytes + 3) & ~3;
            byte[] Pixel(int x, int y) => bmp[(offset + y * stride + x * bytes)..(offset + y * stride + x * bytes + 3)];
            byte[] background = Pixel(0, 0);
            Assert.Equal(background, Pixel(width - 1, height - 1));
            int covered = 0, rows = 0;
            for (int y = 0; y < height; ++y)
            {
                bool row = false;
                for (int x = width / 3; x < width * 2 / 3; ++x)
                {
                    if (!Pixel(x, y).SequenceEqual(background))
                    {
                        ++covered;
                        row = true;
                    }
                }
                rows += row ? 1 : 0;
            }
            // The figure stands in the middle third and reaches over most of the height.
            Assert.True(rows > height * 6 / 10, $"the model covers {rows} of {height} rows");
            Assert.False(Pixel(width / 2, height / 2).SequenceEqual(background));
            Assert.True(covered > 0);
        }

        [Fact]
        public void ReadmeShowsTheExampleAsCompiled()
        {
            string readme = File.ReadAllText(Path.Combine(TestEnvironment.RepositoryRoot, "README.md"));
            string[] source = File.ReadAllLines(Path.Combine(TestEnvironment.RepositoryRoot, "dotnet", "Demo", "ReadmeExample.cs"));
            int open = Array.FindIndex(source, l => l.Contains("public static void PlayWalk")) + 2;
            int close = Array.FindLastIndex(source, l => l == "        }");
            string body = string.Join("\n", source[open..close].Select(l => l.Length >= 12 ? l[12..] : l.Trim()));
            Assert.Contains(body, readme.Replace("\r\n", "\n"));
        }

        [Theory]
        [InlineData(0, 10, 30.0f)]
        [InlineData(10, 10, 0.0f)]
        [InlineData(10, 10, float.NaN)]
        public void UnusableViewIsRefusedWithACause(int width, int height, float fovY)
        {
            using var context = new OffscreenContext(16, 16);
            var view = new View_cs(width, height) { FovY = fovY };
            Assert.False(view.Set());
            Assert.Contains("view", LastError_cs.Get());
            context.Release();
        }

        [Fact]
        public void FramingAMotionThatIsNotThereChangesNothing()
        {
            Assert.NotEqual(0, Server_cs.Initialize());
            try
            {
                uint id = Server_cs.Load(Path.Combine(mAssets, "hero.kv1"));
                Model_cs model = Server_cs.GetModel(id)!;
                var view = new View_cs(10, 10);
                Assert.False(view.Frame(model, model.GetNumMotions()));
                Assert.Equal(-1.0f, view.Lo.x);
                Assert.True(view.Frame(model, 1));
                Assert.True(view.Hi.y > view.Lo.y);
            }
            finally
            {
                Server_cs.Destroy();
            }
        }

        public void Dispose()
        {
            Directory.Delete(mAssets, recursive: true);
            Directory.Delete(mElsewhere, recursive: true);
        }
    }
}
