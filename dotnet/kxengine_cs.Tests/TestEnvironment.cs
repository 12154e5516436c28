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

        /// <summary>Real third-party files: KX_TESTDATA_DIR, else ../shared/testdata beside the checkout.</summary>
        internal static string TestData
        {
            get
            {
                string? fromEnvironment = Environment.GetEnvironmentVariable("KX_TESTDATA_DIR");
                string[] candidates =
                {
                    fromEnvironment ?? "",
                    Path.Combine(RepositoryRoot, "..", "shared", "testdata"),
                    "/work/shared/testdata",
                };
                string? found = candidates.FirstOrDefault(c => c != "" && Directory.Exists(c));
                Assert.True(found is not null, "no test data; set KX_TESTDATA_DIR");
                return Path.GetFullPath(found!);
            }
        }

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
                start.ArgumentList.Add(argument);
            }
            return RunProcess(start);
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
}
