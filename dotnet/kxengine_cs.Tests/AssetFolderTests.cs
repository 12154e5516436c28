using System.IO;
using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// A program whose current directory is not the assets' folder loads them by their path: the
    /// files a model names, not found in the current directory, are looked for beside it. The
    /// assets are the built-in sample.
    /// </summary>
    public sealed class AssetFolderTests : ServerSession, System.IDisposable
    {
        private readonly string mAssets = TestEnvironment.NewFolder("assets");
        private readonly string mElsewhere = TestEnvironment.NewFolder("elsewhere");

        public AssetFolderTests()
        {
            TestEnvironment.Run(TestEnvironment.KxTool, mElsewhere, "sample", mAssets);
        }

        [Theory]
        [InlineData("hero.kv1", 4)]
        [InlineData("hero.md2", 4)]
        [InlineData("hero.km3", 4)]
        public void ModelsLoadFromAnotherFolderWithWhatTheyName(string file, int motions)
        {
            string path = Path.Combine(mAssets, file);
            uint id = 0;
            ModelFolders.InFolder(mElsewhere, () => id = Server_cs.Load(path));
            Assert.True(id != 0, LastError_cs.Get());
            Assert.Equal(1, Server_cs.IsLoaded(path));
            Model_cs model = Server_cs.GetModel(id) ?? Server_cs.GetSkeletalModel(id)!;
            Assert.Equal("hero", model.GetName());
            Assert.Equal(motions, model.GetNumMotions());
        }

        /// <summary>InitTexture, as after a lost OpenGL context, reads the textures again from
        /// beside the model, where the load found them.</summary>
        [Theory]
        [InlineData("hero.kv1")]
        [InlineData("hero.km3")]
        public void InitTextureRereadsTheTexturesFoundBesideTheModel(string file)
        {
            string path = Path.Combine(mAssets, file);
            ModelFolders.InFolder(mElsewhere, () =>
            {
                uint id = Server_cs.Load(path);
                Assert.True(id != 0, LastError_cs.Get());
                Model_cs model = Server_cs.GetModel(id) ?? Server_cs.GetSkeletalModel(id)!;
                Assert.True(model.InitTexture(0) == 1, LastError_cs.Get());
            });
        }

        [Fact]
        public void AMissingTextureNamesBothPlaces()
        {
            File.Delete(Path.Combine(mAssets, "hero.bmp"));
            string path = Path.Combine(mAssets, "hero.kv1");
            ModelFolders.InFolder(mElsewhere, () => Assert.Equal(0u, Server_cs.Load(path)));
            Assert.Equal($"texture hero.bmp not found (looked in {mAssets} and {mElsewhere})", LastError_cs.Get());
        }

        public new void Dispose()
        {
            base.Dispose();
            Directory.Delete(mAssets, recursive: true);
            Directory.Delete(mElsewhere, recursive: true);
        }
    }
}
