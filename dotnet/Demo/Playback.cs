using System;
using System.IO;
using kx.cs.graphics;
using SkiaSharp;

namespace kx.demo
{
    /// <summary>
    /// The frame loop of an application: each frame takes its time from the frame clock (the time
    /// server's, or fixed steps), advances the model state, attaches its mesh state, lets the
    /// graphics server draw into the offscreen context, and keeps the picture.
    /// </summary>
    internal sealed class Playback
    {
        /// <summary>Frames per second the loop keeps to: paced by a time server timer, or one fixed
        /// step per frame.</summary>
        public const float FramesPerSecond = 20.0f;

        private readonly OffscreenContext mContext;
        private readonly string mOutDir;
        private readonly string mTitle;
        private readonly bool mFixedSteps;
        private readonly DrawMesh? mDraw;

        /// <summary>Draws one frame of <paramref name="mesh"/> on <paramref name="stage"/> into the
        /// context, the model <paramref name="travelled"/> times its height along.</summary>
        public delegate void DrawMesh(MeshState_cs mesh, Stage stage, float travelled);

        /// <summary>A loop that draws into <paramref name="context"/> with the render pass, or with
        /// <paramref name="draw"/> when given.</summary>
        public Playback(OffscreenContext context, string outDir, string title, bool fixedSteps, DrawMesh? draw = null)
        {
            mContext = context;
            mOutDir = outDir;
            mTitle = title;
            mFixedSteps = fixedSteps;
            mDraw = draw;
        }

        /// <summary>Plays <paramref name="script"/> on <paramref name="state"/> and writes its pictures;
        /// <paramref name="floorY"/> is the height of the floor.</summary>
        public void Run(Model_cs model, ModelState_cs state, Script script, float floorY)
        {
            var stage = new Stage(mContext.Width, mContext.Height, model.GetSize(), model.GetCenter(), floorY);
            int cellWidth = mContext.Width / 2, cellHeight = mContext.Height / 2;
            using var sheet = new ContactSheet(ContactSheet.Spread(script.Duration, 16), 4, cellWidth, cellHeight);
            using var strip = new ContactSheet(script.StripTimes, 6, cellWidth, cellHeight);
            script.Begin();

            using FrameClock clock = mFixedSteps ? FrameClock.Fixed(FramesPerSecond) : FrameClock.RealTime(FramesPerSecond);
            float travelled = 0.0f;
            int reported = -1;
            for (float dtime = 0.0f; clock.Time <= script.Duration; dtime = clock.Advance())
            {
                float t = clock.Time;
                script.Cue(t);
                travelled += dtime * script.Speed(t);
                using SKBitmap picture = DrawFrame(state, stage, dtime, travelled);
                Pictures.Save(picture, Path.Combine(mOutDir, $"frame_{clock.Frame:000}.png"));
                string[] label = script.Label(t);
                sheet.Offer(t, picture, label);
                strip.Offer(t, picture, label);
                if ((int)t > reported)
                {
                    reported = (int)t;
                    Console.WriteLine($"  {t,5:0.00} s  {script.Describe(t)}");
                }
            }
            int frames = clock.Frame;

            string sheetPath = Path.Combine(mOutDir, "contact_sheet.png");
            string stripPath = Path.Combine(mOutDir, "strip.png");
            sheet.Save(sheetPath, mTitle);
            strip.Save(stripPath, mTitle);
            Console.WriteLine($"  {frames} frames: {Path.Combine(mOutDir, "frame_000.png")} .. frame_{frames - 1:000}.png");
            Console.WriteLine($"  contact sheet: {sheetPath}");
            Console.WriteLine($"  strip: {stripPath}");
        }

        /// <summary>A model without motions has one pose to show: one picture of it, standing on
        /// the floor of its rest pose.</summary>
        public void RunStill(Model_cs model, ModelState_cs state)
        {
            float floorY = model.GetCenter().y - model.GetSize().y * 0.5f;
            var stage = new Stage(mContext.Width, mContext.Height, model.GetSize(), model.GetCenter(), floorY);
            using SKBitmap picture = DrawFrame(state, stage, 0.0f, 0.0f);
            string path = Path.Combine(mOutDir, "frame_000.png");
            Pictures.Save(picture, path);
            Console.WriteLine($"  no motions: one picture {path}");
        }

        /// <summary>
        /// The lowest point the model reaches while <paramref name="script"/> plays on
        /// <paramref name="state"/> (a state of its own, so the played one starts fresh), sampled in
        /// fixed steps at the frame rate; null when nothing was drawn.
        /// </summary>
        public static float? LowestPoint(Model_cs model, ModelState_cs state, Script script)
        {
            script.Begin();
            var probe = new HeightProbe(model.GetSize(), model.GetCenter());
            using FrameClock clock = FrameClock.Fixed(FramesPerSecond);
            float? lowest = null;
            for (float dtime = 0.0f; clock.Time <= script.Duration; dtime = clock.Advance())
            {
                script.Cue(clock.Time);
                MeshState_cs mesh = state.Update(dtime);
                if (mesh.GetInner() == IntPtr.Zero)
                {
                    continue;
                }
                Server_cs.AttachMeshState(mesh);
                float? low = probe.Lowest(Server_cs.Update);
                Server_cs.RemoveMeshState(mesh);
                if (low is float y && (lowest is null || y < lowest))
                {
                    lowest = y;
                }
            }
            return lowest;
        }

        private SKBitmap DrawFrame(ModelState_cs state, Stage stage, float dtime, float travelled)
        {
            MeshState_cs mesh = state.Update(dtime);
            bool drawn = mesh.GetInner() != IntPtr.Zero;
            if (mDraw is not null)
            {
                mDraw(mesh, stage, travelled);
                return Pictures.ToBitmap(mContext.ReadPixels(), mContext.Width, mContext.Height);
            }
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
    }
}
