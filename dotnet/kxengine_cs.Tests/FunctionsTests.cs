using System;
using System.Reflection;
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

        // A caller's own helper classes may derive from the two and reach their members.
        private sealed class MyFunctions : Functions_cs
        {
            public static string ModelExtension(string path) => Extension(path);
        }

        private sealed class MyFileExt : FileExt_cs
        {
            public static string Mesh => SMesh;
        }

        [Fact]
        public void HelperClassesAreAbstractWithStaticMembersOnly()
        {
            Assert.Equal("kv1", MyFunctions.ModelExtension("a.kv1"));
            Assert.Equal("km1", MyFileExt.Mesh);
            foreach (Type type in new[] { typeof(Functions_cs), typeof(FileExt_cs) })
            {
                Assert.True(type.IsAbstract, type.Name);
                Assert.False(type.IsSealed, type.Name);
                Assert.Empty(type.GetConstructors(BindingFlags.Public | BindingFlags.Instance));
                const BindingFlags instance = BindingFlags.Public | BindingFlags.NonPublic |
                                              BindingFlags.Instance | BindingFlags.DeclaredOnly;
                Assert.DoesNotContain(type.GetMembers(instance), m => m.MemberType != MemberTypes.Constructor);
            }
        }
    }
}
