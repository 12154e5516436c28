using System;
using System.IO;
using System.Threading;
using kx.cs.graphics;
using SkiaSharp;
using TimeServer = kx.cs.time.Server_cs;

namespace kx.demo
{
    /// <summary>
    /// The frame loop of an application: each frame takes its time from the time server, advances
    /// the model state, attaches its mesh state, lets the graphics server draw into the offscreen
    /// context, and keeps the picture.
    /// </summary>
    internal sealed class Playback
    {
        /// <summary>Frames per second the loop keeps to, paced by a time server timer.</summary>
        public const float FramesPerSecond = 20.0f;

        private readonly OffscreenContext mContext;
        private readonly string mOutDir;
        private readonly string mTitle;

        public Playback(OffscreenContext context, string outDir, string title)
        {
            mContext = context;
            mOutDir = outDir;
            mTitle = title;
        }

        public void Run(Model_cs model, ModelState_cs state, Script script)
        {
            PrepareFolder();
            var stage = new Stage(mContext.Width, mContext.Height, model.GetSize(), model.GetCenter());
            int cellWidth = mContext.Width / 2, cellHeight = mContext.Height / 2;
            using var sheet = new ContactSheet(ContactSheet.Spread(script.Duration, 16), 4, cellWidth, cellHeight);
            using var strip = new ContactSheet(script.StripTimes, 6, cellWidth, cellHeight);
            script.Begin();

            int timer = TimeServer.StartTimer();
            float clock = 0.0f, travelled = 0.0f;
            int frame = 0, reported = -1;
            while (clock <= script.Duration)
            {
                float dtime = 0.0f;
                if (frame > 0)
                {
                    dtime = WaitForFrame(timer);
                }
                clock += dtime;
                script.Cue(clock);
                travelled += dtime * script.Speed(clock);
                using SKBitmap picture = DrawFrame(state, stage, dtime, travelled);
                Pictures.Save(picture, Path.Combine(mOutDir, $"frame_{frame:000}.png"));
                string[] label = script.Label(clock);
                sheet.Offer(clock, picture, label);
                strip.Offer(clock, picture, label);
                if ((int)clock > reported)
                {
                    reported = (int)clock;
                    Console.WriteLine($"  {clock,5:0.00} s  {script.Describe(clock)}");
                }
                ++frame;
            }
            TimeServer.StopTimer(timer);

            string sheetPath = Path.Combine(mOutDir, "contact_sheet.png");
            string stripPath = Path.Combine(mOutDir, "strip.png");
            sheet.Save(sheetPath, mTitle);
            strip.Save(stripPath, mTitle);
            Console.WriteLine($"  {frame} frames: {Path.Combine(mOutDir, "frame_000.png")} .. frame_{frame - 1:000}.png");
            Console.WriteLine($"  contact sheet: {sheetPath}");
            Console.WriteLine($"  strip: {stripPath}");
        }

        // The frame time is what the time server measured since the last frame; the loop sleeps
        // until a frame's worth has passed, so that it plays at FramesPerSecond in real time.
        private static float WaitForFrame(int timer)
        {
            while (true)
            {
                TimeServer.Update();
                if (TimeServer.ExpiredTimer(timer, 1.0f / FramesPerSecond) != 0)
                {
                    float dtime = TimeServer.SecondsSince(timer);
                    TimeServer.ResetTimer(timer);
                    return dtime;
                }
                Thread.Sleep(1);
            }
        }

        private SKBitmap DrawFrame(ModelState_cs state, Stage stage, float dtime, float travelled)
        {
            MeshState_cs mesh = state.Update(dtime);
            bool drawn = mesh.GetInner() != IntPtr.Zero;
            if (drawn)
            {
                Server_cs.AttachMeshState(mesh);
            }
            stage.Prepare(travelled);
            Server_cs.Update();
            if (drawn)
            {
                Server_cs.RemoveMeshState(mesh);
            }
            return Pictures.ToBitmap(mContext.ReadPixels(), mContext.Width, mContext.Height);
        }

        // Frames of an earlier, longer run would otherwise stay beside the new ones.
        private void PrepareFolder()
        {
            Directory.CreateDirectory(mOutDir);
            foreach (string old in Directory.GetFiles(mOutDir, "frame_*.png"))
            {
                File.Delete(old);
            }
        }
    }
}
