namespace kx.cs.io
{
    /// <summary>
    /// The engine's path helpers. An abstract class with static members only: it has no
    /// instances, and a caller may derive from it to gather helpers of its own beside these.
    /// </summary>
    public abstract class Functions_cs
    {
        /// <summary>Everything after the last dot of <paramref name="path"/>, or "" when it has none.</summary>
        public static string Extension(string path) => Native.Copy(Native.FunctionsExtension(path));
    }
}

namespace kx.cs.graphics
{
    /// <summary>
    /// The file extensions by which the graphics server picks a loader. An abstract class with
    /// static members only: it has no instances, and a caller may derive from it.
    /// </summary>
    public abstract class FileExt_cs
    {
        /// <summary>Vertex models: "kv1".</summary>
        public static string VModel => new string("kv1");

        /// <summary>Skeletal meshes: "km1".</summary>
        public static string SMesh => new string("km1");

        /// <summary>Skeletal motions: "km2".</summary>
        public static string SMotion => new string("km2");

        /// <summary>Skeletal model manifests: "km3".</summary>
        public static string SModel => new string("km3");
    }
}
