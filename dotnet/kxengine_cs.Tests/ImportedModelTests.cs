using System;
using System.IO;
using kx.demo;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The demo's import of a file the engine does not read itself, through this build's
    /// kxtool: the model to load when it reads, nothing when it does not, and no folder left either
    /// way.</summary>
    public sealed class ImportedModelTests : IDisposable
    {
        private readonly string mDir = Directory.CreateTempSubdirectory("kx-imported-").FullName;

        public void Dispose() => Directory.Delete(mDir, true);

        private string Sample(string file, string? alone = null)
        {
            TestEnvironment.Run(TestEnvironment.KxTool, mDir, "sample", Path.Combine(mDir, "sample"));
            string path = Path.Combine(mDir, "sample", file);
            if (alone is null)
            {
                return path;
            }
            Directory.CreateDirectory(Path.Combine(mDir, alone));
            string copy = Path.Combine(mDir, alone, file);
            File.Copy(path, copy);
            return copy;
        }

        [Fact]
        public void AnMd2WithTheSkinGivenComesAsAVertexModel()
        {
            // The MD2 alone in its folder: only --skin finds its skin.
            string md2 = Sample("hero.md2", "alone");
            string? folder;
            using (var imported = ImportedModel.Import(TestEnvironment.KxTool, md2, Path.Combine(mDir, "sample", "hero.bmp")))
            {
                folder = imported.Folder;
                Assert.NotNull(imported.Model);
                Assert.Equal("hero.kv1", Path.GetFileName(imported.Model));
                Assert.True(File.Exists(imported.Model));
                Assert.True(File.Exists(Path.ChangeExtension(imported.Model, ".bmp")));
            }
            Assert.False(Directory.Exists(folder));
        }

        [Theory]
        [InlineData("an MD2 whose skin is nowhere", "hero.md2")]
        [InlineData("a file the reader refuses", "broken.gltf")]
        public void AFailedImportGivesNoModelAndLeavesNoFolder(string what, string file)
        {
            string input = file == "broken.gltf" ? Path.Combine(mDir, file) : Sample(file, "alone");
            if (file == "broken.gltf")
            {
                File.WriteAllText(input, "{\"asset\": ");
            }
            string? folder;
            using (var imported = ImportedModel.Import(TestEnvironment.KxTool, input, null))
            {
                folder = imported.Folder;
                Assert.True(imported.Model is null, what);
            }
            Assert.False(Directory.Exists(folder), what);
        }
    }
}
