using System;
using System.IO;
using kx.cs.graphics;
using kx.cs.io;
using kx.cs.md2;
using TimeServer = kx.cs.time.Server_cs;

namespace kx.demo
{
    /// <summary>
    /// The kxengine demo: loads a model through the managed façade, plays blended tracks on it in
    /// a frame loop on the time server, lets the engine draw every frame into an offscreen OpenGL
    /// context, and writes the frames and a labelled contact sheet as PNG files.
    /// </summary>
    internal static class Program
    {
        private const string Usage =
            "usage: Demo [MODEL] [--skin IMAGE] [--assets DIR] [--out DIR] [--size WxH] [--fast] [--kxtool PATH]\n" +
            "       Demo --crowd N[,N...] [--assets DIR] [--out DIR] [--size WxH]\n" +
            "Without MODEL it plays the built-in sample (kxtool sample DIR) from --assets, the vertex\n" +
            "version into --out and the skeletal one into --out/skeletal. --fast steps time by one\n" +
            "frame (1/20 s) per frame drawn instead of waiting for real time. MODEL is a kv1, md2 or km3,\n" +
            "or any file `kxtool import` reads (glTF, FBX, .x ...), imported by the kxtool at --kxtool into\n" +
            "a temporary folder removed after; --skin names an MD2's skin where the engine finds none\n" +
            "beside it. A run writes only into a\n" +
            "new or empty folder, or one an earlier run marked (" + OutputFolder.StampName + "), whose frames and\n" +
            "sheets it replaces; other files stay. The sample is also drawn through a core-profile\n" +
            "OpenGL 3.3 context into --out/modern. --crowd draws N walking samples by the render pass,\n" +
            "streamed buffers and GPU skinning, prints the times and keeps frames in --out/crowd.";

        private static int Main(string[] args)
        {
            var options = Options.Parse(args);
            if (options is null)
            {
                Console.Error.WriteLine(Usage);
                return 2;
            }
            using var context = new OffscreenContext(options.Width, options.Height);
            if (TimeServer.Initialize() == 0 || Server_cs.Initialize() == 0)
            {
                Console.Error.WriteLine($"demo: the engine does not start: {LastError_cs.Get()}");
                return 1;
            }
            Server_cs.ResetOptions();
            try
            {
                if (options.Crowd is not null)
                {
                    return Crowd.Run(context, options.Assets, Path.Combine(options.Out, "crowd"), options.Crowd);
                }
                return options.Model is null ? PlaySample(context, options) : PlayModel(context, options);
            }
            finally
            {
                Server_cs.Destroy();
                TimeServer.Destroy();
            }
        }

        private static int PlaySample(OffscreenContext context, Options options)
        {
            string vertex = Path.Combine(options.Assets, "hero.kv1");
            string skeletal = Path.Combine(options.Assets, "hero.km3");
            if (!File.Exists(vertex) || !File.Exists(skeletal))
            {
                Console.Error.WriteLine($"demo: no sample in {options.Assets}; write it with `kxtool sample {options.Assets}`");
                return 1;
            }
            // The skeletal and modern pictures go into folders inside --out: a refused --out gets none.
            if (!PrepareFolder(options.Out))
            {
                return 1;
            }
            int failed = Play(context, vertex, options.Out, "the sample as a vertex model (hero.kv1)", options.Fast);
            failed |= Play(context, skeletal, Path.Combine(options.Out, "skeletal"),
                           "the sample as a skeletal model (hero.km3)", options.Fast);
            failed |= ModernDemo.Play(context, skeletal, Path.Combine(options.Out, "modern"), options.Fast);
            return failed;
        }

        private static int PlayModel(OffscreenContext context, Options options)
        {
            string model = Path.GetFullPath(options.Model!);
            string kind = Path.GetExtension(model).TrimStart('.').ToLowerInvariant();
            if (options.Skin is not null && kind != Md2_cs.GetFileExt())
            {
                Console.Error.WriteLine($"demo: --skin gives an MD2's skin; {options.Model} names its own textures");
                return 2;
            }
            // The engine's other files are parts of a model, not a model of another format.
            if (Array.IndexOf(new[] { "km1", "km2", "bmp", "tga", "png", "jpg", "jpeg" }, kind) >= 0)
            {
                Console.Error.WriteLine($"demo: {options.Model} is no model to play: name a kv1, md2 or km3, or a file " +
                                        "`kxtool import` reads");
                return 1;
            }
            bool engineReads = kind == FileExt_cs.VModel || kind == FileExt_cs.SModel || kind == Md2_cs.GetFileExt();
            // The server reads an MD2 with the skin it finds beside it; one named with --skin, and
            // files of other formats, come through kxtool's import.
            if (engineReads && options.Skin is null)
            {
                return Play(context, model, options.Out, Path.GetFileName(model), options.Fast);
            }
            using var imported = ImportedModel.Import(options.KxTool, model, options.Skin);
            if (imported.Model is null)
            {
                return 1;
            }
            return Play(context, imported.Model, options.Out, Path.GetFileName(model), options.Fast, model);
        }

