using System;
using System.Collections.Generic;
using System.IO;
using kx.cs.graphics;
using kx.cs.io;

namespace kx.demo
{
    /// <summary>
    /// The sample drawn as an application with its own renderer draws it: through a core-profile
    /// OpenGL 3.3 context, from the draw data, once with the CPU-skinned vertices streamed into a
    /// vertex buffer each frame and once skinned on the GPU from the bone palette. Same script,
    /// camera and floor as the render pass's run.
    /// </summary>
    internal static class ModernDemo
    {
        /// <summary>The two ways, each with the folder it writes into.</summary>
        public static readonly (string Folder, bool Gpu, string Title)[] Paths =
        {
            ("streamed", false, "core profile, vertices streamed from the draw data"),
            ("palette", true, "core profile, skinned on the GPU from the bone palette"),
        };

        /// <summary>Loads the skeletal model <paramref name="full"/> from inside its folder (models
        /// name their files relative to the current directory), makes its textures and runs
        /// <paramref name="body"/> there; 1 when it does not load.</summary>
        public static int WithSkeletal(string full, Func<uint, Model_cs, int> body)
        {
            string previous = Directory.GetCurrentDirectory();
            Directory.SetCurrentDirectory(Path.GetDirectoryName(full)!);
            try
            {
                uint id = Server_cs.Load(Path.GetFileName(full));
                Model_cs? model = Server_cs.GetSkeletalModel(id);
                if (id == 0 || model is null)
                {
                    Console.Error.WriteLine($"demo: cannot load {full}: {LastError_cs.Get()}");
                    return 1;
                }
                model.GenerateTexture();
                return body(id, model);
            }
            finally
            {
                Directory.SetCurrentDirectory(previous);
            }
        }

        /// <summary>Plays the skeletal model <paramref name="path"/> both ways into subfolders of
        /// <paramref name="outDir"/>; <paramref name="compat"/> is current before and after.</summary>
        public static int Play(OffscreenContext compat, string path, string outDir, bool fast)
        {
            string full = Path.GetFullPath(path);
            string outFull = Path.GetFullPath(outDir);
            foreach (string dir in new[] { outFull, Path.Combine(outFull, Paths[0].Folder), Path.Combine(outFull, Paths[1].Folder) })
            {
                string? refusal = OutputFolder.Prepare(dir);
                if (refusal is not null)
                {
                    Console.Error.WriteLine($"demo: {refusal}");
                    return 1;
                }
            }
            return WithSkeletal(full, (id, model) =>
            {
                float floorY;
                using (ModelState_cs probe = Server_cs.GetSkeletalModelState(id)!)
                {
                    floorY = Playback.LowestPoint(model, probe, Program.ScriptFor(probe, model))
                             ?? model.GetCenter().y - model.GetSize().y * 0.5f;
                }
                using var mesh = new ModernMesh(id);
                mesh.InCoreContext(compat, (core, renderer, buffers, vertices) =>
                {
                    foreach (var (folder, gpu, title) in Paths)
                    {
                        Console.WriteLine($"the sample, {title}: {full}");
                        using ModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
                        var playback = new Playback(core, Path.Combine(outFull, folder), "kxengine demo: " + title, fast,
                            (frame, stage, travelled) => mesh.Draw(renderer, buffers, frame, stage, travelled, gpu, vertices));
                        playback.Run(model, state, Program.ScriptFor(state, model), floorY);
                    }
                });
                return 0;
            });
        }
    }
}
