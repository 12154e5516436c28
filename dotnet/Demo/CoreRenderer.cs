using System;
using System.Collections.Generic;
using System.Numerics;
using kx.cs.graphics;
using Silk.NET.OpenGL;

namespace kx.demo
{
    /// <summary>
    /// Draws skeletal meshes from their draw data in a core-profile OpenGL 3.3 context, the way an
    /// application with a renderer of its own would: per frame either the CPU-skinned vertices
    /// streamed into a vertex buffer, or the bind pose skinned in the vertex shader from the bone
    /// palette. The shader lights each vertex as the fixed-function pipeline does for the demo's
    /// stage (one directional light, the scene's ambient light on the default material ambient of
    /// 0.2, the batch colour as diffuse, the texture modulating), so both show what the render
    /// pass shows.
    /// </summary>
    internal sealed unsafe class CoreRenderer : IDisposable
    {
        /// <summary>The palette entries the skinning shader holds.</summary>
        public const int MaxBones = 64;

        private const string LitVertex = @"#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in ivec4 aBones;
layout(location = 4) in vec4 aWeights;
uniform mat4 uProjection;
uniform mat4 uView;
uniform vec3 uOffset;
uniform vec3 uColor;
uniform vec3 uLight;
uniform vec3 uLightDiffuse;
uniform vec3 uAmbient;
uniform bool uSkinned;
uniform mat4 uPalette[64];
out vec4 vColor;
out vec2 vUv;
void main() {
    vec4 position = vec4(aPosition, 1.0);
    vec3 normal = aNormal;
    float total = aWeights.x + aWeights.y + aWeights.z + aWeights.w;
    if (uSkinned && total > 0.0) {
        mat4 m = aWeights.x * uPalette[aBones.x] + aWeights.y * uPalette[aBones.y] +
                 aWeights.z * uPalette[aBones.z] + aWeights.w * uPalette[aBones.w];
        position = m * position;
        normal = mat3(m) * normal;
    }
    vec4 eye = uView * (position + vec4(uOffset, 0.0));
    gl_Position = uProjection * eye;
    vec3 n = normalize(mat3(uView) * normal);
    float diffuse = max(dot(n, uLight), 0.0);
    vColor = vec4(clamp(uAmbient * 0.2 + diffuse * uLightDiffuse * uColor, 0.0, 1.0), 1.0);
    vUv = aUv;
}";

        private const string LitFragment = @"#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
uniform bool uTextured;
out vec4 fragColor;
void main() {
    vec4 c = uTextured ? vColor * texture(uTexture, vUv) : vColor;
    if (c.a <= 0.0) discard;
    fragColor = c;
}";

        private const string FlatVertex = @"#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aColor;
uniform mat4 uProjection;
uniform mat4 uView;
out vec3 vColor;
void main() {
    gl_Position = uProjection * uView * vec4(aPosition, 1.0);
    vColor = aColor;
}";

        private const string FlatFragment = @"#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }";

        private readonly GL mGl;
        private readonly uint mLit;
        private readonly uint mFlat;
        private readonly uint mFloorVao;
        private readonly uint mFloorBuffer;
        private readonly Dictionary<string, int> mLitUniforms = new();
        private readonly float[] mProjection = new float[16];
        private readonly float[] mView = new float[16];
        private readonly List<float> mFloor = new();
        private int mFloorVertices;

        /// <summary>Loads OpenGL through the context's eglGetProcAddress; the context is current.</summary>
        public CoreRenderer()
        {
            mGl = GL.GetApi(OffscreenContext.GetProcAddress);
            mLit = Program(LitVertex, LitFragment);
            mFlat = Program(FlatVertex, FlatFragment);
            mFloorVao = mGl.GenVertexArray();
            mFloorBuffer = mGl.GenBuffer();
            mGl.BindVertexArray(mFloorVao);
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, mFloorBuffer);
            mGl.VertexAttribPointer(0, 3, VertexAttribPointerType.Float, false, 24, (void*)0);
            mGl.VertexAttribPointer(1, 3, VertexAttribPointerType.Float, false, 24, (void*)12);
            mGl.EnableVertexAttribArray(0);
            mGl.EnableVertexAttribArray(1);
            mGl.BindVertexArray(0);
        }

