using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Numerics;
using kx.cs.graphics;
using kx.cs.io;
using kx.cs.math;

namespace kx.demo
{
    /// <summary>
    /// A crowd of the skeletal sample: N characters in a grid, each its own state walking with its
    /// own phase, drawn per frame by the render pass, by vertices streamed from the draw data, and
    /// skinned on the GPU from each one's palette. Prints the frame time and characters per second
    /// of each (updates included) and keeps the last frame of each.
    /// </summary>
    internal static class Crowd
    {
        private const int Frames = 8;
        private const float Step = 1.0f / 20.0f;

        public static int Run(OffscreenContext compat, string assets, string outDir, IReadOnlyList<int> counts)
        {
            string full = Path.GetFullPath(Path.Combine(assets, "hero.km3"));
            outDir = Path.GetFullPath(outDir);
            string? refusal = OutputFolder.Prepare(outDir);
            if (refusal is not null)
            {
                Console.Error.WriteLine($"demo: {refusal}");
                return 1;
            }
            return ModernDemo.WithSkeletal(full, (id, model) => RunAll(compat, id, model, outDir, counts));
        }

        // Every crowd size in turn, each drawn the three ways; the last frames are numbered on
        // across them.
        private static int RunAll(OffscreenContext compat, uint id, Model_cs model, string outDir, IReadOnlyList<int> counts)
        {
            using var mesh = new ModernMesh(id);
            int picture = 0;
            foreach (int n in counts)
            {
                RunCrowd(compat, mesh, id, model, n, outDir, ref picture);
            }
            Console.WriteLine($"  last frames: {outDir}/frame_000.png .. frame_{picture - 1:000}.png " +
                              "(by crowd, then pass, streamed, GPU)");
            return 0;
        }

        // One crowd of n walkers: the render pass in the compatibility context, then the streamed
        // and the GPU-skinned paths in the core one, and a line of figures for each.
        private static void RunCrowd(OffscreenContext compat, ModernMesh mesh, uint id, Model_cs model, int n,
                                     string outDir, ref int picture)
        {
            var states = Walkers(id, n);
            try
            {
                var (stage, offsets) = Grid(compat, model, n);
                string[] names = { "render pass", "streamed buffers", "GPU palette skinning" };
                double[] seconds = new double[3];
                seconds[0] = Time(compat, states, outDir, ref picture, () => DrawByRenderPass(stage, states, offsets));
                int next = picture;
                mesh.InCoreContext(compat, (core, renderer, buffers, vertices) =>
                {
                    seconds[1] = Time(core, states, outDir, ref next,
                                      () => DrawStreamed(renderer, stage, mesh, buffers, vertices, states, offsets));
                    SkinOnGpu(states);
                    seconds[2] = Time(core, states, outDir, ref next,
                                      () => DrawSkinned(renderer, stage, buffers, states, offsets));
                });
                picture = next;
                for (int path = 0; path < 3; ++path)
                {
                    Console.WriteLine($"crowd of {n,4}, {names[path],-21}: {seconds[path] * 1000.0,8:0.0} ms a frame, " +
                                      $"{n / seconds[path],9:0} characters/s");
                }
            }
            finally
            {
                foreach (ModelState_cs s in states)
                {
                    s.Dispose();
                }
            }
        }

        // The render pass, one attached mesh state at a time, each moved to its place in the grid.
        private static void DrawByRenderPass(Stage stage, List<ModelState_cs> states, Vector3[] offsets)
        {
            stage.Prepare(0.0f);
            for (int i = 0; i < states.Count; ++i)
            {
                Gl.PushMatrix();
                Gl.Translatef(offsets[i].X, offsets[i].Y, offsets[i].Z);
                MeshState_cs m = states[i].Update(0.0f);
                Server_cs.AttachMeshState(m);
                Server_cs.Update();
                Server_cs.RemoveMeshState(m);
                Gl.PopMatrix();
            }
            Gl.Finish();
        }

