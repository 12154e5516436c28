using System;

namespace kx.cs.graphics
{
    public sealed partial class OffscreenContext
    {
        /// <summary>
        /// Makes the context current on the calling thread and saves its whole picture, opaque,
        /// through the engine's image writers: PNG, BMP, TGA or JPEG by the extension of
        /// <paramref name="path"/> (png, bmp, tga, jpg or jpeg, compared exactly).
        /// </summary>
        /// <exception cref="System.IO.IOException">Nothing was written: another thread holds the
        /// context, the extension names no writer, or the file cannot be written; the message is the
        /// engine's cause.</exception>
        /// <exception cref="ObjectDisposedException">The context has been disposed.</exception>
        public void Save(string path)
        {
            ArgumentNullException.ThrowIfNull(path);
            if (Native.OffscreenSave(mpContext, path) == 0)
            {
                throw new System.IO.IOException(kx.cs.io.LastError_cs.Get());
            }
        }
    }
}
