using System;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

namespace kx.demo
{
    /// <summary>
    /// The folder a run writes its pictures into. A run clears the frames and sheets of the run
    /// before it, and never touches a folder the demo did not make: it writes only into a missing or
    /// empty folder, which it marks with a stamp file, or into one that carries that stamp. A stamped
    /// folder loses only the files with the demo's own names, in it and in the stamped folders inside
    /// it; anything else stays.
    /// </summary>
    internal static partial class OutputFolder
    {
        /// <summary>The stamp file that marks a folder as the demo's.</summary>
        public const string StampName = ".kxdemo";

        private const string StampText =
            "Written by the kxengine demo. A later run removes its frames (frame_NNN.png), contact_sheet.png\n" +
            "and strip.png here before writing new ones; other files stay.\n";

        /// <summary>Whether <paramref name="fileName"/> is one the demo writes into its folders.</summary>
        public static bool IsDemoPicture(string fileName) => DemoPicture().IsMatch(fileName);

        /// <summary>
        /// Makes <paramref name="dir"/> ready for a run: created and stamped when missing or empty,
        /// cleared of the demo's pictures when stamped. Null when ready, otherwise why the demo does not
        /// write there (the folder is then left as it was).
        /// </summary>
        public static string? Prepare(string dir)
        {
            try
            {
                if (File.Exists(dir))
                {
                    return $"{dir} is a file, not a folder";
                }
                string stamp = Path.Combine(dir, StampName);
                if (!Directory.Exists(dir) || !Directory.EnumerateFileSystemEntries(dir).Any())
                {
                    Directory.CreateDirectory(dir);
                    File.WriteAllText(stamp, StampText);
                    return null;
                }
                if (!File.Exists(stamp))
                {
                    return $"{dir} holds files that the demo did not write (it has no {StampName} stamp); " +
                           "name an empty or new folder with --out, or empty this one";
                }
                Clear(dir);
                return null;
            }
            catch (Exception e) when (e is IOException or UnauthorizedAccessException)
            {
                return $"cannot prepare {dir}: {e.Message}";
            }
        }

        // Removes the demo's pictures from a stamped folder and from the stamped folders in it (the
        // sample's skeletal/ of an earlier run); a stamped subfolder left with nothing but its stamp goes.
        private static void Clear(string dir)
        {
            foreach (string file in Directory.EnumerateFiles(dir).Where(f => IsDemoPicture(Path.GetFileName(f))))
            {
                File.Delete(file);
            }
            foreach (string sub in Directory.EnumerateDirectories(dir))
            {
                string stamp = Path.Combine(sub, StampName);
                // A link leads out of the folder the run was given: left alone.
                if (!File.Exists(stamp) || new DirectoryInfo(sub).LinkTarget is not null)
                {
                    continue;
                }
                Clear(sub);
                if (Directory.EnumerateFileSystemEntries(sub).All(e => e == stamp))
                {
                    File.Delete(stamp);
                    Directory.Delete(sub);
                }
            }
        }

        [GeneratedRegex(@"^(frame_[0-9]{3,}|contact_sheet|strip)\.png$", RegexOptions.CultureInvariant)]
        private static partial Regex DemoPicture();
    }
}
