/*
 * Stands in for OpenGL by turning each call into a line of text at the end of calls. Arguments
 * pass through Name for enums, Num for numbers and Vec for arrays, so the same call with the same
 * values gives the same line. Calls that owe the caller an answer take it from public fields that
 * a test can set beforehand: texture names, the viewport and the pixels read back. No other GL
 * state is modelled, so the pairing of Begin and End, for example, is recorded but not checked.
 */
#include "gl_recorder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

namespace kx::test {

namespace {

// The shortest text that reads back as the same value, so that a value off in its last bit does
// not pass for the one expected.
template <typename T>
std::string Num(T v) {
    // Room enough for the longest shortest-form double, such as -2.2250738585072014e-308 with its
    // 24 characters, so the error code of to_chars is not looked at.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    // to_chars writes no closing 0, so the end pointer sets the length. 1.0f comes out as "1" and
    // 0.5f as "0.5".
    return std::string(text, result.ptr);
}

// Reads n floats from v, which must hold that many: {1, 0.5, 0} with n = 3 gives "1, 0.5, 0".
std::string Vec(const GLfloat* v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + Num(v[i]);
    return s;
}

// Any other byte is shown as its number: OpenGL reads it as true, but the engine promises the
// two symbolic values.
std::string Bool(GLboolean b) {
    if (b == GL_TRUE)
        return "GL_TRUE";
    return b == GL_FALSE ? "GL_FALSE" : std::to_string(b);
}

}  // namespace

// SetGlApi hands back the layer that was active until now, which the destructor needs.
GlRecorder::GlRecorder() : previous(graphics::SetGlApi(this)) {}

// Recorders that overlap must be destroyed in reverse order of construction, or an outer one's
// layer is put back while the inner one still lives, and the inner one then reinstalls the outer
// one after its end.
GlRecorder::~GlRecorder() {
    graphics::SetGlApi(previous);
}

std::string GlRecorder::Name(GLenum value) {
// The # operator takes the argument unexpanded, so the text is the GL name even though that name
// is itself a macro for a number. Wrapping KX_NAME in another macro would lose the name.
#define KX_NAME(e) \
    { e, #e }
    // Built once, on the first call. The key is the number, so of two names with the same value
    // only the first listed would be kept.
    static const std::map<GLenum, std::string> names = {
        KX_NAME(GL_LIGHTING),
        KX_NAME(GL_TEXTURE_2D),
        KX_NAME(GL_CULL_FACE),
        KX_NAME(GL_BLEND),
        KX_NAME(GL_ALPHA_TEST),
        KX_NAME(GL_DEPTH_TEST),
        KX_NAME(GL_COLOR_MATERIAL),
        KX_NAME(GL_SRC_ALPHA),
        KX_NAME(GL_ONE_MINUS_SRC_ALPHA),
        KX_NAME(GL_GREATER),
        KX_NAME(GL_LEQUAL),
        KX_NAME(GL_SMOOTH),
        KX_NAME(GL_PERSPECTIVE_CORRECTION_HINT),
        KX_NAME(GL_NICEST),
        KX_NAME(GL_FRONT),
        KX_NAME(GL_DIFFUSE),
        KX_NAME(GL_TRIANGLES),
        KX_NAME(GL_TRIANGLE_STRIP),
        KX_NAME(GL_TRIANGLE_FAN),
        KX_NAME(GL_TEXTURE_WRAP_S),
        KX_NAME(GL_TEXTURE_WRAP_T),
        KX_NAME(GL_TEXTURE_MAG_FILTER),
        KX_NAME(GL_TEXTURE_MIN_FILTER),
        KX_NAME(GL_CLAMP),
        KX_NAME(GL_REPEAT),
        KX_NAME(GL_CLAMP_TO_EDGE),
        KX_NAME(GL_NEAREST),
        KX_NAME(GL_LINEAR),
        KX_NAME(GL_NEAREST_MIPMAP_NEAREST),
        KX_NAME(GL_LINEAR_MIPMAP_NEAREST),
        KX_NAME(GL_NEAREST_MIPMAP_LINEAR),
        KX_NAME(GL_LINEAR_MIPMAP_LINEAR),
        KX_NAME(GL_RGBA),
        KX_NAME(GL_BGRA_EXT),
        KX_NAME(GL_UNSIGNED_BYTE),
        KX_NAME(GL_VIEWPORT),
        KX_NAME(GL_PACK_ALIGNMENT),
        KX_NAME(GL_PACK_ROW_LENGTH),
        KX_NAME(GL_PACK_SKIP_ROWS),
        KX_NAME(GL_PACK_SKIP_PIXELS),
        KX_NAME(GL_SCISSOR_TEST),
        KX_NAME(GL_PROJECTION),
        KX_NAME(GL_MODELVIEW),
        KX_NAME(GL_LIGHT0),
        KX_NAME(GL_POSITION),
        KX_NAME(GL_LIGHT_MODEL_AMBIENT),
        KX_NAME(GL_NORMALIZE),
    };
#undef KX_NAME
    const auto it = names.find(value);
    if (it != names.end())
        return it->second;
    // Values not listed still give a stable text: GL_ONE, which is 1, shows as "0x1". Eight hex
    // digits, the prefix and the closing 0 need 11 characters.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", value);
    return hex;
}

void GlRecorder::Enable(GLenum cap) {
    Record("glEnable(" + Name(cap) + ")");
}
void GlRecorder::Disable(GLenum cap) {
    Record("glDisable(" + Name(cap) + ")");
}
void GlRecorder::DepthMask(GLboolean flag) {
    Record("glDepthMask(" + Bool(flag) + ")");
}
void GlRecorder::BlendFunc(GLenum s, GLenum d) {
    Record("glBlendFunc(" + Name(s) + ", " + Name(d) + ")");
}
void GlRecorder::AlphaFunc(GLenum func, GLclampf ref) {
    Record("glAlphaFunc(" + Name(func) + ", " + Num(ref) + ")");
}
void GlRecorder::ShadeModel(GLenum mode) {
    Record("glShadeModel(" + Name(mode) + ")");
}
void GlRecorder::ClearDepth(GLclampd depth) {
    Record("glClearDepth(" + Num(depth) + ")");
}
void GlRecorder::DepthFunc(GLenum func) {
    Record("glDepthFunc(" + Name(func) + ")");
}
void GlRecorder::Hint(GLenum target, GLenum mode) {
    Record("glHint(" + Name(target) + ", " + Name(mode) + ")");
}
void GlRecorder::ColorMaterial(GLenum face, GLenum mode) {
    Record("glColorMaterial(" + Name(face) + ", " + Name(mode) + ")");
}
void GlRecorder::Begin(GLenum mode) {
    Record("glBegin(" + Name(mode) + ")");
}
void GlRecorder::End() {
    Record("glEnd()");
}
void GlRecorder::TexCoord2f(GLfloat s, GLfloat t) {
    Record("glTexCoord2f(" + Num(s) + ", " + Num(t) + ")");
}
// The values are turned into text during the call, so the caller may reuse its array afterwards.
// The fv form is recorded under its own name and does not match a glTexCoord2f line with the same
// numbers.
void GlRecorder::TexCoord2fv(const GLfloat* v) {
    Record("glTexCoord2fv(" + Vec(v, 2) + ")");
}
void GlRecorder::Normal3fv(const GLfloat* v) {
    Record("glNormal3fv(" + Vec(v, 3) + ")");
}
void GlRecorder::Vertex3fv(const GLfloat* v) {
    Record("glVertex3fv(" + Vec(v, 3) + ")");
}
void GlRecorder::Color3fv(const GLfloat* v) {
    Record("glColor3fv(" + Vec(v, 3) + ")");
}

// Names count up and are not reused after DeleteTextures. With nextTextureName at 1, n = 3 stores
// 1, 2 and 3, records "glGenTextures(3) -> 1" and leaves 4 for the next call. The line quotes
// textures[0], so n must be at least 1.
void GlRecorder::GenTextures(GLsizei n, GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) textures[i] = nextTextureName++;
    Record("glGenTextures(" + std::to_string(n) + ") -> " + std::to_string(textures[0]));
}
void GlRecorder::BindTexture(GLenum target, GLuint texture) {
    Record("glBindTexture(" + Name(target) + ", " + std::to_string(texture) + ")");
}
// The parameter is printed as an enum, which suits filter and wrap modes; a plain number would
// appear in hex.
void GlRecorder::TexParameteri(GLenum target, GLenum pname, GLint param) {
    Record("glTexParameteri(" + Name(target) + ", " + Name(pname) + ", " + Name(GLenum(param)) +
           ")");
}
// The pixels are not read; the line only tells whether a pointer was given. An internal format
// passed as a component count shows in hex, 4 as "0x4".
GLint GlRecorder::Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                 GLenum format, GLenum type, const void* data) {
    Record("gluBuild2DMipmaps(" + Name(target) + ", " + Name(GLenum(internalFormat)) + ", " +
           std::to_string(width) + ", " + std::to_string(height) + ", " + Name(format) + ", " +
           Name(type) + (data ? ", pixels)" : ", null)"));
    // GLU reports success as 0.
    return 0;
}
// The line shows the count and the first name only, so a test that must see each deleted name
// needs separate calls.
void GlRecorder::DeleteTextures(GLsizei n, const GLuint* textures) {
    Record("glDeleteTextures(" + std::to_string(n) + ", " + std::to_string(textures[0]) + ")");
}
void GlRecorder::GetIntegerv(GLenum pname, GLint* params) {
    // Only the viewport query is answered. For other values params stays untouched, so the caller
    // sees whatever it held before.
    if (pname == GL_VIEWPORT)
        std::copy(viewport, viewport + 4, params);
    Record("glGetIntegerv(" + Name(pname) + ")");
}
void GlRecorder::Finish() {
    Record("glFinish()");
}
void GlRecorder::PixelStorei(GLenum pname, GLint param) {
    Record("glPixelStorei(" + Name(pname) + ", " + std::to_string(param) + ")");
}
void GlRecorder::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, void* pixels) {
    // Counts 4 bytes per pixel whatever format, type and pack settings were given, so a 2 by 2
    // read needs a buffer of 16 bytes. Widening the first factor makes the whole product size_t.
    const size_t size = size_t(width) * height * 4;
    // Zeroes come first so that pixels beyond a short readPixelsData have a known value.
    std::memset(pixels, 0, size);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!readPixelsData.empty()) {
        std::memcpy(pixels, readPixelsData.data(), std::min(size, readPixelsData.size()));
    }
    Record("glReadPixels(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           std::to_string(width) + ", " + std::to_string(height) + ", " + Name(format) + ", " +
           Name(type) + ")");
}

