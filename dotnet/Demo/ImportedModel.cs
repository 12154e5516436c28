using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;

namespace kx.demo
{
    /// <summary>
    /// A model of another format (or an MD2 with a skin of the user's) made playable by kxtool's
    /// import, run as a child process so that a reader that crashes on a damaged file fails the
    /// import and not the demo. It writes into a temporary folder that goes when this is disposed.
    /// The import's list of written files is not shown; its cause of failure is, on stderr. Ctrl-C,
    /// kill and a closed terminal end the demo as they would, after the import is ended and the
    /// folder is gone.
    /// </summary>
    internal sealed class ImportedModel : IDisposable
    {
        private readonly object mLock = new();
        private readonly PosixSignalRegistration[] mEndSignals;
        private Process? mImport;

        /// <summary>The temporary folder the import writes into; null when none could be made.</summary>
        public string? Folder { get; }

        /// <summary>The km3 (or kv1, for morph targets and MD2 files) to load; null when the import
        /// failed.</summary>
        public string? Model { get; private set; }

        private ImportedModel(string? folder)
        {
            Folder = folder;
            mEndSignals = folder is null
                ? Array.Empty<PosixSignalRegistration>()
                : new[] { PosixSignal.SIGINT, PosixSignal.SIGTERM, PosixSignal.SIGHUP }
                      .Select(s => PosixSignalRegistration.Create(s, _ => End())).ToArray();
        }

        /// <summary>Imports <paramref name="input"/> with the kxtool at <paramref name="kxtool"/>,
        /// an MD2 with the skin <paramref name="skin"/> when given.</summary>
        public static ImportedModel Import(string kxtool, string input, string? skin)
        {
            string folder;
            try
            {
                folder = Directory.CreateTempSubdirectory("kxdemo-").FullName;
            }
            catch (Exception e) when (e is IOException or UnauthorizedAccessException)
            {
                Console.Error.WriteLine($"demo: cannot make a folder to import {input} into: {e.Message}");
                return new ImportedModel(null);
            }
            var imported = new ImportedModel(folder);
            imported.Run(kxtool, input, skin);
            return imported;
        }

        private void Run(string kxtool, string input, string? skin)
        {
            string name = Path.GetFileNameWithoutExtension(input);
            // The import makes its own folder inside this one, so whatever it leaves goes with it.
            string outDir = Path.Combine(Folder!, "model");
            var start = new ProcessStartInfo(kxtool) { RedirectStandardOutput = true, UseShellExecute = false };
            foreach (string arg in new[] { "import", input, outDir, "--name", name })
            {
                start.ArgumentList.Add(arg);
            }
            if (skin is not null)
            {
                start.ArgumentList.Add("--skin");
                start.ArgumentList.Add(skin);
            }
            try
            {
                lock (mLock)
                {
                    mImport = Process.Start(start)!;
                }
                mImport.StandardOutput.ReadToEnd();
                mImport.WaitForExit();
                if (mImport.ExitCode != 0)
                {
                    return;
                }
            }
            catch (Exception e) when (e is System.ComponentModel.Win32Exception or InvalidOperationException)
            {
                Console.Error.WriteLine($"demo: cannot run {kxtool} to import {input} (name it with --kxtool): {e.Message}");
                return;
            }
            finally
            {
                lock (mLock)
                {
                    mImport?.Dispose();
                    mImport = null;
                }
            }
            string km3 = Path.Combine(outDir, name + ".km3"), kv1 = Path.Combine(outDir, name + ".kv1");
            Model = File.Exists(km3) || !File.Exists(kv1) ? km3 : kv1;
        }

        public void Dispose()
        {
            foreach (PosixSignalRegistration registration in mEndSignals)
            {
                registration.Dispose();
            }
            Remove();
        }

        // An ending signal: the import (which cleans up its own staging) ends first, then the folder goes.
        private void End()
        {
            lock (mLock)
            {
                try
                {
                    if (mImport is not null && !mImport.HasExited)
                    {
                        mImport.Kill();
                        mImport.WaitForExit();
                    }
                }
                catch (InvalidOperationException)
                {
                    // It ended meanwhile.
                }
            }
            Remove();
        }

        private void Remove()
        {
            try
            {
                if (Folder is not null && Directory.Exists(Folder))
                {
                    Directory.Delete(Folder, true);
                }
            }
            catch (Exception e) when (e is IOException or UnauthorizedAccessException)
            {
                Console.Error.WriteLine($"demo: cannot remove {Folder}: {e.Message}");
            }
        }
    }
}
