using System;
using System.Diagnostics;
using System.IO;
using System.IO.Compression;
using System.Linq;
using kx.cs;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The NuGet package as a .NET program meets it, restored offline from a local folder.</summary>
    public sealed class PackageTests : IDisposable
    {
        private readonly string mWork = TestEnvironment.NewFolder("package");

        public void Dispose() => Directory.Delete(mWork, recursive: true);

        [Fact]
        public void OneVersionForLibraryAndPackage()
        {
            Assert.Equal(TestEnvironment.Version, EngineVersion.Library);
            Assert.StartsWith(TestEnvironment.Version,
                typeof(EngineVersion).Assembly.GetName().Version!.ToString());
        }

        [Fact]
        public void PackedPackageRestoresIntoAConsoleProjectAndRuns()
        {
            string feed = Directory.CreateDirectory(Path.Combine(mWork, "feed")).FullName;
            string project = Path.Combine(TestEnvironment.RepositoryRoot, "dotnet", "kxengine_cs", "kxengine_cs.csproj");
            // The assembly this test run built is packed as it stands, next to the stripped library.
            Dotnet(mWork, "pack", project, "--no-build", "-c", TestEnvironment.Configuration, "-o", feed,
                $"-p:KxNativeDir={TestEnvironment.NativeDir}");
            string package = Path.Combine(feed, $"kxengine.{TestEnvironment.Version}.nupkg");
            CheckContents(package);

            string app = Directory.CreateDirectory(Path.Combine(mWork, "app")).FullName;
            File.WriteAllText(Path.Combine(app, "nuget.config"), $"""
                <?xml version="1.0" encoding="utf-8"?>
                <configuration>
                  <packageSources>
                    <clear />
                    <add key="feed" value="{feed}" />
                    <add key="local" value="/opt/nuget/packages" />
                  </packageSources>
                </configuration>
                """);
            File.WriteAllText(Path.Combine(app, "app.csproj"), $"""
                <Project Sdk="Microsoft.NET.Sdk">
                  <PropertyGroup>
                    <OutputType>Exe</OutputType>
                    <TargetFramework>net10.0</TargetFramework>
                    <ImplicitUsings>disable</ImplicitUsings>
                  </PropertyGroup>
                  <ItemGroup>
                    <PackageReference Include="kxengine" Version="{TestEnvironment.Version}" />
                  </ItemGroup>
                </Project>
                """);
            File.WriteAllText(Path.Combine(app, "Program.cs"), """
                System.Console.WriteLine(kx.cs.EngineVersion.Library + " " + kx.cs.io.Functions_cs.Extension("hero.kv1"));
                """);
            string output = Dotnet(app, "run", "-c", "Release");
            Assert.Equal($"{TestEnvironment.Version} kv1", output.Trim());
        }

        private static void CheckContents(string package)
        {
            using ZipArchive zip = ZipFile.OpenRead(package);
            string[] entries = zip.Entries.Select(e => e.FullName).ToArray();
            Assert.Contains("lib/net10.0/kxengine_cs.dll", entries);
            Assert.Contains("lib/net10.0/kxengine_cs.xml", entries);
            Assert.Contains("README.md", entries);
            ZipArchiveEntry native = zip.GetEntry("runtimes/linux-x64/native/libkxengine.so")!;
            Assert.NotNull(native);
            using var reader = new StreamReader(zip.GetEntry("kxengine.nuspec")!.Open());
            string nuspec = reader.ReadToEnd();
            Assert.Contains("<license type=\"expression\">", nuspec);
            Assert.Contains("<repository type=\"git\"", nuspec);
            Assert.Contains("<readme>README.md</readme>", nuspec);
            Assert.Contains("<description>", nuspec);
            using var library = new MemoryStream();
            native.Open().CopyTo(library);
            Assert.False(ElfSections.Names(library.ToArray()).Any(n => n.StartsWith(".debug")),
                "the packed library still carries debug sections");
        }

        // An isolated package cache, so a package of the same version packed before is never reused.
        private string Dotnet(string folder, params string[] arguments)
        {
            var start = new ProcessStartInfo("dotnet")
            {
                WorkingDirectory = folder,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
            };
            start.Environment["NUGET_PACKAGES"] = Path.Combine(mWork, "packages");
            start.Environment["DOTNET_CLI_TELEMETRY_OPTOUT"] = "1";
            start.Environment["DOTNET_NOLOGO"] = "1";
            foreach (string argument in arguments)
            {
                start.ArgumentList.Add(argument);
            }
            return TestEnvironment.RunProcess(start);
        }
    }

    /// <summary>The section names of a 64-bit little-endian ELF file.</summary>
    internal static class ElfSections
    {
        internal static string[] Names(byte[] elf)
        {
            Assert.Equal(new byte[] { 0x7f, (byte)'E', (byte)'L', (byte)'F', 2, 1 }, elf[..6]);
            long sectionTable = BitConverter.ToInt64(elf, 0x28);
            int entrySize = BitConverter.ToUInt16(elf, 0x3A);
            int count = BitConverter.ToUInt16(elf, 0x3C);
            int namesIndex = BitConverter.ToUInt16(elf, 0x3E);
            long namesOffset = BitConverter.ToInt64(elf, (int)(sectionTable + namesIndex * entrySize + 0x18));
            var names = new string[count];
            for (int i = 0; i < count; ++i)
            {
                int name = BitConverter.ToInt32(elf, (int)(sectionTable + i * entrySize));
                int start = (int)(namesOffset + name);
                int end = Array.IndexOf(elf, (byte)0, start);
                names[i] = System.Text.Encoding.ASCII.GetString(elf, start, end - start);
            }
            return names;
        }
    }
}
