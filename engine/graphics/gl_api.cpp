/*
 * Forwards each GlApi method to the GL or GLU function of the same name with its arguments
 * unchanged, and holds the pointer that decides which GlApi object the engine talks to. Callers go
 * through Gl(), which picks the installed layer or the built-in forwarder on each call, so a
 * switch made by SetGlApi takes effect at the next Gl() call. The forwarders keep no state and
 * check no errors; what a call does depends on the GL context current at that moment.
 */
#include "graphics/gl_api.h"

#include <GL/glu.h>

namespace kx::graphics {

void GlApi::Enable(GLenum cap) {
    glEnable(cap);
}
void GlApi::Disable(GLenum cap) {
    glDisable(cap);
}
void GlApi::DepthMask(GLboolean flag) {
    glDepthMask(flag);
}
void GlApi::BlendFunc(GLenum sfactor, GLenum dfactor) {
    glBlendFunc(sfactor, dfactor);
}
void GlApi::AlphaFunc(GLenum func, GLclampf ref) {
    glAlphaFunc(func, ref);
}
void GlApi::ShadeModel(GLenum mode) {
    glShadeModel(mode);
}
void GlApi::ClearDepth(GLclampd depth) {
    glClearDepth(depth);
}
void GlApi::DepthFunc(GLenum func) {
    glDepthFunc(func);
}
void GlApi::Hint(GLenum target, GLenum mode) {
    glHint(target, mode);
}
void GlApi::ColorMaterial(GLenum face, GLenum mode) {
    glColorMaterial(face, mode);
}

// Vertices count only between Begin and End, and most other GL calls are errors there, so state
// and texture binding must be set first.
void GlApi::Begin(GLenum mode) {
    glBegin(mode);
}
void GlApi::End() {
    glEnd();
}
void GlApi::TexCoord2f(GLfloat s, GLfloat t) {
    glTexCoord2f(s, t);
}
void GlApi::TexCoord2fv(const GLfloat* v) {
    glTexCoord2fv(v);
}
void GlApi::Normal3fv(const GLfloat* v) {
    glNormal3fv(v);
}
void GlApi::Vertex3fv(const GLfloat* v) {
    glVertex3fv(v);
}
void GlApi::Color3fv(const GLfloat* v) {
    glColor3fv(v);
}

void GlApi::GenTextures(GLsizei n, GLuint* textures) {
    glGenTextures(n, textures);
}
void GlApi::BindTexture(GLenum target, GLuint texture) {
    glBindTexture(target, texture);
}
void GlApi::TexParameteri(GLenum target, GLenum pname, GLint param) {
    glTexParameteri(target, pname, param);
}
// Returns 0 on success and a GLU error code otherwise; it fills the texture currently bound to
// target.
GLint GlApi::Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                            GLenum format, GLenum type, const void* data) {
    return gluBuild2DMipmaps(target, internalFormat, width, height, format, type, data);
}
void GlApi::DeleteTextures(GLsizei n, const GLuint* textures) {
    glDeleteTextures(n, textures);
}

void GlApi::GetIntegerv(GLenum pname, GLint* params) {
    glGetIntegerv(pname, params);
}
void GlApi::Finish() {
    glFinish();
}
// Pack settings shape the rows ReadPixels writes: with an alignment of 4, a 5-pixel RGB row of 15
// bytes takes 16.
void GlApi::PixelStorei(GLenum pname, GLint param) {
    glPixelStorei(pname, param);
}
void GlApi::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       void* pixels) {
    glReadPixels(x, y, width, height, format, type, pixels);
}

void GlApi::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    glViewport(x, y, width, height);
}
// The rectangle limits drawing and Clear only while GL_SCISSOR_TEST is enabled.
void GlApi::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    glScissor(x, y, width, height);
}
void GlApi::ClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    glClearColor(red, green, blue, alpha);
}
void GlApi::Clear(GLbitfield mask) {
    glClear(mask);
}
void GlApi::MatrixMode(GLenum mode) {
    glMatrixMode(mode);
}
void GlApi::LoadIdentity() {
    glLoadIdentity();
}
// Multiplies the current matrix instead of replacing it, so MatrixMode and LoadIdentity come
// first; LookAt works the same way.
void GlApi::Perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    gluPerspective(fovY, aspect, zNear, zFar);
}
void GlApi::LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                   GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    gluLookAt(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
}
// A GL_POSITION is transformed by the modelview matrix in force at this call, so the order
// relative to LookAt matters.
void GlApi::Lightfv(GLenum light, GLenum pname, const GLfloat* params) {
    glLightfv(light, pname, params);
}
void GlApi::LightModelfv(GLenum pname, const GLfloat* params) {
    glLightModelfv(pname, params);
}
void GlApi::Color3f(GLfloat red, GLfloat green, GLfloat blue) {
    glColor3f(red, green, blue);
}

namespace {

// Built on first use, so it is ready even if called during static initialisation.
GlApi& Production() {
    static GlApi production;
    return production;
}

GlApi* current = nullptr;

}  // namespace

GlApi& Gl() {
    return current ? *current : Production();
}

GlApi* SetGlApi(GlApi* api) {
    // Read through Gl() before the switch, so the result is never null and can be passed back
    // later to restore the earlier layer.
    GlApi* previous = &Gl();
    current = api;
    return previous;
}

}  // namespace kx::graphics
