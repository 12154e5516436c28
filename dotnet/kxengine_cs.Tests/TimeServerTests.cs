using System;
using kx.cs.time;
using Xunit;

namespace kxengine_cs.Tests
{
    /// <summary>The time server is one process-wide singleton: its tests run one at a time.</summary>
    [CollectionDefinition("time server", DisableParallelization = true)]
    public sealed class TimeServerCollection { }

    [Collection("time server")]
    public sealed class TimeServerTests : IDisposable
    {
        public TimeServerTests()
        {
            Assert.NotEqual(0, Server_cs.Initialize());
        }

        public void Dispose() => Server_cs.Destroy();

        [Fact]
        public void StartTimerHandsOutIdsFromTheTopThenNullTimer()
        {
            Assert.Equal(100, Server_cs.NumTimers());
            for (int expected = 99; expected >= 0; --expected)
            {
                Assert.Equal(expected, Server_cs.StartTimer());
            }
            Assert.Equal((int)Constants.NULLTIMER, Server_cs.StartTimer());
            Assert.Equal(0, Server_cs.NumTimers());
            Server_cs.StopTimer(5);
            Assert.Equal(0, Server_cs.IsTimer(5));
            Assert.Equal(5, Server_cs.StartTimer());
            Assert.Equal(1, Server_cs.IsTimer(5));
        }

        [Fact]
        public void FrameTimeWithoutArgumentMatchesNullTimer()
        {
            Server_cs.Update();
            Assert.Equal(Server_cs.SecondsSince((int)Constants.NULLTIMER), Server_cs.SecondsSince());
            Server_cs.Pause();
            Assert.Equal(1, Server_cs.IsPaused());
            Assert.Equal(0.0f, Server_cs.SecondsSince());
            Assert.Equal(Server_cs.SecondsSince((int)Constants.NULLTIMER), Server_cs.SecondsSince());
            Server_cs.Unpause();
            Assert.Equal(0, Server_cs.IsPaused());
            Assert.Equal(Server_cs.SecondsSince((int)Constants.NULLTIMER), Server_cs.SecondsSince());
        }

        [Fact]
        public void TimerReadsOnlyChangeOnUpdate()
        {
            int t = Server_cs.StartTimer();
            Assert.Equal(0.0f, Server_cs.SecondsSince(t));
            Assert.Equal(1, Server_cs.ExpiredTimer(t, 0.0f));
            Assert.Equal(Server_cs.SecondsSince(t), Server_cs.SecondsSince(t));
            Server_cs.ResetTimer(t);
            Assert.Equal(0.0f, Server_cs.SecondsSince(t));
            Assert.Equal(0, Server_cs.ExpiredTimer(t, float.NaN));
        }

        // Nanoseconds on Linux; on Windows QueryPerformanceFrequency's ticks, which Stopwatch reads too.
        [Fact]
        public void CounterIsNanoseconds()
        {
            if (!OperatingSystem.IsWindows())
            {
                Assert.Equal(1_000_000_000L, System.Diagnostics.Stopwatch.Frequency);
            }
            Assert.Equal((float)System.Diagnostics.Stopwatch.Frequency, Server_cs.Frequency());
            Assert.Equal((float)(1.0 / System.Diagnostics.Stopwatch.Frequency), Server_cs.Period());
            Assert.NotNull(new Server_cs());
        }
    }

    [Collection("time server")]
    public sealed class TimeServerLifecycleTests
    {
        [Fact]
        public void UninitialisedServerAnswersNeutrally()
        {
            Server_cs.Destroy();
            Assert.Equal((int)Constants.NULLTIMER, Server_cs.StartTimer());
            Assert.Equal(0, Server_cs.NumTimers());
            Server_cs.Update();
            Assert.NotEqual(0, Server_cs.Initialize());
            Assert.NotEqual(0, Server_cs.Initialize());
            Assert.Equal(100, Server_cs.NumTimers());
            Server_cs.Destroy();
        }
    }
}
