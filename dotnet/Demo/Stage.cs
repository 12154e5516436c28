using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using kx.cs.graphics;
using kx.cs.math;

namespace kx.demo
{
    /// <summary>
    /// What surrounds the model in every frame: the engine's view (a camera that frames the model's
    /// bounds from the front and a little to its left, one light over the viewer's shoulder), and a chequered
    /// floor that slides under a character walking on the spot, as low as the model reaches.
    /// </summary>
    internal sealed class Stage
    {
        private const int TilesPerSide = 14;

        private readonly View_cs mView;
        private readonly int mWidth;
        private readonly int mHeight;
        private readonly V3_cs mCenter;
        private readonly float mRadius;
        private readonly float mFloorY;
        private readonly float mModelHeight;
        private readonly float mTileSize;

        /// <summary>A stage for a model whose rest pose has <paramref name="size"/> and
        /// <paramref name="center"/>, with the floor at height <paramref name="floorY"/>.</summary>
        public Stage(int width, int height, V3_cs size, V3_cs center, float floorY)
        {
            mWidth = width;
            mHeight = height;
            mCenter = center;
            float extent = MathF.Sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
            mRadius = extent > 1e-6f ? extent * 0.5f : 1.0f;
            mFloorY = floorY;
            // The floor scales with the model: a tile is a little over a quarter of its height.
            mModelHeight = size.y > 1e-6f ? size.y : 1.0f;
            mTileSize = mModelHeight * 0.275f;
            // The rest pose's sphere fills the frame, seen from the front turned 35 degrees towards
            // the model's left, a little from above.
            mView = new View_cs(width, height)
            {
                Lo = new V3_cs(center.x - size.x * 0.5f, center.y - size.y * 0.5f, center.z - size.z * 0.5f),
                Hi = new V3_cs(center.x + size.x * 0.5f, center.y + size.y * 0.5f, center.z + size.z * 0.5f),
                Fit = ViewFit_cs.Sphere,
                Margin = 1.12f,
                Azimuth = 35.0f,
                Elevation = 10.0f,
                AimLift = 0.08f,
                LightDirection = new V3_cs(-0.4f, 0.7f, 1.0f),
                LightDiffuse = new V3_cs(0.85f, 0.85f, 0.85f),
                Ambient = new V3_cs(0.42f, 0.42f, 0.45f),
                Background = (0.16f, 0.18f, 0.22f, 1.0f),
            };
        }

        /// <summary>The light's direction (towards it, in eye space), its diffuse colour and the scene's ambient light.</summary>
        public static readonly float[] LightPosition = { -0.4f, 0.7f, 1.0f, 0.0f };
        public static readonly float[] LightDiffuse = { 0.85f, 0.85f, 0.85f, 1.0f };
        public static readonly float[] Ambient = { 0.42f, 0.42f, 0.45f, 1.0f };

        /// <summary>The background colour, red, green, blue.</summary>
        public static readonly float[] Background = { 0.16f, 0.18f, 0.22f };

        /// <summary>The width and height of the frame in pixels.</summary>
        public int Width => mWidth;
        public int Height => mHeight;

        /// <summary>The camera the view sets, for the core-profile renderer: vertical field of view
        /// in degrees, aspect, near and far planes, and where it looks from and at (the up
        /// direction is +y).</summary>
        public (double FovY, double Aspect, double Near, double Far, double[] Eye, double[] Target) Camera()
        {
            double aspect = (double)mWidth / mHeight;
            double halfY = 15.0 * Math.PI / 180.0;
            double halfX = Math.Atan(Math.Tan(halfY) * aspect);
            double distance = mRadius * 1.12 / Math.Sin(Math.Min(halfX, halfY));
            // From the front, turned 35 degrees towards the model's left, a little from above.
            double azimuth = 35.0 * Math.PI / 180.0, elevation = 10.0 * Math.PI / 180.0;
            double dx = Math.Sin(azimuth) * Math.Cos(elevation), dy = Math.Sin(elevation);
            double dz = Math.Cos(azimuth) * Math.Cos(elevation);
            double cy = mCenter.y + mRadius * 0.08;
            return (30.0, aspect, distance * 0.1, distance * 4.0,
                    new[] { mCenter.x + distance * dx, cy + distance * dy, mCenter.z + distance * dz },
                    new[] { (double)mCenter.x, cy, mCenter.z });
        }

        /// <summary>Clears the frame and sets the camera and the light; then draws the floor,
        /// shifted towards the back by <paramref name="travelled"/> times the model's height.</summary>
        public void Prepare(float travelled)
        {
            if (!mView.Set())
            {
                throw new InvalidOperationException(kx.cs.io.LastError_cs.Get());
            }
            // The view leaves the colour white and no texture bound, as the model wants them; the
            // floor keeps both.
            DrawFloor(travelled);
        }

