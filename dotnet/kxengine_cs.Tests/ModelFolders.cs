using System;
using System.IO;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// A real MD2 model (sydney) converted once by kxtool into a kv1 and its bmp texture, in a
    /// folder of its own. Tests that load it as "sydney.kv1" do so from inside the folder
    /// (<see cref="InFolder"/>), and are marked as reading the test data.
    /// </summary>
    public sealed class SydneyFolder : IDisposable
    {
        public SydneyFolder()
        {
            Folder = TestEnvironment.NewFolder("sydney");
            // Without the test data the tests that use this folder are skipped.
            string? data = TestEnvironment.TestDataOrNull;
            Md2 = Path.Combine(data ?? Folder, "md2", "sydney.md2");
            if (data is not null)
            {
                TestEnvironment.Run(TestEnvironment.KxTool, Folder, "convert", Md2, "sydney.kv1");
            }
        }

        public string Folder { get; }

        /// <summary>The MD2 file the model was converted from.</summary>
        public string Md2 { get; }

        /// <summary>Runs <paramref name="body"/> with the folder as the current directory.</summary>
        public void InFolder(Action body) => ModelFolders.InFolder(Folder, body);

        public void Dispose() => Directory.Delete(Folder, recursive: true);
    }

    internal static class ModelFolders
    {
        internal static void InFolder(string folder, Action body)
        {
            string before = Directory.GetCurrentDirectory();
            Directory.SetCurrentDirectory(folder);
            try
            {
                body();
            }
            finally
            {
                Directory.SetCurrentDirectory(before);
            }
        }
    }

    /// <summary>A skeletal model written field by field: one mesh and one motion, listed by a manifest.</summary>
    public sealed class SquareFolder : IDisposable
    {
        public SquareFolder()
        {
            Folder = TestEnvironment.NewFolder("square");
            string mesh = Path.Combine(Folder, "square.km1");
            string motion = Path.Combine(Folder, "slide.km2");
            Km1Fields.Square().Save(mesh);
            Km2Fields.Slide().Save(motion);
            Manifest = Path.Combine(Folder, "square.km3");
            File.WriteAllText(Manifest, mesh + "\n" + motion);
        }

        public string Folder { get; }

        /// <summary>The km3 manifest naming the mesh and the motion.</summary>
        public string Manifest { get; }

        public void Dispose() => Directory.Delete(Folder, recursive: true);
    }
}
