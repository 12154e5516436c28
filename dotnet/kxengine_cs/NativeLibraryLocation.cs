using System;
using System.Diagnostics.CodeAnalysis;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>
    /// Where the façade finds the native engine. By default it loads <c>libkxengine.so</c>
    /// (<c>kxengine.dll</c> on Windows) from
    /// the folder of the application or of this assembly (where the build and the package put
    /// it), then from the system's library path. Set <see cref="LibraryPath"/> before the first
    /// engine call to load another copy.
    /// </summary>
    public static class NativeLibraryLocation
    {
        private static readonly string FileName = OperatingSystem.IsWindows() ? "kxengine.dll" : "libkxengine.so";

        private static volatile string? sLibraryPath;

        /// <summary>Full path of the native engine to load instead of the default one; null for the default.</summary>
        public static string? LibraryPath
        {
            get => sLibraryPath;
            set => sLibraryPath = value;
        }

        // Runs when the assembly is loaded, before any import can bind, so no entry point holder
        // has to remember to install the resolver first.
        [ModuleInitializer]
        [SuppressMessage("Usage", "CA2255", Justification = "The resolver must be in place before the first import binds.")]
        internal static void Install()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeLibraryLocation).Assembly, Resolve);
        }

        /// <summary>The handle of the engine for <paramref name="libraryName"/>; zero lets the runtime search.</summary>
        internal static IntPtr Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (libraryName != Native.Library)
            {
                return IntPtr.Zero;
            }
            string? explicitPath = sLibraryPath;
            if (explicitPath is not null)
            {
                return NativeLibrary.Load(explicitPath);
            }
            if (TryLoadFrom(AppContext.BaseDirectory, out IntPtr handle))
            {
                return handle;
            }
            return TryLoadFrom(Path.GetDirectoryName(assembly.Location), out handle) ? handle : IntPtr.Zero;
        }

        private static bool TryLoadFrom(string? folder, out IntPtr handle)
        {
            handle = IntPtr.Zero;
            if (string.IsNullOrEmpty(folder))
            {
                return false;
            }
            string path = Path.Combine(folder, FileName);
            return File.Exists(path) && NativeLibrary.TryLoad(path, out handle);
        }
    }
}