        /// <summary>The floor's tiles for a model that has <paramref name="travelled"/> times its
        /// height: each at height y from (x0, z0) to (x1, z1), in the order its corners are drawn
        /// ((x0, z0), (x0, z1), (x1, z1), (x1, z0)), with its grey.</summary>
        public IEnumerable<(float X0, float X1, float Y, float Z0, float Z1, float Red, float Green, float Blue)>
            FloorTiles(float travelled)
        {
            float shift = travelled * mModelHeight % (2.0f * mTileSize);
            float half = TilesPerSide * mTileSize * 0.5f;
            float y = mFloorY - 0.002f;
            for (int i = 0; i < TilesPerSide; ++i)
            {
                for (int k = -1; k <= TilesPerSide; ++k)
                {
                    float x0 = mCenter.x - half + i * mTileSize;
                    float z0 = mCenter.z - half + k * mTileSize - shift;
                    float z1 = MathF.Min(z0 + mTileSize, mCenter.z + half);
                    z0 = MathF.Max(z0, mCenter.z - half);
                    if (z1 <= z0)
                    {
                        continue;
                    }
                    float shade = ((i + k) & 1) == 0 ? 0.34f : 0.27f;
                    yield return (x0, x0 + mTileSize, y, z0, z1, shade, shade * 1.02f, shade * 1.08f);
                }
            }
        }

        private void DrawFloor(float travelled)
        {
            Gl.PushAttrib(Gl.ENABLE_BIT | Gl.CURRENT_BIT | Gl.LIGHTING_BIT);
            Gl.Disable(Gl.LIGHTING);
            Gl.Disable(Gl.TEXTURE_2D);
            Gl.Disable(Gl.BLEND);
            Gl.Begin(Gl.QUADS);
            foreach (var t in FloorTiles(travelled))
            {
                Gl.Color3f(t.Red, t.Green, t.Blue);
                Gl.Vertex3f(t.X0, t.Y, t.Z0);
                Gl.Vertex3f(t.X0, t.Y, t.Z1);
                Gl.Vertex3f(t.X1, t.Y, t.Z1);
                Gl.Vertex3f(t.X1, t.Y, t.Z0);
            }
            Gl.End();
            Gl.PopAttrib();
        }
    }

    /// <summary>
    /// Finds how low a drawn model reaches: the model is drawn in the fixed-function feedback mode
    /// under an orthographic view of a box well around its rest pose, so OpenGL hands back the
    /// positions of what it would draw instead of drawing them. The window height of each vertex
    /// maps back to a height in the model's space.
    /// </summary>
    internal sealed class HeightProbe
    {
        // The box reaches this many rest radii from the centre, so motions that wander stay inside.
        private const float Reach = 4.0f;
        private const int FirstCapacity = 1 << 18;
        private const int MaxCapacity = 1 << 26;
        private const int ViewHeight = 1024;

        private readonly V3_cs mCenter;
        private readonly float mReach;
        private int mCapacity = FirstCapacity;

        public HeightProbe(V3_cs size, V3_cs center)
        {
            mCenter = center;
            float extent = MathF.Sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
            mReach = Reach * (extent > 1e-6f ? extent * 0.5f : 1.0f);
        }

        /// <summary>The lowest height <paramref name="draw"/> reaches; null when it draws nothing.</summary>
        public float? Lowest(Action draw)
        {
            while (true)
            {
                IntPtr buffer = Marshal.AllocHGlobal(mCapacity * sizeof(float));
                try
                {
                    SetView();
                    Gl.FeedbackBuffer(mCapacity, Gl.FEEDBACK_3D, buffer);
                    Gl.RenderMode(Gl.FEEDBACK);
                    draw();
                    int count = Gl.RenderMode(Gl.RENDER);
                    // A negative count means the buffer overflowed: draw again into a larger one.
                    if (count >= 0 || mCapacity >= MaxCapacity)
                    {
                        var values = new float[Math.Max(count, 0)];
                        Marshal.Copy(buffer, values, 0, values.Length);
                        float? window = LowestWindowY(values);
                        return window is float y ? mCenter.y - mReach + y / ViewHeight * 2.0f * mReach : null;
                    }
                    mCapacity *= 2;
                }
                finally
                {
                    Marshal.FreeHGlobal(buffer);
                }
            }
        }

        private void SetView()
        {
            Gl.Viewport(0, 0, ViewHeight, ViewHeight);
            Gl.MatrixMode(Gl.PROJECTION);
            Gl.LoadIdentity();
            Gl.Ortho(mCenter.x - mReach, mCenter.x + mReach, mCenter.y - mReach, mCenter.y + mReach,
                     -(mCenter.z + mReach), -(mCenter.z - mReach));
            Gl.MatrixMode(Gl.MODELVIEW);
            Gl.LoadIdentity();
        }

        // Feedback records are a token, then for polygons a vertex count, then x, y, z per vertex.
        private static float? LowestWindowY(float[] values)
        {
            float? lowest = null;
            int i = 0;
            while (i < values.Length)
            {
                float token = values[i++];
                int vertices = token switch
                {
                    Gl.POLYGON_TOKEN => i < values.Length ? (int)values[i++] : 0,
                    Gl.LINE_TOKEN or Gl.LINE_RESET_TOKEN => 2,
                    Gl.POINT_TOKEN or Gl.BITMAP_TOKEN or Gl.DRAW_PIXEL_TOKEN or Gl.COPY_PIXEL_TOKEN => 1,
                    _ => -1,
                };
                if (token == Gl.PASS_THROUGH_TOKEN)
                {
                    ++i;
                    continue;
                }
                if (vertices < 0)
                {
                    break;
                }
                for (int v = 0; v < vertices && i + 2 < values.Length; ++v, i += 3)
                {
                    float y = values[i + 1];
                    lowest = lowest is float low ? MathF.Min(low, y) : y;
                }
            }
            return lowest;
        }
    }
}
