namespace kx.cs.time
{
    /// <summary>Timer identifiers with a meaning of their own.</summary>
    public enum Constants
    {
        /// <summary>No timer: what <see cref="Server_cs.StartTimer"/> gives when all 100 run.</summary>
        NULLTIMER = -1,
    }

    /// <summary>
    /// The engine's time server: the frame time and up to 100 stopwatch timers on the
    /// monotonic counter, sampled once per <see cref="Update"/>. Every operation is static; an
    /// instance holds nothing. <see cref="Initialize"/> comes before every other operation.
    /// </summary>
    public class Server_cs
    {
        /// <summary>Creates a handle that holds nothing; every operation is static.</summary>
        public Server_cs() { }

        /// <summary>Creates the server; non-zero once it exists, 0 if the counter is unavailable.</summary>
        public static int Initialize() => Native.TimeInitialize();

        /// <summary>Deletes the server; every timer id is forgotten.</summary>
        public static void Destroy() => Native.TimeDestroy();

        /// <summary>Non-zero while the server is paused.</summary>
        public static int IsPaused() => Native.TimeIsPaused();

        /// <summary>Freezes the frame time at 0 and every running timer at its count.</summary>
        public static void Pause() => Native.TimePause();

        /// <summary>Resumes after <see cref="Pause"/>; the paused span counts for no timer.</summary>
        public static void Unpause() => Native.TimeUnpause();

        /// <summary>Samples the counter: the frame time becomes the seconds since the previous sample.</summary>
        public static void Update() => Native.TimeUpdate();

        /// <summary>Counter ticks per second.</summary>
        public static float Frequency() => Native.TimeFrequency();

        /// <summary>Seconds per counter tick.</summary>
        public static float Period() => Native.TimePeriod();

        /// <summary>Number of timers that can still be started (100 when none runs).</summary>
        public static int NumTimers() => Native.TimeNumTimers();

        /// <summary>1 if <paramref name="t"/> is 0 to 99 and that timer runs, else 0.</summary>
        public static int IsTimer(int t) => Native.TimeIsTimer(t);

        /// <summary>Starts a timer at the latest sample; its id, or <see cref="Constants.NULLTIMER"/>.</summary>
        public static int StartTimer() => Native.TimeStartTimer();

        /// <summary>Stops timer <paramref name="t"/> and frees its id.</summary>
        public static void StopTimer(int t) => Native.TimeStopTimer(t);

        /// <summary>Restarts a running timer from the latest sample (not while paused).</summary>
        public static void ResetTimer(int t) => Native.TimeResetTimer(t);

        /// <summary>Seconds from the start of timer <paramref name="t"/> to the latest sample;
        /// the frame time for <see cref="Constants.NULLTIMER"/> and while paused.</summary>
        public static float SecondsSince(int t) => Native.TimeSecondsSince(t);

        /// <summary>The frame time: the same as <c>SecondsSince(NULLTIMER)</c>.</summary>
        public static float SecondsSince() => Native.TimeSecondsSince((int)Constants.NULLTIMER);

        /// <summary>1 if <see cref="SecondsSince(int)"/> of <paramref name="t"/> is at least
        /// <paramref name="seconds"/>, else 0.</summary>
        public static int ExpiredTimer(int t, float seconds) => Native.TimeExpiredTimer(t, seconds);
    }
}
