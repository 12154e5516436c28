// The one door through which the engine reaches OpenGL and GLU. Production forwards every call
// straight to libGL/libGLU; tests install their own GlApi (a recorder) to check the exact calls
// and their order without a context.
#pragma once

#include "platform/gl_headers.h"

namespace kx::graphics {

class GlApi {
  public:
    virtual ~GlApi() = default;

    // Render state.
    virtual void Enable(GLenum cap);
    virtual void Disable(GLenum cap);
    virtual void DepthMask(GLboolean flag);
    virtual void BlendFunc(GLenum sfactor, GLenum dfactor);
    virtual void AlphaFunc(GLenum func, GLclampf ref);
    virtual void ShadeModel(GLenum mode);
    virtual void ClearDepth(GLclampd depth);
    virtual void DepthFunc(GLenum func);
    virtual void Hint(GLenum target, GLenum mode);
    virtual void ColorMaterial(GLenum face, GLenum mode);

    // Immediate-mode drawing.
    virtual void Begin(GLenum mode);
    virtual void End();
    virtual void TexCoord2f(GLfloat s, GLfloat t);
    virtual void TexCoord2fv(const GLfloat* v);
    virtual void Normal3fv(const GLfloat* v);
    virtual void Vertex3fv(const GLfloat* v);
    virtual void Color3fv(const GLfloat* v);

    // Texture objects.
    virtual void GenTextures(GLsizei n, GLuint* textures);
    virtual void BindTexture(GLenum target, GLuint texture);
    virtual void TexParameteri(GLenum target, GLenum pname, GLint param);
    virtual GLint Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* data);
    virtual void DeleteTextures(GLsizei n, const GLuint* textures);

    // Read-back.
    virtual void GetIntegerv(GLenum pname, GLint* params);
    virtual void Finish();
    virtual void PixelStorei(GLenum pname, GLint param);
    virtual void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, void* pixels);

    // Viewport, matrices, clear and light: the view a frame is drawn in.
    virtual void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    virtual void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    virtual void ClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
    virtual void Clear(GLbitfield mask);
    virtual void MatrixMode(GLenum mode);
    virtual void LoadIdentity();
    virtual void Perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar);
    virtual void LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX,
                        GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY,
                        GLdouble upZ);
    virtual void Lightfv(GLenum light, GLenum pname, const GLfloat* params);
    virtual void LightModelfv(GLenum pname, const GLfloat* params);
    virtual void Color3f(GLfloat red, GLfloat green, GLfloat blue);
};

// The layer in use: the production forwarder unless a test installed another.
GlApi& Gl();

// Routes every later engine call through api (not owned; it must outlive its use). Null puts the
// production forwarder back. Returns the layer that was in use.
GlApi* SetGlApi(GlApi* api);

}  // namespace kx::graphics
