using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== time server: an uninitialised server answers 0 (StartTimer: NULLTIMER) ====

        /// <summary>Creates the server; non-zero once it exists.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_initialize")]
        internal static partial int TimeInitialize();

        /// <summary>Deletes the server.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_destroy")]
        internal static partial void TimeDestroy();

        /// <summary>Samples the counter.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_update")]
        internal static partial void TimeUpdate();

        /// <summary>Non-zero while paused.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_is_paused")]
        internal static partial int TimeIsPaused();

        /// <summary>Freezes the frame time and every running timer.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_pause")]
        internal static partial void TimePause();

        /// <summary>Resumes after a pause.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_unpause")]
        internal static partial void TimeUnpause();

        /// <summary>Counter ticks per second.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_frequency")]
        internal static partial float TimeFrequency();

        /// <summary>Seconds per counter tick.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_period")]
        internal static partial float TimePeriod();

        /// <summary>Timers that can still be started.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_num_timers")]
        internal static partial int TimeNumTimers();

        /// <summary>1 if timer <paramref name="t"/> runs.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_is_timer")]
        internal static partial int TimeIsTimer(int t);

        /// <summary>Starts a timer: its id or NULLTIMER.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_start_timer")]
        internal static partial int TimeStartTimer();

        /// <summary>Stops timer <paramref name="t"/>.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_stop_timer")]
        internal static partial void TimeStopTimer(int t);

        /// <summary>Restarts timer <paramref name="t"/>.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_reset_timer")]
        internal static partial void TimeResetTimer(int t);

        /// <summary>Seconds since the start of timer <paramref name="t"/>; the frame time for NULLTIMER.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_seconds_since")]
        internal static partial float TimeSecondsSince(int t);

        /// <summary>1 if timer <paramref name="t"/> has run for <paramref name="seconds"/>.</summary>
        [LibraryImport(Library, EntryPoint = "kx_time_expired_timer")]
        internal static partial int TimeExpiredTimer(int t, float seconds);
    }
}