        // Vertices skinned by the engine, filled from the draw data and streamed to the GPU.
        private static void DrawStreamed(CoreRenderer renderer, Stage stage, ModernMesh mesh, CoreRenderer.MeshBuffers buffers,
                                         float[] vertices, List<ModelState_cs> states, Vector3[] offsets)
        {
            renderer.BeginFrame(stage, 0.0f);
            for (int i = 0; i < states.Count; ++i)
            {
                MeshState_cs m = states[i].Update(0.0f);
                if (mesh.Data.Fill(m, vertices))
                {
                    renderer.DrawStreamed(buffers, vertices, offsets[i]);
                }
            }
            renderer.Finish();
        }

        // Skinned on the GPU: from here on the updates compose only the palette.
        private static void SkinOnGpu(List<ModelState_cs> states)
        {
            foreach (var walker in states)
            {
                DrawData_cs.SetSkinVertices(walker.Update(0.0f), false);
            }
        }

        // Each walker drawn by the shader from its bone palette.
        private static void DrawSkinned(CoreRenderer renderer, Stage stage, CoreRenderer.MeshBuffers buffers,
                                        List<ModelState_cs> states, Vector3[] offsets)
        {
            renderer.BeginFrame(stage, 0.0f);
            for (int i = 0; i < states.Count; ++i)
            {
                renderer.DrawSkinned(buffers, DrawData_cs.GetBonePalette(states[i].Update(0.0f)), offsets[i]);
            }
            renderer.Finish();
        }

        // Each walker steps on by a frame before its own update inside `draw`, which only reads it
        // (Update(0)): the updates count in every path's time alike.
        private static double Time(OffscreenContext context, List<ModelState_cs> states, string outDir, ref int picture,
                                   Action draw)
        {
            Advance(states);
            draw(); // once to warm up: shaders, buffers and textures are made lazily
            var clock = Stopwatch.StartNew();
            for (int f = 0; f < Frames; ++f)
            {
                Advance(states);
                draw();
            }
            double seconds = clock.Elapsed.TotalSeconds / Frames;
            using var bitmap = Pictures.ToBitmap(context.ReadPixels(), context.Width, context.Height);
            Pictures.Save(bitmap, Path.Combine(outDir, $"frame_{picture++:000}.png"));
            return seconds;
        }

        private static void Advance(List<ModelState_cs> states)
        {
            foreach (ModelState_cs s in states)
            {
                s.Update(Step);
            }
        }

        // Walkers of the model's second motion (the walk) as a cycle at full weight, each started
        // at its own phase.
        private static List<ModelState_cs> Walkers(uint id, int n)
        {
            var states = new List<ModelState_cs>(n);
            for (int i = 0; i < n; ++i)
            {
                ModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
                using var walk = new TrackData_cs();
                const float ramp = 1e-4f;
                walk.Set(state.GetMotionID(Math.Min(1, state.GetNumMotions() - 1)), MotionEnum_cs.CYCLE, 1, 1, ramp, 0,
                         -ramp, float.PositiveInfinity, 0);
                state.AddTrack(walk);
                state.Update(0.0f);
                state.Update(i * 0.137f % 1.0f);
                states.Add(state);
            }
            return states;
        }

        // A square grid on the floor, framed by the stage's camera as one model of the grid's size.
        private static (Stage Stage, Vector3[] Offsets) Grid(OffscreenContext context, Model_cs model, int n)
        {
            V3_cs size = model.GetSize(), center = model.GetCenter();
            int side = (int)Math.Ceiling(Math.Sqrt(n));
            float spacing = Math.Max(size.x, size.z) * 1.6f + size.y * 0.1f;
            var offsets = new Vector3[n];
            float half = (side - 1) * spacing * 0.5f;
            for (int i = 0; i < n; ++i)
            {
                offsets[i] = new Vector3(i % side * spacing - half, 0.0f, i / side * spacing - half);
            }
            float extent = (side - 1) * spacing + Math.Max(size.x, size.z);
            var gridSize = new V3_cs(extent, size.y, extent);
            var stage = new Stage(context.Width, context.Height, gridSize, center, center.y - size.y * 0.5f);
            return (stage, offsets);
        }
    }
}