        // Models name their textures (and manifests their files) relative to the current
        // directory, so each model loads from inside its own folder.
        private static int Play(OffscreenContext context, string path, string outDir, string title, bool fast,
                                string? source = null)
        {
            string full = Path.GetFullPath(path);
            string outFull = Path.GetFullPath(outDir);
            string previous = Directory.GetCurrentDirectory();
            Directory.SetCurrentDirectory(Path.GetDirectoryName(full)!);
            try
            {
                uint id = Server_cs.Load(Path.GetFileName(full));
                if (id == 0)
                {
                    string cause = LastError_cs.Get();
                    // The one advice every tool gives where the engine finds no MD2 skin.
                    string advice = cause.Contains("no skin found", StringComparison.Ordinal)
                        ? "; name the skin with --skin FILE" : "";
                    Console.Error.WriteLine($"demo: cannot load {full}: {cause}{advice}");
                    return 1;
                }
                // A model that does not load leaves no folder behind.
                if (!PrepareFolder(outFull))
                {
                    return 1;
                }
                Console.WriteLine(source is null ? $"{title}: {full}" : $"{title}: {source}, imported");
                return Animate(context, id, outFull, title, fast);
            }
            finally
            {
                Directory.SetCurrentDirectory(previous);
            }
        }

        private static int Animate(OffscreenContext context, uint id, string outDir, string title, bool fast)
        {
            var playback = new Playback(context, outDir, "kxengine demo: " + title, fast);
            Model_cs? model = Server_cs.GetModel(id) ?? Server_cs.GetSkeletalModel(id);
            using ModelState_cs? state = NewState(model, id);
            using ModelState_cs? probe = NewState(model, id);
            if (model is null || state is null || probe is null)
            {
                Console.Error.WriteLine($"demo: model {id} cannot be animated");
                return 1;
            }
            model.GenerateTexture();
            if (state.GetNumMotions() == 0)
            {
                playback.RunStill(model, state);
                return 0;
            }
            // The floor goes where the played motions reach lowest, which can be below the rest pose;
            // a state of its own plays the script once to find it.
            float restBottom = model.GetCenter().y - model.GetSize().y * 0.5f;
            float floorY = Playback.LowestPoint(model, probe, ScriptFor(probe, model)) ?? restBottom;
            playback.Run(model, state, ScriptFor(state, model), floorY);
            return 0;
        }

        private static ModelState_cs? NewState(Model_cs? model, uint id) =>
            model is VertexModel_cs ? Server_cs.GetModelState(id) : Server_cs.GetSkeletalModelState(id);

        private static bool PrepareFolder(string dir)
        {
            string? refusal = OutputFolder.Prepare(dir);
            if (refusal is not null)
            {
                Console.Error.WriteLine($"demo: {refusal}");
            }
            return refusal is null;
        }

        internal static Script ScriptFor(ModelState_cs state, Model_cs model) =>
            (Script?)SampleScript.For(state, model) ?? new TurnsScript(state, model);
    }

    internal sealed class Options
    {
        public string? Model { get; private set; }
        public string Assets { get; private set; } = Path.Combine("out", "sample");
        public string Out { get; private set; } = Path.Combine("out", "demo");
        public int Width { get; private set; } = 360;
        public int Height { get; private set; } = 440;
        public bool Fast { get; private set; }
        public int[]? Crowd { get; private set; }
        public string? Skin { get; private set; }
        public string KxTool { get; private set; } = "kxtool";

        public static Options? Parse(string[] args)
        {
            var o = new Options();
            for (int i = 0; i < args.Length; ++i)
            {
                string a = args[i];
                bool hasValue = i + 1 < args.Length;
                if (a == "--assets" && hasValue)
                {
                    o.Assets = args[++i];
                }
                else if (a == "--out" && hasValue)
                {
                    o.Out = args[++i];
                }
                else if (a == "--skin" && hasValue)
                {
                    o.Skin = Path.GetFullPath(args[++i]);
                }
                else if (a == "--kxtool" && hasValue)
                {
                    o.KxTool = args[++i];
                }
                else if (a == "--size" && hasValue && TryParseSize(args[++i], out int w, out int h))
                {
                    o.Width = w;
                    o.Height = h;
                }
                else if (a == "--crowd" && hasValue && TryParseCounts(args[++i], out int[] counts))
                {
                    o.Crowd = counts;
                }
                else if (a == "--fast")
                {
                    o.Fast = true;
                }
                else if (!a.StartsWith("--", StringComparison.Ordinal) && o.Model is null)
                {
                    o.Model = a;
                }
                else
                {
                    return null;
                }
            }
            return o;
        }

        // Characters per crowd, 1 to 10000 each.
        private static bool TryParseCounts(string text, out int[] counts)
        {
            string[] parts = text.Split(',');
            counts = new int[parts.Length];
            for (int i = 0; i < parts.Length; ++i)
            {
                if (!int.TryParse(parts[i], out counts[i]) || counts[i] < 1 || counts[i] > 10000)
                {
                    return false;
                }
            }
            return true;
        }

        private static bool TryParseSize(string text, out int width, out int height)
        {
            string[] parts = text.Split('x');
            width = height = 0;
            return parts.Length == 2 && int.TryParse(parts[0], out width) && int.TryParse(parts[1], out height) &&
                   width >= 64 && height >= 64 && width <= 4096 && height <= 4096;
        }
    }
}
