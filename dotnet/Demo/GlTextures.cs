using System;
using System.Runtime.InteropServices;

namespace kx.demo
{
    /// <summary>A texture as the compatibility context holds it: level 0's pixels (R, G, B, A),
    /// its size and its sampling, for drawing it the same way in another context.</summary>
    internal sealed record TextureCopy(byte[] Rgba, int Width, int Height, int WrapS, int WrapT, int MinFilter,
                                       int MagFilter);

    internal static partial class Gl
    {
        private const uint TEXTURE_WIDTH = 0x1000;
        private const uint TEXTURE_HEIGHT = 0x1001;
        private const uint TEXTURE_MAG_FILTER = 0x2800;
        private const uint TEXTURE_MIN_FILTER = 0x2801;
        private const uint TEXTURE_WRAP_S = 0x2802;
        private const uint TEXTURE_WRAP_T = 0x2803;
        private const uint RGBA = 0x1908;
        private const uint UNSIGNED_BYTE = 0x1401;
        private const uint PACK_ALIGNMENT = 0x0D05;

        [LibraryImport(GL, EntryPoint = "glBindTexture")]
        public static partial void BindTexture(uint target, uint texture);

        [LibraryImport(GL, EntryPoint = "glPushMatrix")]
        public static partial void PushMatrix();

        [LibraryImport(GL, EntryPoint = "glPopMatrix")]
        public static partial void PopMatrix();

        [LibraryImport(GL, EntryPoint = "glTranslatef")]
        public static partial void Translatef(float x, float y, float z);

        [LibraryImport(GL, EntryPoint = "glFinish")]
        public static partial void Finish();

        [LibraryImport(GL, EntryPoint = "glGetTexLevelParameteriv")]
        private static partial void GetTexLevelParameteriv(uint target, int level, uint name, out int value);

        [LibraryImport(GL, EntryPoint = "glGetTexParameteriv")]
        private static partial void GetTexParameteriv(uint target, uint name, out int value);

        [LibraryImport(GL, EntryPoint = "glGetTexImage")]
        private static partial void GetTexImage(uint target, int level, uint format, uint type, [Out] byte[] pixels);

        [LibraryImport(GL, EntryPoint = "glPixelStorei")]
        private static partial void PixelStorei(uint name, int value);

        /// <summary>Reads back the texture <paramref name="name"/> of the current (compatibility)
        /// context; null when it has no pixels.</summary>
        public static TextureCopy? CopyTexture(uint name)
        {
            BindTexture(TEXTURE_2D, name);
            GetTexLevelParameteriv(TEXTURE_2D, 0, TEXTURE_WIDTH, out int width);
            GetTexLevelParameteriv(TEXTURE_2D, 0, TEXTURE_HEIGHT, out int height);
            if (width < 1 || height < 1)
            {
                return null;
            }
            GetTexParameteriv(TEXTURE_2D, TEXTURE_WRAP_S, out int wrapS);
            GetTexParameteriv(TEXTURE_2D, TEXTURE_WRAP_T, out int wrapT);
            GetTexParameteriv(TEXTURE_2D, TEXTURE_MIN_FILTER, out int min);
            GetTexParameteriv(TEXTURE_2D, TEXTURE_MAG_FILTER, out int mag);
            var rgba = new byte[checked(width * height * 4)];
            PixelStorei(PACK_ALIGNMENT, 4);
            GetTexImage(TEXTURE_2D, 0, RGBA, UNSIGNED_BYTE, rgba);
            BindTexture(TEXTURE_2D, 0);
            return new TextureCopy(rgba, width, height, wrapS, wrapT, min, mag);
        }
    }
}
