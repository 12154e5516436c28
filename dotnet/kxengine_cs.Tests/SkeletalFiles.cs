using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace kxengine_cs.Tests
{
    /// <summary>Little-endian fields, one after the other, as the engine's binary files hold them.</summary>
    internal sealed class FieldWriter
    {
        private readonly MemoryStream mBytes = new();
        private readonly BinaryWriter mOut;

        internal FieldWriter()
        {
            mOut = new BinaryWriter(mBytes, Encoding.UTF8);
        }

        internal FieldWriter I32(int v) { mOut.Write(v); return this; }
        internal FieldWriter U32(uint v) { mOut.Write(v); return this; }
        internal FieldWriter U8(byte v) { mOut.Write(v); return this; }
        internal FieldWriter F32(float v) { mOut.Write(v); return this; }

        internal FieldWriter Floats(params float[] values)
        {
            foreach (float v in values)
            {
                F32(v);
            }
            return this;
        }

        internal FieldWriter Magic(string magic)
        {
            mOut.Write(Encoding.ASCII.GetBytes(magic));
            return this;
        }

        internal FieldWriter CString(string text)
        {
            mOut.Write(Encoding.UTF8.GetBytes(text));
            mOut.Write((byte)0);
            return this;
        }

        internal FieldWriter Indices(IReadOnlyList<int> indices)
        {
            I32(indices.Count);
            foreach (int i in indices)
            {
                I32(i);
            }
            return this;
        }

        internal void Save(string path)
        {
            mOut.Flush();
            File.WriteAllBytes(path, mBytes.ToArray());
        }
    }

    /// <summary>One face of a skeletal mesh: three corners, each a position and a normal index, and one texture mapping.</summary>
    internal sealed record Km1Face(int[] Vertex, int[] Normal);

    /// <summary>One bone: its name (whose identifier the motion's track matches), links and the vertices it moves.</summary>
    internal sealed record Km1Bone(string Name, int NextSibling, int FirstChild, float[] Origin, float[] Target,
        float[] UpPoint, int[] Vertices);

    /// <summary>
    /// The records of a skeletal mesh file without textures: one normal and one normal list per
    /// position, one untextured group of one material drawing every face.
    /// </summary>
    internal sealed record Km1Fields(float[][] Positions, float[][] Normals, Km1Face[] Faces, float[] MaterialColor,
        Km1Bone[] Bones)
    {
        [DllImport("kxengine", EntryPoint = "kx_functions_compute_id")]
        private static extern uint ComputeID([MarshalAs(UnmanagedType.LPUTF8Str)] string text);

        /// <summary>A unit square facing +z in two counter-clockwise triangles, moved whole by one root bone, in bright red.</summary>
        internal static Km1Fields Square() => new(
            Positions: new[] { new[] { 0f, 0f, 0f }, new[] { 1f, 0f, 0f }, new[] { 1f, 1f, 0f }, new[] { 0f, 1f, 0f } },
            Normals: new[] { new[] { 0f, 0f, 1f }, new[] { 0f, 0f, 1f }, new[] { 0f, 0f, 1f }, new[] { 0f, 0f, 1f } },
            Faces: new[] { new Km1Face(new[] { 0, 1, 2 }, new[] { 0, 1, 2 }), new Km1Face(new[] { 0, 2, 3 }, new[] { 0, 2, 3 }) },
            MaterialColor: new[] { 1f, 0f, 0f },
            Bones: new[] { new Km1Bone("root", -1, -1, new[] { 0f, 0f, 0f }, new[] { 0f, 1f, 0f }, new[] { 0f, 0f, 1f },
                new[] { 0, 1, 2, 3 }) });

        internal void Save(string path)
        {
            var w = new FieldWriter().Magic("KXM1");
            w.I32(Positions.Length);
            foreach (float[] p in Positions) w.Floats(p);
            w.I32(Normals.Length);
            foreach (float[] n in Normals) w.Floats(n);
            w.I32(Normals.Length);
            for (int n = 0; n < Normals.Length; ++n) w.Indices(new[] { n });
            w.I32(Faces.Length);
            foreach (Km1Face face in Faces)
            {
                w.I32(0);
                for (int k = 0; k < 3; ++k) w.I32(face.Vertex[k]).I32(face.Normal[k]);
                w.I32(1);
                w.U32(0).U32(0).U32(0).U32(0).U8(0).U8(0).Floats(0, 0, 1, 0, 1, 1);
            }
            w.I32(1).Floats(MaterialColor).Floats(0, 0, 0).I32(0).I32(0);
            w.I32(0);
            w.I32(Bones.Length);
            foreach (Km1Bone b in Bones)
            {
                w.CString(b.Name).U32(ComputeID(b.Name)).I32(0).I32(0).I32(b.NextSibling).I32(b.FirstChild);
                w.Floats(b.Origin).Floats(b.Target).Floats(b.UpPoint).Indices(b.Vertices);
            }
            var faceIndices = new int[Faces.Length];
            for (int f = 0; f < faceIndices.Length; ++f) faceIndices[f] = f;
            w.I32(1).I32(-1).I32(1).I32(0).Indices(faceIndices);
            w.Save(path);
        }
    }

    /// <summary>One key of a channel, linear to the next, without tangents in the file.</summary>
    internal sealed record Km2Key(float Time, float Value);

    /// <summary>A bone track: the bone's name and keys for the position x channel only.</summary>
    internal sealed record Km2Track(string Name, Km2Key[] PositionX);

    /// <summary>The fields of a skeletal motion file.</summary>
    internal sealed record Km2Fields(int MotionType, float Attack, float Decay, float Length, Km2Track[] Tracks)
    {
        private const byte LinearWithoutTangents = (1 << 1) | 0x01;
        private const int ChannelCount = 10;

        /// <summary>A 1 s cycle that slides the root bone half a unit along x and back.</summary>
        internal static Km2Fields Slide() => new(1, 0.1f, 0.1f, 1.0f,
            new[] { new Km2Track("root", new[] { new Km2Key(0, 0), new Km2Key(0.5f, 0.5f), new Km2Key(1, 0) }) });

        internal void Save(string path)
        {
            var w = new FieldWriter().Magic("KXM2").I32(MotionType).F32(Attack).F32(Decay).F32(Length);
            w.I32(Tracks.Length);
            foreach (Km2Track track in Tracks)
            {
                w.CString(track.Name).Floats(1, 0, 0, 0, 1, 0, 0, 0, 1);
                w.I32(track.PositionX.Length);
                foreach (Km2Key key in track.PositionX) w.F32(key.Time).F32(key.Value).U8(LinearWithoutTangents);
                for (int c = 1; c < ChannelCount; ++c) w.I32(0);
            }
            w.Save(path);
        }
    }
}
