using System;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>
    /// Where the façade finds the native engine. By default it loads <c>libkxengine.so</c> from
    /// the folder of this assembly (where the build and the package put it), then from the
    /// system's library path. Set <see cref="LibraryPath"/> before the first engine call to load
    /// another copy.
    /// </summary>
    public static class NativeLibraryLocation
    {
        private static string? sLibraryPath;

        /// <summary>Full path of the native engine to load instead of the default one.</summary>
        public static string? LibraryPath
        {
            get => sLibraryPath;
            set => sLibraryPath = value;
        }

        static NativeLibraryLocation()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeLibraryLocation).Assembly, Resolve);
        }

        /// <summary>Makes sure the resolver is installed; called by every native entry point holder.</summary>
        internal static void Install() { }

        private static IntPtr Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (libraryName != Native.Library)
            {
                return IntPtr.Zero;
            }
            if (sLibraryPath is not null)
            {
                return NativeLibrary.Load(sLibraryPath);
            }
            string beside = Path.Combine(AppContext.BaseDirectory, "libkxengine.so");
            if (File.Exists(beside) && NativeLibrary.TryLoad(beside, out IntPtr handle))
            {
                return handle;
            }
            string? assemblyDir = Path.GetDirectoryName(assembly.Location);
            if (!string.IsNullOrEmpty(assemblyDir))
            {
                string next = Path.Combine(assemblyDir, "libkxengine.so");
                if (File.Exists(next) && NativeLibrary.TryLoad(next, out handle))
                {
                    return handle;
                }
            }
            return IntPtr.Zero;
        }
    }

    /// <summary>The C ABI of the native engine. Strings cross as UTF-8.</summary>
    internal static partial class Native
    {
        internal const string Library = "kxengine";

        static Native()
        {
            NativeLibraryLocation.Install();
        }

        /// <summary>Copies a borrowed engine string; the engine keeps ownership of the memory.</summary>
        internal static string Copy(IntPtr text) => Marshal.PtrToStringUTF8(text) ?? string.Empty;

        // time server
        [LibraryImport(Library, EntryPoint = "kx_time_initialize")]
        internal static partial int TimeInitialize();
        [LibraryImport(Library, EntryPoint = "kx_time_destroy")]
        internal static partial void TimeDestroy();
        [LibraryImport(Library, EntryPoint = "kx_time_update")]
        internal static partial void TimeUpdate();
        [LibraryImport(Library, EntryPoint = "kx_time_is_paused")]
        internal static partial int TimeIsPaused();
        [LibraryImport(Library, EntryPoint = "kx_time_pause")]
        internal static partial void TimePause();
        [LibraryImport(Library, EntryPoint = "kx_time_unpause")]
        internal static partial void TimeUnpause();
        [LibraryImport(Library, EntryPoint = "kx_time_frequency")]
        internal static partial float TimeFrequency();
        [LibraryImport(Library, EntryPoint = "kx_time_period")]
        internal static partial float TimePeriod();
        [LibraryImport(Library, EntryPoint = "kx_time_num_timers")]
        internal static partial int TimeNumTimers();
        [LibraryImport(Library, EntryPoint = "kx_time_is_timer")]
        internal static partial int TimeIsTimer(int t);
        [LibraryImport(Library, EntryPoint = "kx_time_start_timer")]
        internal static partial int TimeStartTimer();
        [LibraryImport(Library, EntryPoint = "kx_time_stop_timer")]
        internal static partial void TimeStopTimer(int t);
        [LibraryImport(Library, EntryPoint = "kx_time_reset_timer")]
        internal static partial void TimeResetTimer(int t);
        [LibraryImport(Library, EntryPoint = "kx_time_seconds_since")]
        internal static partial float TimeSecondsSince(int t);
        [LibraryImport(Library, EntryPoint = "kx_time_expired_timer")]
        internal static partial int TimeExpiredTimer(int t, float seconds);

        // path helpers
        [LibraryImport(Library, EntryPoint = "kx_functions_extension", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial IntPtr FunctionsExtension(string path);
        [LibraryImport(Library, EntryPoint = "kx_functions_compute_id", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial uint FunctionsComputeID(string text);
    }
}
