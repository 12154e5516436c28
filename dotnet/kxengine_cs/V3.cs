namespace kx.cs.math
{
    /// <summary>
    /// Three floats: a copy of an engine vector (a model's size or centre). Changing it changes
    /// no engine object.
    /// </summary>
    public class V3_cs
    {
        private float mX;
        private float mY;
        private float mZ;

        /// <summary>(0, 0, 0).</summary>
        public V3_cs() { }

        /// <summary>(<paramref name="x"/>, <paramref name="y"/>, <paramref name="z"/>).</summary>
        public V3_cs(float x, float y, float z)
        {
            mX = x;
            mY = y;
            mZ = z;
        }

        internal V3_cs(NativeV3 v) : this(v.X, v.Y, v.Z) { }

        /// <summary>The x component.</summary>
        public float x { get => mX; set => mX = value; }

        /// <summary>The y component.</summary>
        public float y { get => mY; set => mY = value; }

        /// <summary>The z component.</summary>
        public float z { get => mZ; set => mZ = value; }

        /// <inheritdoc/>
        public override string ToString() => $"({mX}, {mY}, {mZ})";
    }
}