        /// <summary>The buffers and textures of one mesh, shared by all its states.</summary>
        public sealed class MeshBuffers
        {
            internal uint StreamedVao, SkinnedVao, Streamed, Bind, Influences, Indices;
            internal uint[] Textures = Array.Empty<uint>();
            internal DrawBatch_cs[] Batches = Array.Empty<DrawBatch_cs>();
            internal int Floats;
        }

        /// <summary>Makes the buffers of <paramref name="data"/>: its indices, its bind pose
        /// <paramref name="bindPose"/> (the vertices of a state with no track) with each vertex's
        /// bones, a streamed vertex buffer, and the <paramref name="textures"/> by batch texture index.</summary>
        public MeshBuffers Upload(DrawData_cs data, ReadOnlySpan<float> bindPose, IReadOnlyList<TextureCopy?> textures)
        {
            var mesh = new MeshBuffers { Batches = data.Batches.ToArray(), Floats = data.FloatCount };
            mesh.Indices = mGl.GenBuffer();
            mGl.BindBuffer(BufferTargetARB.ElementArrayBuffer, mesh.Indices);
            mGl.BufferData(BufferTargetARB.ElementArrayBuffer, data.Indices, BufferUsageARB.StaticDraw);

            mesh.Streamed = mGl.GenBuffer();
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, mesh.Streamed);
            mGl.BufferData(BufferTargetARB.ArrayBuffer, (nuint)(data.FloatCount * sizeof(float)), null,
                           BufferUsageARB.StreamDraw);
            mesh.StreamedVao = VertexArray(mesh.Streamed, mesh.Indices, 0);

