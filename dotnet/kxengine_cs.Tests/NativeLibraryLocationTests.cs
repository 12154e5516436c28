using System;
using System.IO;
using System.Runtime.InteropServices;
using kx.cs;
using kx.cs.io;
using Xunit;

namespace kxengine_cs.Tests
{
    public sealed class NativeLibraryLocationTests
    {
        private static readonly string sFileName = OperatingSystem.IsWindows() ? "kxengine.dll" : "libkxengine.so";

        private static readonly string sBuilt = Path.Combine(AppContext.BaseDirectory, sFileName);

        [Fact]
        public void ResolverIsInstalledWhenTheAssemblyLoads()
        {
            Assert.Equal("kv1", Functions_cs.Extension("a.kv1"));
            Assert.Throws<InvalidOperationException>(() =>
                NativeLibrary.SetDllImportResolver(typeof(NativeLibraryLocation).Assembly, (_, _, _) => IntPtr.Zero));
        }

        [Fact]
        public void ExplicitPathWinsOverTheDefault()
        {
            var assembly = typeof(NativeLibraryLocation).Assembly;
            try
            {
                NativeLibraryLocation.LibraryPath = sBuilt;
                Assert.Equal(NativeLibrary.Load(sBuilt), NativeLibraryLocation.Resolve("kxengine", assembly, null));
                NativeLibraryLocation.LibraryPath = Path.Combine(AppContext.BaseDirectory, "missing", sFileName);
                Assert.Throws<DllNotFoundException>(() => NativeLibraryLocation.Resolve("kxengine", assembly, null));
            }
            finally
            {
                NativeLibraryLocation.LibraryPath = null;
            }
            Assert.Equal(NativeLibrary.Load(sBuilt), NativeLibraryLocation.Resolve("kxengine", assembly, null));
        }

        [Fact]
        public void OtherLibrariesAreLeftToTheRuntime()
        {
            Assert.Equal(IntPtr.Zero,
                NativeLibraryLocation.Resolve("c", typeof(NativeLibraryLocation).Assembly, null));
        }
    }
}
