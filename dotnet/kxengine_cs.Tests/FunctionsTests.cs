using kx.cs.graphics;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    public sealed class FunctionsTests
    {
        [Theory]
        [InlineData("model.kv1", "kv1")]
        [InlineData("noext", "")]
        [InlineData("ends.", "")]
        [InlineData("a.b.km3", "km3")]
        [InlineData("dir.x/file", "x/file")]
        [InlineData("", "")]
        [InlineData("модель.kv1", "kv1")]
        [InlineData("textures/façade.bmp", "bmp")]
        [InlineData("a.ñé", "ñé")]
        public void ExtensionIsEverythingAfterTheLastDot(string path, string expected)
        {
            Assert.Equal(expected, Functions_cs.Extension(path));
        }

        [Fact]
        public void FileExtensionsOfTheLoaders()
        {
            Assert.Equal("kv1", FileExt_cs.VModel);
            Assert.Equal("km1", FileExt_cs.SMesh);
            Assert.Equal("km2", FileExt_cs.SMotion);
            Assert.Equal("km3", FileExt_cs.SModel);
            Assert.NotSame(FileExt_cs.VModel, FileExt_cs.VModel);
        }
    }
}
