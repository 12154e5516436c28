using System;
using System.Collections.Generic;
using System.IO;
using kx.cs.graphics;
using kx.cs.io;

namespace kx.demo
{
    /// <summary>
    /// What a core-profile renderer needs of one skeletal model, gathered in the compatibility
    /// context that holds its textures: the draw data, the bind pose (the vertices of a state
    /// with no track) and a copy of each texture the render pass would bind.
    /// </summary>
    internal sealed class ModernMesh : IDisposable
    {
        private readonly ModelState_cs mRest;

        public DrawData_cs Data { get; }
        public float[] BindPose { get; }
        public List<TextureCopy?> Textures { get; } = new();

        /// <summary>For the model <paramref name="id"/>; the compatibility context is current and the
        /// model's textures are made.</summary>
        public ModernMesh(uint id)
        {
            mRest = Server_cs.GetSkeletalModelState(id) ?? throw new InvalidOperationException($"model {id} is not skeletal");
            MeshState_cs rest = mRest.Update(0.0f);
            Data = new DrawData_cs(rest);
            BindPose = new float[Data.FloatCount];
            if (!Data.Fill(rest, BindPose))
            {
                throw new InvalidOperationException(LastError_cs.Get());
            }
            for (int t = 0; t < Data.TextureCount; ++t)
            {
                uint name = Data.GetTexture(t).GlName;
                // A texture without an OpenGL name is bound by nothing: the pass draws it untextured.
                Textures.Add(name != 0 ? Gl.CopyTexture(name) : null);
            }
        }

        public void Dispose()
        {
            Data.Dispose();
            mRest.Dispose();
        }
    }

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
                float floorY;
                using (ModelState_cs probe = Server_cs.GetSkeletalModelState(id)!)
                {
                    floorY = Playback.LowestPoint(model, probe, Program.ScriptFor(probe, model))
                             ?? model.GetCenter().y - model.GetSize().y * 0.5f;
                }
                using var mesh = new ModernMesh(id);
                compat.Release();
                try
                {
                    using var core = new OffscreenContext(compat.Width, compat.Height, coreProfile: true);
                    using var renderer = new CoreRenderer();
                    CoreRenderer.MeshBuffers buffers = renderer.Upload(mesh.Data, mesh.BindPose, mesh.Textures);
                    var vertices = new float[mesh.Data.FloatCount];
                    foreach (var (folder, gpu, title) in Paths)
                    {
                        Console.WriteLine($"the sample, {title}: {full}");
                        using ModelState_cs state = Server_cs.GetSkeletalModelState(id)!;
                        var playback = new Playback(core, Path.Combine(outFull, folder), "kxengine demo: " + title, fast,
                            (frame, stage, travelled) => Draw(renderer, buffers, mesh.Data, frame, stage, travelled, gpu, vertices));
                        playback.Run(model, state, Program.ScriptFor(state, model), floorY);
                    }
                    renderer.Delete(buffers);
                }
                finally
                {
                    compat.MakeCurrent();
                }
                return 0;
            }
            finally
            {
                Directory.SetCurrentDirectory(previous);
            }
        }

        /// <summary>One frame of <paramref name="frame"/>: streamed from a fill into
        /// <paramref name="vertices"/>, or skinned on the GPU from its palette.</summary>
        public static void Draw(CoreRenderer renderer, CoreRenderer.MeshBuffers buffers, DrawData_cs data,
                                MeshState_cs frame, Stage stage, float travelled, bool gpu, float[] vertices)
        {
            renderer.BeginFrame(stage, travelled);
            if (frame.GetInner() == IntPtr.Zero)
            {
                return;
            }
            if (gpu)
            {
                renderer.DrawSkinned(buffers, DrawData_cs.GetBonePalette(frame));
            }
            else if (data.Fill(frame, vertices))
            {
                renderer.DrawStreamed(buffers, vertices);
            }
        }
    }
}
