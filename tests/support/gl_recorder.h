// A GlApi that records every call as one line of text ("glBindTexture(GL_TEXTURE_2D, 1)")
// instead of reaching OpenGL, so tests can compare exact call sequences without a context.
// Constructing one installs it; destroying it puts the previous layer back.
#pragma once

#include <string>
#include <vector>

#include "graphics/gl_api.h"

namespace kx::test {

class GlRecorder : public graphics::GlApi {
  public:
    std::vector<std::string> calls;
    GLuint nextTextureName = 1;                 // names handed out by GenTextures
    GLint viewport[4] = {0, 0, 0, 0};           // what GetIntegerv(GL_VIEWPORT) reports
    std::vector<unsigned char> readPixelsData;  // copied into ReadPixels' buffer (as far as fits)

    GlRecorder();
    ~GlRecorder() override;
    GlRecorder(const GlRecorder&) = delete;
    GlRecorder& operator=(const GlRecorder&) = delete;

    void Enable(GLenum cap) override;
    void Disable(GLenum cap) override;
    void DepthMask(GLboolean flag) override;
    void BlendFunc(GLenum sfactor, GLenum dfactor) override;
    void AlphaFunc(GLenum func, GLclampf ref) override;
    void ShadeModel(GLenum mode) override;
    void ClearDepth(GLclampd depth) override;
    void DepthFunc(GLenum func) override;
    void Hint(GLenum target, GLenum mode) override;
    void ColorMaterial(GLenum face, GLenum mode) override;
    void Begin(GLenum mode) override;
    void End() override;
    void TexCoord2f(GLfloat s, GLfloat t) override;
    void TexCoord2fv(const GLfloat* v) override;
    void Normal3fv(const GLfloat* v) override;
    void Vertex3fv(const GLfloat* v) override;
    void Color3fv(const GLfloat* v) override;
    void GenTextures(GLsizei n, GLuint* textures) override;
    void BindTexture(GLenum target, GLuint texture) override;
    void TexParameteri(GLenum target, GLenum pname, GLint param) override;
    GLint Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                         GLenum format, GLenum type, const void* data) override;
    void DeleteTextures(GLsizei n, const GLuint* textures) override;
    void GetIntegerv(GLenum pname, GLint* params) override;
    void Finish() override;
    void PixelStorei(GLenum pname, GLint param) override;
    void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels) override;
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) override;
    void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) override;
    void ClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) override;
    void Clear(GLbitfield mask) override;
    void MatrixMode(GLenum mode) override;
    void LoadIdentity() override;
    void Perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar) override;
    void LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) override;
    void Lightfv(GLenum light, GLenum pname, const GLfloat* params) override;
    void LightModelfv(GLenum pname, const GLfloat* params) override;
    void Color3f(GLfloat red, GLfloat green, GLfloat blue) override;

    // The symbolic name of a GL enum value the engine uses, or its hex value.
    static std::string Name(GLenum value);

  private:
    graphics::GlApi* previous;
    void Record(const std::string& call) { calls.push_back(call); }
};

}  // namespace kx::test
