using System;
using System.Threading;
using kx.cs.time;
using TimeServer = kx.cs.time.Server_cs;

namespace kx.demo
{
    /// <summary>
    /// The demo's time, frame by frame. In real time each frame takes what the time server
    /// measured since the one before, the loop sleeping until a frame's worth has passed; with a
    /// fixed step every frame takes exactly one step, so a long script runs as fast as it draws and
    /// gives the same frames on every run.
    /// </summary>
    internal sealed class FrameClock : IDisposable
    {
        private readonly float mFramesPerSecond;
        private readonly int? mTimer;
        private float mRealTime;

        private FrameClock(float framesPerSecond, int? timer)
        {
            mFramesPerSecond = framesPerSecond;
            mTimer = timer;
        }

        /// <summary>Number of the current frame, 0 for the first.</summary>
        public int Frame { get; private set; }

        /// <summary>Demo time of the current frame, in seconds.</summary>
        public float Time => IsFixed ? Frame / mFramesPerSecond : mRealTime;

        /// <summary>Whether every frame is one step of 1 / frames per second.</summary>
        public bool IsFixed => mTimer is null;

        /// <summary>A clock that steps 1 / <paramref name="framesPerSecond"/> each frame.</summary>
        public static FrameClock Fixed(float framesPerSecond) => new(framesPerSecond, null);

        /// <summary>A clock that paces frames at <paramref name="framesPerSecond"/> in real time on a
        /// time server timer (the time server must be initialized); with no timer free it steps.</summary>
        public static FrameClock RealTime(float framesPerSecond)
        {
            int timer = TimeServer.StartTimer();
            return timer == (int)Constants.NULLTIMER ? Fixed(framesPerSecond) : new(framesPerSecond, timer);
        }

        /// <summary>Moves to the next frame and gives its frame time.</summary>
        public float Advance()
        {
            ++Frame;
            if (IsFixed)
            {
                // Time comes from the frame number, not from a sum of steps, so that it carries no
                // rounding from earlier frames and the last frame of a script falls on its end.
                return 1.0f / mFramesPerSecond;
            }
            float dtime = WaitForFrame();
            mRealTime += dtime;
            return dtime;
        }

        public void Dispose()
        {
            if (mTimer is int timer)
            {
                TimeServer.StopTimer(timer);
            }
        }

        private float WaitForFrame()
        {
            int timer = mTimer!.Value;
            while (true)
            {
                TimeServer.Update();
                if (TimeServer.ExpiredTimer(timer, 1.0f / mFramesPerSecond) != 0)
                {
                    float dtime = TimeServer.SecondsSince(timer);
                    TimeServer.ResetTimer(timer);
                    return dtime;
                }
                Thread.Sleep(1);
            }
        }
    }
}
