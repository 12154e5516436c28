using System.Runtime.InteropServices;

namespace kx.cs
{
    internal static partial class Native
    {
        // ==== image limits ====

        /// <summary>Sets the pixel budget: 1, or 0 with the cause for a budget below 1.</summary>
        [LibraryImport(Library, EntryPoint = "kx_image_set_pixel_budget")]
        internal static partial int ImageSetPixelBudget(long pixels);

        /// <summary>The pixel budget.</summary>
        [LibraryImport(Library, EntryPoint = "kx_image_get_pixel_budget")]
        internal static partial long ImageGetPixelBudget();

        /// <summary>Sets the mesh texture budget: 1, or 0 with the cause for a budget below 1.</summary>
        [LibraryImport(Library, EntryPoint = "kx_image_set_mesh_texture_budget")]
        internal static partial int ImageSetMeshTextureBudget(long pixels);

        /// <summary>The mesh texture budget.</summary>
        [LibraryImport(Library, EntryPoint = "kx_image_get_mesh_texture_budget")]
        internal static partial long ImageGetMeshTextureBudget();
    }
}

namespace kx.cs.graphics
{
    /// <summary>
    /// The limits of the engine's image readers, textures of models included. Beside the fixed
    /// ones (32768 pixels a side, 1 GiB of pixels) a file may ask for at most
    /// <see cref="PixelBudget"/> pixels: a larger image is refused from its header, before
    /// anything is allocated, and the load fails with a cause in <see cref="io.LastError_cs"/>
    /// that names the budget. The texture entries of one skeletal mesh together may hold at most
    /// <see cref="MeshTextureBudget"/> pixels (an image named by several entries is decoded once
    /// but counts once per entry): an image that would go past it is refused from its header too.
    /// One budget of each kind for the whole process.
    /// </summary>
    public static class ImageLimits_cs
    {
        /// <summary>The budget a process starts with: 128 Mi pixels (16384 x 8192 still reads).</summary>
        public const long DefaultPixelBudget = 128L << 20;

        /// <summary>The budget now in force, in pixels.</summary>
        public static long PixelBudget => Native.ImageGetPixelBudget();

        /// <summary>Sets the budget; false, with the cause, for a budget below 1 pixel.</summary>
        public static bool SetPixelBudget(long pixels) => Native.ImageSetPixelBudget(pixels) != 0;

        /// <summary>The mesh texture budget a process starts with: two pixel budgets, 256 Mi pixels.</summary>
        public const long DefaultMeshTextureBudget = 2 * DefaultPixelBudget;

        /// <summary>The mesh texture budget now in force, in pixels.</summary>
        public static long MeshTextureBudget => Native.ImageGetMeshTextureBudget();

        /// <summary>Sets the mesh texture budget; false, with the cause, for a budget below 1 pixel.</summary>
        public static bool SetMeshTextureBudget(long pixels) =>
            Native.ImageSetMeshTextureBudget(pixels) != 0;
    }
}
