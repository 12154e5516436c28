using System;
using System.Runtime.InteropServices;

namespace kx.demo
{
    /// <summary>
    /// The few OpenGL calls the demo makes itself around the engine: the floor, and the feedback
    /// that finds how low the model reaches. The engine sets the camera and the light and draws
    /// the model.
    /// </summary>
    internal static partial class Gl
    {
        public const uint ENABLE_BIT = 0x2000;
        public const uint CURRENT_BIT = 0x0001;
        public const uint LIGHTING_BIT = 0x0040;
        public const uint PROJECTION = 0x1701;
        public const uint MODELVIEW = 0x1700;
        public const uint LIGHTING = 0x0B50;
        public const uint TEXTURE_2D = 0x0DE1;
        public const uint QUADS = 0x0007;
        public const uint BLEND = 0x0BE2;
        public const uint RENDER = 0x1C00;
        public const uint FEEDBACK = 0x1C01;
        public const uint FEEDBACK_3D = 0x0601;
        public const float PASS_THROUGH_TOKEN = 0x0700;
        public const float POINT_TOKEN = 0x0701;
        public const float LINE_TOKEN = 0x0702;
        public const float POLYGON_TOKEN = 0x0703;
        public const float BITMAP_TOKEN = 0x0704;
        public const float DRAW_PIXEL_TOKEN = 0x0705;
        public const float COPY_PIXEL_TOKEN = 0x0706;
        public const float LINE_RESET_TOKEN = 0x0707;

        private const string GL = "libGL.so.1";

        // On Windows the same functions live in opengl32.dll.
        [System.Runtime.CompilerServices.ModuleInitializer]
        [System.Diagnostics.CodeAnalysis.SuppressMessage("Usage", "CA2255", Justification = "The resolver must be in place before the first import binds.")]
        internal static void MapLibraryOnWindows()
        {
            if (OperatingSystem.IsWindows())
            {
                NativeLibrary.SetDllImportResolver(typeof(Gl).Assembly, (name, assembly, path) =>
                    name == GL ? NativeLibrary.Load("opengl32.dll", assembly, path) : IntPtr.Zero);
            }
        }

        [LibraryImport(GL, EntryPoint = "glViewport")]
        public static partial void Viewport(int x, int y, int width, int height);

        [LibraryImport(GL, EntryPoint = "glMatrixMode")]
        public static partial void MatrixMode(uint mode);

        [LibraryImport(GL, EntryPoint = "glLoadIdentity")]
        public static partial void LoadIdentity();

        [LibraryImport(GL, EntryPoint = "glEnable")]
        public static partial void Enable(uint cap);

        [LibraryImport(GL, EntryPoint = "glDisable")]
        public static partial void Disable(uint cap);

        [LibraryImport(GL, EntryPoint = "glPushAttrib")]
        public static partial void PushAttrib(uint mask);

        [LibraryImport(GL, EntryPoint = "glPopAttrib")]
        public static partial void PopAttrib();

        [LibraryImport(GL, EntryPoint = "glColor3f")]
        public static partial void Color3f(float r, float g, float b);

        [LibraryImport(GL, EntryPoint = "glVertex3f")]
        public static partial void Vertex3f(float x, float y, float z);

        [LibraryImport(GL, EntryPoint = "glBegin")]
        public static partial void Begin(uint mode);

        [LibraryImport(GL, EntryPoint = "glEnd")]
        public static partial void End();

        [LibraryImport(GL, EntryPoint = "glOrtho")]
        public static partial void Ortho(double left, double right, double bottom, double top, double near, double far);

        [LibraryImport(GL, EntryPoint = "glFeedbackBuffer")]
        public static partial void FeedbackBuffer(int size, uint type, IntPtr buffer);

        [LibraryImport(GL, EntryPoint = "glRenderMode")]
        public static partial int RenderMode(uint mode);

    }
}