// Only records: the viewport field that GetIntegerv reports is not changed by this call.
void GlRecorder::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Record("glViewport(" + Num(x) + ", " + Num(y) + ", " + Num(width) + ", " + Num(height) + ")");
}
void GlRecorder::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    Record("glScissor(" + Num(x) + ", " + Num(y) + ", " + Num(width) + ", " + Num(height) + ")");
}
void GlRecorder::ClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    Record("glClearColor(" + Num(red) + ", " + Num(green) + ", " + Num(blue) + ", " + Num(alpha) +
           ")");
}
// Names the colour and depth bits, in that order and joined by " | "; a mask with neither is
// recorded as "glClear()".
void GlRecorder::Clear(GLbitfield mask) {
    std::string bits;
    if (mask & GL_COLOR_BUFFER_BIT)
        bits = "GL_COLOR_BUFFER_BIT";
    if (mask & GL_DEPTH_BUFFER_BIT)
        bits += std::string(bits.empty() ? "" : " | ") + "GL_DEPTH_BUFFER_BIT";
    Record("glClear(" + bits + ")");
}
void GlRecorder::MatrixMode(GLenum mode) {
    Record("glMatrixMode(" + Name(mode) + ")");
}
void GlRecorder::LoadIdentity() {
    Record("glLoadIdentity()");
}
// The arguments are doubles and print with double precision, so a float 0.1f passed here reads
// 0.10000000149011612, not 0.1.
void GlRecorder::Perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Record("gluPerspective(" + Num(fovY) + ", " + Num(aspect) + ", " + Num(zNear) + ", " +
           Num(zFar) + ")");
}
void GlRecorder::LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX,
                        GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY,
                        GLdouble upZ) {
    Record("gluLookAt(" + Num(eyeX) + ", " + Num(eyeY) + ", " + Num(eyeZ) + ", " + Num(centerX) +
           ", " + Num(centerY) + ", " + Num(centerZ) + ", " + Num(upX) + ", " + Num(upY) + ", " +
           Num(upZ) + ")");
}
// Four floats are read whatever pname is, so params must point to at least four.
void GlRecorder::Lightfv(GLenum light, GLenum pname, const GLfloat* params) {
    Record("glLightfv(" + Name(light) + ", " + Name(pname) + ", " + Vec(params, 4) + ")");
}
void GlRecorder::LightModelfv(GLenum pname, const GLfloat* params) {
    Record("glLightModelfv(" + Name(pname) + ", " + Vec(params, 4) + ")");
}
void GlRecorder::Color3f(GLfloat red, GLfloat green, GLfloat blue) {
    Record("glColor3f(" + Num(red) + ", " + Num(green) + ", " + Num(blue) + ")");
}

}  // namespace kx::test