            mesh.Bind = mGl.GenBuffer();
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, mesh.Bind);
            mGl.BufferData(BufferTargetARB.ArrayBuffer, bindPose, BufferUsageARB.StaticDraw);
            mesh.Influences = mGl.GenBuffer();
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, mesh.Influences);
            mGl.BufferData(BufferTargetARB.ArrayBuffer, data.Influences, BufferUsageARB.StaticDraw);
            mesh.SkinnedVao = VertexArray(mesh.Bind, mesh.Indices, mesh.Influences);

            mesh.Textures = new uint[textures.Count];
            for (int t = 0; t < textures.Count; ++t)
            {
                mesh.Textures[t] = textures[t] is TextureCopy copy ? Texture(copy) : 0;
            }
            return mesh;
        }

        /// <summary>Clears the frame, takes the stage's camera and light, and draws its floor with
        /// the model <paramref name="travelled"/> times its height along.</summary>
        public void BeginFrame(Stage stage, float travelled, bool floor = true)
        {
            mGl.BindFramebuffer(FramebufferTarget.Framebuffer, 0);
            mGl.Viewport(0, 0, (uint)stage.Width, (uint)stage.Height);
            mGl.ClearColor(Stage.Background[0], Stage.Background[1], Stage.Background[2], 1.0f);
            mGl.Clear(ClearBufferMask.ColorBufferBit | ClearBufferMask.DepthBufferBit);
            // What the render pass's ResetOptions sets.
            mGl.Enable(EnableCap.DepthTest);
            mGl.DepthFunc(DepthFunction.Lequal);
            mGl.DepthMask(true);
            mGl.Enable(EnableCap.Blend);
            mGl.BlendFunc(BlendingFactor.SrcAlpha, BlendingFactor.OneMinusSrcAlpha);
            mGl.Enable(EnableCap.CullFace);
            mGl.CullFace(TriangleFace.Back);
            mGl.FrontFace(FrontFaceDirection.Ccw);
            SetCamera(stage);
            if (floor)
            {
                DrawFloor(stage, travelled);
            }

            mGl.UseProgram(mLit);
            UniformMatrix("uProjection", mProjection);
            UniformMatrix("uView", mView);
            var light = Vector3.Normalize(new Vector3(Stage.LightPosition[0], Stage.LightPosition[1], Stage.LightPosition[2]));
            mGl.Uniform3(LitUniform("uLight"), light.X, light.Y, light.Z);
            mGl.Uniform3(LitUniform("uLightDiffuse"), Stage.LightDiffuse[0], Stage.LightDiffuse[1], Stage.LightDiffuse[2]);
            mGl.Uniform3(LitUniform("uAmbient"), Stage.Ambient[0], Stage.Ambient[1], Stage.Ambient[2]);
            mGl.Uniform1(LitUniform("uTexture"), 0);
        }

        /// <summary>Draws a frame's CPU-skinned <paramref name="vertices"/> (8 floats each) streamed
        /// into the mesh's vertex buffer, moved by <paramref name="offset"/>.</summary>
        public void DrawStreamed(MeshBuffers mesh, ReadOnlySpan<float> vertices, Vector3 offset = default)
        {
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, mesh.Streamed);
            mGl.BufferSubData(BufferTargetARB.ArrayBuffer, 0, vertices[..mesh.Floats]);
            mGl.Uniform1(LitUniform("uSkinned"), 0);
            DrawBatches(mesh, mesh.StreamedVao, offset);
        }

        /// <summary>Draws the mesh's bind pose skinned in the vertex shader by
        /// <paramref name="palette"/> (16 floats a bone), moved by <paramref name="offset"/>.</summary>
        public void DrawSkinned(MeshBuffers mesh, ReadOnlySpan<float> palette, Vector3 offset = default)
        {
            if (palette.Length > MaxBones * 16)
            {
                throw new ArgumentException($"{palette.Length / 16} bones; the skinning shader holds {MaxBones}");
            }
            fixed (float* p = palette)
            {
                mGl.UniformMatrix4(LitUniform("uPalette"), (uint)(palette.Length / 16), false, p);
            }
            mGl.Uniform1(LitUniform("uSkinned"), 1);
            DrawBatches(mesh, mesh.SkinnedVao, offset);
        }

        /// <summary>Waits until every drawing call is done.</summary>
        public void Finish() => mGl.Finish();

        public void Dispose()
        {
            mGl.DeleteProgram(mLit);
            mGl.DeleteProgram(mFlat);
            mGl.DeleteBuffer(mFloorBuffer);
            mGl.DeleteVertexArray(mFloorVao);
            mGl.Dispose();
        }

        /// <summary>Deletes the buffers and textures of <paramref name="mesh"/>.</summary>
        public void Delete(MeshBuffers mesh)
        {
            foreach (uint buffer in new[] { mesh.Streamed, mesh.Bind, mesh.Influences, mesh.Indices })
            {
                mGl.DeleteBuffer(buffer);
            }
            mGl.DeleteVertexArray(mesh.StreamedVao);
            mGl.DeleteVertexArray(mesh.SkinnedVao);
            foreach (uint texture in mesh.Textures)
            {
                mGl.DeleteTexture(texture);
            }
        }

        private void DrawBatches(MeshBuffers mesh, uint vao, Vector3 offset)
        {
            mGl.Uniform3(LitUniform("uOffset"), offset.X, offset.Y, offset.Z);
            mGl.BindVertexArray(vao);
            foreach (DrawBatch_cs batch in mesh.Batches)
            {
                uint texture = batch.Texture >= 0 && batch.Texture < mesh.Textures.Length ? mesh.Textures[batch.Texture] : 0;
                mGl.BindTexture(TextureTarget.Texture2D, texture);
                mGl.Uniform1(LitUniform("uTextured"), texture != 0 ? 1 : 0);
                mGl.Uniform3(LitUniform("uColor"), batch.Red, batch.Green, batch.Blue);
                mGl.DrawElements(PrimitiveType.Triangles, batch.IndexCount, DrawElementsType.UnsignedInt,
                                 (void*)(batch.FirstIndex * sizeof(uint)));
            }
            mGl.BindVertexArray(0);
        }

        // Position, normal and texture coordinate from `vertices`; bones and weights from
        // `influences` when it is a buffer (32 bytes a vertex: four ints, four floats).
        private uint VertexArray(uint vertices, uint indices, uint influences)
        {
            uint vao = mGl.GenVertexArray();
            mGl.BindVertexArray(vao);
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, vertices);
            const uint stride = DrawData_cs.FloatsPerVertex * sizeof(float);
            mGl.VertexAttribPointer(0, 3, VertexAttribPointerType.Float, false, stride, (void*)0);
            mGl.VertexAttribPointer(1, 3, VertexAttribPointerType.Float, false, stride, (void*)12);
            mGl.VertexAttribPointer(2, 2, VertexAttribPointerType.Float, false, stride, (void*)24);
            for (uint a = 0; a < 3; ++a)
            {
                mGl.EnableVertexAttribArray(a);
            }
            if (influences != 0)
            {
                mGl.BindBuffer(BufferTargetARB.ArrayBuffer, influences);
                mGl.VertexAttribIPointer(3, 4, VertexAttribIType.Int, 32, (void*)0);
                mGl.VertexAttribPointer(4, 4, VertexAttribPointerType.Float, false, 32, (void*)16);
                mGl.EnableVertexAttribArray(3);
                mGl.EnableVertexAttribArray(4);
            }
            else
            {
                // No weights: the shader keeps the streamed vertices as they are.
                mGl.VertexAttrib4(4, 0.0f, 0.0f, 0.0f, 0.0f);
            }
            mGl.BindBuffer(BufferTargetARB.ElementArrayBuffer, indices);
            mGl.BindVertexArray(0);
            return vao;
        }

        // GL_CLAMP, which core profiles lack, filters against the border like CLAMP_TO_BORDER.
        private uint Texture(TextureCopy copy)
        {
            const int clamp = 0x2900;
            uint texture = mGl.GenTexture();
            mGl.BindTexture(TextureTarget.Texture2D, texture);
            int Wrap(int wrap) => wrap == clamp ? (int)GLEnum.ClampToBorder : wrap;
            mGl.TexParameter(TextureTarget.Texture2D, TextureParameterName.TextureWrapS, Wrap(copy.WrapS));
            mGl.TexParameter(TextureTarget.Texture2D, TextureParameterName.TextureWrapT, Wrap(copy.WrapT));
            bool mipmapped = copy.MinFilter != (int)GLEnum.Linear && copy.MinFilter != (int)GLEnum.Nearest;
            mGl.TexParameter(TextureTarget.Texture2D, TextureParameterName.TextureMinFilter, copy.MinFilter);
            mGl.TexParameter(TextureTarget.Texture2D, TextureParameterName.TextureMagFilter, copy.MagFilter);
            mGl.PixelStore(PixelStoreParameter.UnpackAlignment, 4);
            fixed (byte* p = copy.Rgba)
            {
                mGl.TexImage2D(TextureTarget.Texture2D, 0, InternalFormat.Rgba, (uint)copy.Width, (uint)copy.Height, 0,
                               PixelFormat.Rgba, PixelType.UnsignedByte, p);
            }
            if (mipmapped)
            {
                mGl.GenerateMipmap(TextureTarget.Texture2D);
            }
            mGl.BindTexture(TextureTarget.Texture2D, 0);
            return texture;
        }

        private void DrawFloor(Stage stage, float travelled)
        {
            mFloor.Clear();
            foreach (var t in stage.FloorTiles(travelled))
            {
                // The quad's corners as the stage draws them, as two triangles of the same winding.
                (float X, float Z)[] corners = { (t.X0, t.Z0), (t.X0, t.Z1), (t.X1, t.Z1), (t.X1, t.Z0) };
                foreach (int c in new[] { 0, 1, 2, 0, 2, 3 })
                {
                    mFloor.AddRange(new[] { corners[c].X, t.Y, corners[c].Z, t.Red, t.Green, t.Blue });
                }
            }
            mFloorVertices = mFloor.Count / 6;
            mGl.BindBuffer(BufferTargetARB.ArrayBuffer, mFloorBuffer);
            mGl.BufferData(BufferTargetARB.ArrayBuffer, (ReadOnlySpan<float>)mFloor.ToArray(), BufferUsageARB.StreamDraw);
            mGl.Disable(EnableCap.Blend);
            mGl.UseProgram(mFlat);
            mGl.UniformMatrix4(mGl.GetUniformLocation(mFlat, "uProjection"), 1, false, mProjection);
            mGl.UniformMatrix4(mGl.GetUniformLocation(mFlat, "uView"), 1, false, mView);
            mGl.BindVertexArray(mFloorVao);
            mGl.DrawArrays(PrimitiveType.Triangles, 0, (uint)mFloorVertices);
            mGl.BindVertexArray(0);
            mGl.Enable(EnableCap.Blend);
        }

        // gluPerspective and gluLookAt, column after column.
        private void SetCamera(Stage stage)
        {
            var c = stage.Camera();
            double f = 1.0 / Math.Tan(c.FovY * Math.PI / 360.0);
            Array.Clear(mProjection);
            mProjection[0] = (float)(f / c.Aspect);
            mProjection[5] = (float)f;
            mProjection[10] = (float)((c.Far + c.Near) / (c.Near - c.Far));
            mProjection[11] = -1.0f;
            mProjection[14] = (float)(2.0 * c.Far * c.Near / (c.Near - c.Far));

            var eye = new Vector3((float)c.Eye[0], (float)c.Eye[1], (float)c.Eye[2]);
            var forward = Vector3.Normalize(new Vector3((float)(c.Target[0] - c.Eye[0]), (float)(c.Target[1] - c.Eye[1]),
                                                        (float)(c.Target[2] - c.Eye[2])));
            Vector3 side = Vector3.Normalize(Vector3.Cross(forward, Vector3.UnitY));
            Vector3 up = Vector3.Cross(side, forward);
            float[] view =
            {
                side.X, up.X, -forward.X, 0, side.Y, up.Y, -forward.Y, 0, side.Z, up.Z, -forward.Z, 0,
                -Vector3.Dot(side, eye), -Vector3.Dot(up, eye), Vector3.Dot(forward, eye), 1,
            };
            view.CopyTo(mView, 0);
        }

        private void UniformMatrix(string name, float[] m) => mGl.UniformMatrix4(LitUniform(name), 1, false, m);

        private int LitUniform(string name)
        {
            if (!mLitUniforms.TryGetValue(name, out int location))
            {
                location = mGl.GetUniformLocation(mLit, name);
                mLitUniforms[name] = location;
            }
            return location;
        }

        private uint Program(string vertexSource, string fragmentSource)
        {
            uint vertex = Shader(ShaderType.VertexShader, vertexSource);
            uint fragment = Shader(ShaderType.FragmentShader, fragmentSource);
            uint program = mGl.CreateProgram();
            mGl.AttachShader(program, vertex);
            mGl.AttachShader(program, fragment);
            mGl.LinkProgram(program);
            mGl.GetProgram(program, ProgramPropertyARB.LinkStatus, out int linked);
            mGl.DeleteShader(vertex);
            mGl.DeleteShader(fragment);
            if (linked == 0)
            {
                throw new InvalidOperationException("shader program: " + mGl.GetProgramInfoLog(program));
            }
            return program;
        }

        private uint Shader(ShaderType type, string source)
        {
            uint shader = mGl.CreateShader(type);
            mGl.ShaderSource(shader, source);
            mGl.CompileShader(shader);
            mGl.GetShader(shader, ShaderParameterName.CompileStatus, out int compiled);
            if (compiled == 0)
            {
                throw new InvalidOperationException($"{type}: " + mGl.GetShaderInfoLog(shader));
            }
            return shader;
        }
    }
}
