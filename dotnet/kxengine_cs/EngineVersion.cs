namespace kx.cs
{
    /// <summary>The version of the native engine, the one the repository, kxtool and the package share.</summary>
    public static class EngineVersion
    {
        /// <summary>The version the loaded native library reports, e.g. "0.1.0".</summary>
        public static string Library => Native.Copy(Native.Version());
    }
}
