using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Reflection;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>Where the tests find the repository, the native build and the shared test data.</summary>
    internal static class TestEnvironment
    {
        internal static string RepositoryRoot => Metadata("KxRepositoryRoot");

        internal static string NativeDir => Metadata("KxNativeDir");

        internal static string Configuration => Metadata("KxConfiguration");

        internal static string KxTool => Path.GetFullPath(Path.Combine(NativeDir, "..", "bin", "kxtool"));

        /// <summary>The repository's one version.</summary>
        internal static string Version => File.ReadAllText(Path.Combine(RepositoryRoot, "VERSION")).Trim();

        /// <summary>
        /// Real third-party files: the folder KX_TESTDATA_DIR names, else ../shared/testdata beside
        /// the checkout; null on a checkout without them.
        /// </summary>
        internal static string? TestDataOrNull
        {
            get
            {
                string? fromEnvironment = Environment.GetEnvironmentVariable("KX_TESTDATA_DIR");
                string folder = string.IsNullOrEmpty(fromEnvironment)
                    ? Path.Combine(RepositoryRoot, "..", "shared", "testdata")
                    : fromEnvironment;
                return Directory.Exists(folder) ? Path.GetFullPath(folder) : null;
            }
        }

        /// <summary>The test data folder; only tests marked <see cref="TestDataFactAttribute"/> or <see cref="TestDataTheoryAttribute"/> read it.</summary>
        internal static string TestData
        {
            get
            {
                string? found = TestDataOrNull;
                Assert.True(found is not null, NoTestData);
                return found!;
            }
        }

        /// <summary>The reason a test that reads the test data is skipped; ./kx test counts these.</summary>
        internal const string NoTestData =
            "kx-testdata-missing: put the test data in ../shared/testdata beside the checkout, or set KX_TESTDATA_DIR";

        /// <summary>Runs a program and returns what it printed; fails the test on a non-zero exit.</summary>
        internal static string Run(string program, string workingDirectory, params string[] arguments)
        {
            var start = new ProcessStartInfo(program)
            {
                WorkingDirectory = workingDirectory,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
            };
            foreach (string argument in arguments)
            {
                start.ArgumentList.Add(ForProgram(argument));
            }
            return RunProcess(start);
        }

        // The Windows tests run under Wine and call the Linux kxtool (Wine starts Unix programs; there
        // is no kxtool.exe), which reads the Z: drive's paths as the Unix paths they stand for.
        private static string ForProgram(string argument)
        {
#if KX_WINDOWS
            if (argument.StartsWith(@"Z:", StringComparison.OrdinalIgnoreCase))
            {
                return argument[2..].Replace('\\', '/');
            }
#endif
            return argument;
        }

        internal static string RunProcess(ProcessStartInfo start)
        {
            using Process process = Process.Start(start)!;
            var error = process.StandardError.ReadToEndAsync();
            string output = process.StandardOutput.ReadToEnd();
            process.WaitForExit();
            Assert.True(process.ExitCode == 0,
                $"{start.FileName} {string.Join(' ', start.ArgumentList)} exited with {process.ExitCode}:\n{output}\n{error.Result}");
            return output;
        }

        /// <summary>A fresh folder under the system's temporary folder.</summary>
        internal static string NewFolder(string name)
        {
            string folder = Path.Combine(Path.GetTempPath(), $"kx-{name}-{Guid.NewGuid():N}");
            Directory.CreateDirectory(folder);
            return folder;
        }

        private static string Metadata(string key) =>
            typeof(TestEnvironment).Assembly.GetCustomAttributes<AssemblyMetadataAttribute>()
                .Single(a => a.Key == key).Value!;
    }

    /// <summary>A fact that reads the shared test data: skipped on a checkout without it.</summary>
    public sealed class TestDataFactAttribute : FactAttribute
    {
        public TestDataFactAttribute()
        {
            if (TestEnvironment.TestDataOrNull is null)
            {
                Skip = TestEnvironment.NoTestData;
            }
        }
    }

    /// <summary>A theory that reads the shared test data: skipped on a checkout without it.</summary>
    public sealed class TestDataTheoryAttribute : TheoryAttribute
    {
        public TestDataTheoryAttribute()
        {
            if (TestEnvironment.TestDataOrNull is null)
            {
                Skip = TestEnvironment.NoTestData;
            }
        }
    }
}
