using System.Runtime.InteropServices;

namespace kx.cs
{
    /// <summary>The engine's kx_view, field for field.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeView
    {
        internal int X;
        internal int Y;
        internal int Width;
        internal int Height;
        internal NativeV3 Lo;
        internal NativeV3 Hi;
        internal float Azimuth;
        internal float Elevation;
        internal float FovY;
        internal float Margin;
        internal int Fit;
        internal float AimLift;
        internal NativeV3 LightDirection;
        internal NativeV3 LightDiffuse;
        internal NativeV3 Ambient;
        internal float BackgroundR;
        internal float BackgroundG;
        internal float BackgroundB;
        internal float BackgroundA;
        internal int Clear;
    }

    internal static partial class Native
    {
        // ==== view: camera and light ====

        [LibraryImport(Library, EntryPoint = "kx_view_defaults")]
        internal static partial void ViewDefaults(out NativeView view, int width, int height);

        /// <summary>Frames the model over a motion (-1: at rest); 0 with a cause for a bad index.</summary>
        [LibraryImport(Library, EntryPoint = "kx_view_frame")]
        internal static partial int ViewFrame(EngineHandle model, int motionIndex, ref NativeView view);

        /// <summary>Sets the view in the current context; 0 with a cause when a field is unusable.</summary>
        [LibraryImport(Library, EntryPoint = "kx_view_set")]
        internal static partial int ViewSet(in NativeView view);

        /// <summary>Saves the pbuffer by the path's extension; 0 with a cause when nothing was written.</summary>
        [LibraryImport(Library, EntryPoint = "kx_offscreen_save", StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int OffscreenSave(EngineHandle context, string path);
    }
}
