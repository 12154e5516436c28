namespace kx.cs.graphics
{
    /// <summary>The two animation kinds, with the engine's numbers.</summary>
    public enum ModelEnum_cs
    {
        /// <summary>Skeletal animation: bones posed from keyed curves, meshes skinned to them.</summary>
        SKELETAL = 0,

        /// <summary>Vertex (morph) animation: whole vertex frames blended.</summary>
        VERTEX = 1,
    }

    /// <summary>How a motion plays, with the engine's numbers.</summary>
    public enum MotionEnum_cs
    {
        /// <summary>In track data only: play the motion as its own type says.</summary>
        DEFAULT = 0,

        /// <summary>Loops, blended in step with the other cycles.</summary>
        CYCLE = 1,

        /// <summary>Plays once over the cycles and ends.</summary>
        OVERLAY = 2,
    }

    /// <summary>The four render options of the graphics server, with the engine's numbers.</summary>
    public enum ServerOption
    {
        /// <summary>OpenGL lighting.</summary>
        LIGHTING = 0,

        /// <summary>2D texturing.</summary>
        TEXTURING = 1,

        /// <summary>Writing to the depth buffer.</summary>
        DEPTHWRITE = 2,

        /// <summary>Culling back faces (vertex models are always drawn without it).</summary>
        CULLBACKFACE = 3,
    }

    /// <summary>The conversions the wrappers apply between the façade's enumerations and the engine's numbers.</summary>
    internal static class EngineEnums
    {
        /// <summary>Engine 0 is <see cref="ModelEnum_cs.SKELETAL"/>, any other value <see cref="ModelEnum_cs.VERTEX"/>.</summary>
        internal static ModelEnum_cs ModelTypeFromEngine(int type) =>
            type == 0 ? ModelEnum_cs.SKELETAL : ModelEnum_cs.VERTEX;

        /// <summary>A motion's own type: engine 1 is <see cref="MotionEnum_cs.CYCLE"/>, any other value <see cref="MotionEnum_cs.OVERLAY"/>.</summary>
        internal static MotionEnum_cs MotionTypeFromEngine(int type) =>
            type == 1 ? MotionEnum_cs.CYCLE : MotionEnum_cs.OVERLAY;

        /// <summary>A motion's own type for the engine: <see cref="MotionEnum_cs.CYCLE"/> is 1, every other value 2.</summary>
        internal static int MotionTypeToEngine(MotionEnum_cs type) => type == MotionEnum_cs.CYCLE ? 1 : 2;

        /// <summary>A track's type for the engine: 0, 1 and 2 as they are (the engine keeps its stored type for any other number).</summary>
        internal static int TrackMotionTypeToEngine(MotionEnum_cs type) => (int)type;
    }
}
