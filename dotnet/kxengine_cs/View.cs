using kx.cs.math;

namespace kx.cs.graphics
{
    /// <summary>How the camera's distance follows from the box it frames.</summary>
    public enum ViewFit_cs
    {
        /// <summary>The box's upright side, as the camera sees it, fills the frame (tight).</summary>
        Box = 0,
        /// <summary>The box's enclosing sphere fits the frame, whatever the angle.</summary>
        Sphere = 1,
    }

    /// <summary>
    /// A camera and a light for a picture of a model: the viewport, a perspective projection, a
    /// camera framing a box from an orbit angle, and one directional light plus ambient, set in the
    /// current OpenGL context's fixed-function state by <see cref="Set"/>. The graphics server's
    /// <see cref="Server_cs.Update"/> sets none of these; call <see cref="Set"/> before it.
    /// Angles are in degrees; the model space is y up.
    /// </summary>
    public sealed class View_cs
    {
        private NativeView mView;

        /// <summary>
        /// The engine's defaults for a <paramref name="width"/> x <paramref name="height"/> viewport
        /// at (0, 0): the box -1 to 1 seen from the front a little from above, the light from over
        /// the viewer's left shoulder.
        /// </summary>
        public View_cs(int width, int height)
        {
            Native.ViewDefaults(out mView, width, height);
        }

        /// <summary>Left edge of the viewport in pixels.</summary>
        public int X { get => mView.X; set => mView.X = value; }

        /// <summary>Bottom edge of the viewport in pixels.</summary>
        public int Y { get => mView.Y; set => mView.Y = value; }

        /// <summary>Width of the viewport in pixels.</summary>
        public int Width { get => mView.Width; set => mView.Width = value; }

        /// <summary>Height of the viewport in pixels.</summary>
        public int Height { get => mView.Height; set => mView.Height = value; }

        /// <summary>The low corner of the box to frame; a copy.</summary>
        public V3_cs Lo { get => new(mView.Lo); set => mView.Lo = ToNative(value); }

        /// <summary>The high corner of the box to frame; a copy.</summary>
        public V3_cs Hi { get => new(mView.Hi); set => mView.Hi = ToNative(value); }

        /// <summary>Degrees around the up axis: 0 from the front (+z), 90 from +x.</summary>
        public float Azimuth { get => mView.Azimuth; set => mView.Azimuth = value; }

        /// <summary>Degrees above the box's centre.</summary>
        public float Elevation { get => mView.Elevation; set => mView.Elevation = value; }

        /// <summary>Vertical field of view in degrees, above 0 and below 180.</summary>
        public float FovY { get => mView.FovY; set => mView.FovY = value; }

        /// <summary>Room around the fitted box or sphere (1: none).</summary>
        public float Margin { get => mView.Margin; set => mView.Margin = value; }

        /// <summary>How the distance follows from the box.</summary>
        public ViewFit_cs Fit { get => (ViewFit_cs)mView.Fit; set => mView.Fit = (int)value; }

        /// <summary>The camera aims this many radii of the box above its centre.</summary>
        public float AimLift { get => mView.AimLift; set => mView.AimLift = value; }

        /// <summary>Towards the light, in eye space (x right, y up, z towards the viewer); a copy.</summary>
        public V3_cs LightDirection { get => new(mView.LightDirection); set => mView.LightDirection = ToNative(value); }

        /// <summary>The light's colour, red, green, blue from 0 to 1; a copy.</summary>
        public V3_cs LightDiffuse { get => new(mView.LightDiffuse); set => mView.LightDiffuse = ToNative(value); }

        /// <summary>The ambient light's colour; a copy.</summary>
        public V3_cs Ambient { get => new(mView.Ambient); set => mView.Ambient = ToNative(value); }

        /// <summary>Whether <see cref="Set"/> clears the viewport (colour and depth) first.</summary>
        public bool Clear { get => mView.Clear != 0; set => mView.Clear = value ? 1 : 0; }

        /// <summary>The colour the viewport is cleared to: red, green, blue, alpha from 0 to 1.</summary>
        public (float R, float G, float B, float A) Background
        {
            get => (mView.BackgroundR, mView.BackgroundG, mView.BackgroundB, mView.BackgroundA);
            set => (mView.BackgroundR, mView.BackgroundG, mView.BackgroundB, mView.BackgroundA) = value;
        }

        /// <summary>
        /// Frames <paramref name="model"/>: <see cref="Lo"/> and <see cref="Hi"/> become the box its
        /// drawn mesh fills over one pass of motion <paramref name="motionIndex"/> (sampled at
        /// several times), or at rest for -1; <see cref="Azimuth"/> the side it is broader from at
        /// rest (0 or 90). False, changing nothing, for an index outside -1 to the last motion;
        /// <see cref="kx.cs.io.LastError_cs.Get"/> then says why.
        /// </summary>
        public bool Frame(Model_cs model, int motionIndex = -1)
        {
            var framed = mView;
            bool ok = Native.ViewFrame(model.Inner(), motionIndex, ref framed) != 0;
            System.GC.KeepAlive(model);
            if (ok)
            {
                mView = framed;
            }
            return ok;
        }

        /// <summary>
        /// Sets the view in the current OpenGL context: viewport, projection, camera, light. False,
        /// setting nothing, for an empty viewport, a field that is not finite or a field of view
        /// outside 0 to 180 degrees; <see cref="kx.cs.io.LastError_cs.Get"/> then says why.
        /// </summary>
        public bool Set() => Native.ViewSet(in mView) != 0;

        private static NativeV3 ToNative(V3_cs v) => new() { X = v.x, Y = v.y, Z = v.z };
    }
}
