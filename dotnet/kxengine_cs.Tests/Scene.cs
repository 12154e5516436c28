using System;
using System.Runtime.InteropServices;
using kx.cs.math;

namespace kxengine_cs.Tests
{
    /// <summary>
    /// What the caller of the render pass prepares around it: the camera, the cleared frame, and
    /// a look at the pixels afterwards.
    /// </summary>
    internal static class Scene
    {
        private const uint ColorBufferBit = 0x4000;
        private const uint DepthBufferBit = 0x0100;
        private const uint Projection = 0x1701;
        private const uint ModelView = 0x1700;

        [DllImport(Egl.GlLibrary)]
        private static extern void glClearColor(float red, float green, float blue, float alpha);

        [DllImport(Egl.GlLibrary)]
        private static extern void glClear(uint mask);

        [DllImport(Egl.GlLibrary)]
        private static extern void glMatrixMode(uint mode);

        [DllImport(Egl.GlLibrary)]
        private static extern void glLoadIdentity();

        [DllImport(Egl.GlLibrary)]
        private static extern void glOrtho(double left, double right, double bottom, double top, double near, double far);

        [DllImport(Egl.GlLibrary)]
        private static extern void glViewport(int x, int y, int width, int height);

        [DllImport(Egl.GlLibrary)]
        private static extern void glColor3f(float red, float green, float blue);

        /// <summary>The clear colour, which no drawn pixel of the tests' models has.</summary>
        internal static readonly byte[] Background = { 0, 0, 255 };

        /// <summary>An orthographic camera looking down -z at a box of <paramref name="size"/> around <paramref name="center"/>.</summary>
        internal static void Frame(V3_cs center, V3_cs size, int width, int height)
        {
            float half = Math.Max(Math.Max(size.x, size.y), size.z) * 0.6f + 0.001f;
            glViewport(0, 0, width, height);
            glMatrixMode(Projection);
            glLoadIdentity();
            glOrtho(center.x - half, center.x + half, center.y - half, center.y + half,
                -(center.z + half * 4), -(center.z - half * 4));
            glMatrixMode(ModelView);
            glLoadIdentity();
            glColor3f(1.0f, 1.0f, 1.0f);
        }

        /// <summary>Clears colour and depth for a new frame.</summary>
        internal static void Clear()
        {
            glClearColor(Background[0] / 255.0f, Background[1] / 255.0f, Background[2] / 255.0f, 1.0f);
            glClear(ColorBufferBit | DepthBufferBit);
        }

        /// <summary>How many pixels of an RGBA picture differ from the background.</summary>
        internal static int DrawnPixels(byte[] rgba)
        {
            int drawn = 0;
            for (int i = 0; i < rgba.Length; i += 4)
            {
                if (rgba[i] != Background[0] || rgba[i + 1] != Background[1] || rgba[i + 2] != Background[2])
                {
                    ++drawn;
                }
            }
            return drawn;
        }
    }
}
