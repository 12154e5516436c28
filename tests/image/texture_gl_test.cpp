// The OpenGL side of Texture against the call recorder: exact call sequences, no context.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl_recorder.h"
#include "image/texture.h"
#include "image_files.h"

namespace {

using kx::graphics::Texture;
using Calls = std::vector<std::string>;

// Runs Texture against a recorder in place of OpenGL and compares the recorded call strings, in
// order, with a literal list. Each test gets its own recorder, so texture names start again at 1.
// GiveImage fills the image fields directly, without reading a file. The screenshot tests set the
// recorder's viewport, and in one case its pixel bytes, before they look at what the Texture
// holds.
class TextureGl : public ::testing::Test {
  protected:
    kx::test::GlRecorder gl;

    // Leaves glName alone, so it can also be used on a Texture that has an OpenGL name. The
    // trailing () zeroes the w * h * 4 bytes.
    static void GiveImage(Texture& t, int w, int h, bool redFirst) {
        t.width = w;
        t.height = h;
        t.redFirst = redFirst;
        t.pixels.reset(new uint8_t[size_t(w) * h * 4]());
    }
};

// SetWrap and SetFilter record no calls: the list opens with glGenTextures, and the stored values
// come out after the bind, since glTexParameteri acts on the bound texture.
TEST_F(TextureGl, GenerateCreatesTheTextureWithMipmapsInTheImagesByteOrder) {
    Texture bmp;
    GiveImage(bmp, 3, 5, false);
    bmp.SetWrap(GL_REPEAT, GL_CLAMP_TO_EDGE);
    bmp.SetFilter(GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST);
    bmp.Generate();
    Texture png;
    GiveImage(png, 4, 2, true);
    png.Generate();
    // Both textures are still alive here, so no delete is in the list. The second one was left at
    // its defaults, which pins GL_CLAMP and GL_LINEAR.
    EXPECT_EQ(gl.calls, (Calls{
                            "glGenTextures(1) -> 1",
                            "glBindTexture(GL_TEXTURE_2D, 1)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, "
                            "GL_LINEAR_MIPMAP_LINEAR)",
                            "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 3, 5, GL_BGRA_EXT, "
                            "GL_UNSIGNED_BYTE, pixels)",
                            "glGenTextures(1) -> 2",
                            "glBindTexture(GL_TEXTURE_2D, 2)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                            "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                            "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 4, 2, GL_RGBA, "
                            "GL_UNSIGNED_BYTE, pixels)",
                        }));
    EXPECT_EQ(bmp.glName, 1u);
    EXPECT_EQ(png.glName, 2u);
}

TEST_F(TextureGl, TexturesMoveThroughEmptyLoadedAndUploaded) {
    Texture t;
    t.Upload();  // empty: nothing to create
    t.Bind();    // no texture: the current binding stays
    t.DeleteGL();
    EXPECT_TRUE(gl.calls.empty());

    GiveImage(t, 1, 1, true);
    t.Generate();
    t.Generate();  // called again while pixels are held, it replaces the texture
    t.Upload();    // a texture exists already: nothing
    EXPECT_NE(t.pixels, nullptr);
    t.DeleteGL();
    t.Upload();  // loaded -> uploaded, the pixels are released
    EXPECT_EQ(t.pixels, nullptr);
    t.Upload();
    t.Generate();  // no pixels to build from: the texture stays as it is
    t.Bind();
    // Drops the sampling and mipmap calls, which the test above pins, to leave the order of
    // create, bind and delete. rfind at position 0 is a prefix test.
    gl.calls.erase(std::remove_if(gl.calls.begin(), gl.calls.end(),
                                  [](const std::string& c) {
                                      return c.rfind("glTexParameteri", 0) == 0 ||
                                             c.rfind("gluBuild2DMipmaps", 0) == 0;
                                  }),
                   gl.calls.end());
    // Generate makes 1, the second Generate deletes 1 and makes 2, DeleteGL deletes 2, and Upload
    // makes 3 from the pixels still held. The last bind is the explicit Bind.
    EXPECT_EQ(gl.calls, (Calls{"glGenTextures(1) -> 1", "glBindTexture(GL_TEXTURE_2D, 1)",
                               "glDeleteTextures(1, 1)", "glGenTextures(1) -> 2",
                               "glBindTexture(GL_TEXTURE_2D, 2)", "glDeleteTextures(1, 2)",
                               "glGenTextures(1) -> 3", "glBindTexture(GL_TEXTURE_2D, 3)",
                               "glBindTexture(GL_TEXTURE_2D, 3)"}));
    EXPECT_EQ(t.glName, 3u);
}

TEST_F(TextureGl, DestroyingATextureDeletesItsOpenGLTexture) {
    {
        Texture t;
        GiveImage(t, 1, 1, true);
        t.Upload();
        // The name must travel with the move and leave 0 behind. moved is destroyed first, being
        // declared last, and deletes name 1; if t had kept the name, it would be deleted a second
        // time.
        Texture moved(std::move(t));
        EXPECT_EQ(t.glName, 0u);
    }
    EXPECT_EQ(gl.calls.back(), "glDeleteTextures(1, 1)");
    EXPECT_EQ(std::count(gl.calls.begin(), gl.calls.end(), "glDeleteTextures(1, 1)"), 1);
}

// A magnification filter has no mipmap variants, so GL_LINEAR_MIPMAP_LINEAR comes out as GL_LINEAR
// there, as do GL_REPEAT and 0.
TEST_F(TextureGl, SamplingSettingsKeepOnlyTheirAllowedValues) {
    struct Case {
        int min, mag, expectMin, expectMag;
    } filters[] = {
        {GL_NEAREST, GL_NEAREST, GL_NEAREST, GL_NEAREST},
        {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR},
        {GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_LINEAR},
        {GL_REPEAT, 0, GL_LINEAR, GL_LINEAR},
    };
    for (const auto& c : filters) {
        Texture t;
        t.SetFilter(c.min, c.mag);
        EXPECT_EQ(t.minFilter, c.expectMin);
        EXPECT_EQ(t.magFilter, c.expectMag);
    }
    Texture t;
    // Each axis is checked separately: the mirrored value becomes GL_CLAMP while GL_REPEAT is
    // taken as given.
    t.SetWrap(GL_MIRRORED_REPEAT, GL_REPEAT);
    EXPECT_EQ(t.wrapS, GL_CLAMP);
    EXPECT_EQ(t.wrapT, GL_REPEAT);
    t.SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP);
    EXPECT_EQ(t.wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t.wrapT, GL_CLAMP);
}

TEST_F(TextureGl, ScreenshotReadsTheViewportFromTheWindowOrigin) {
    // A non-zero origin, so that glReadPixels(0, 0, ...) below shows that the viewport supplies
    // just the size.
    gl.viewport[0] = 10;
    gl.viewport[1] = 20;
    gl.viewport[2] = 2;
    gl.viewport[3] = 1;
    gl.readPixelsData = {1, 2, 3, 4, 5, 6, 7, 8};
    Texture t;
    t.redFirst = false;
    EXPECT_TRUE(t.Screenshot(""));
    // The pack settings come before the read because they decide where glReadPixels puts each row.
    // With 4-byte pixels an alignment of 4 adds no padding, so 2 x 1 pixels fill exactly 8 bytes.
    EXPECT_EQ(gl.calls, (Calls{
                            "glGetIntegerv(GL_VIEWPORT)",
                            "glFinish()",
                            "glPixelStorei(GL_PACK_ALIGNMENT, 4)",
                            "glPixelStorei(GL_PACK_ROW_LENGTH, 0)",
                            "glPixelStorei(GL_PACK_SKIP_ROWS, 0)",
                            "glPixelStorei(GL_PACK_SKIP_PIXELS, 0)",
                            "glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE)",
                        }));
    ASSERT_NE(t.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(t.pixels.get(), t.pixels.get() + 8), gl.readPixelsData);
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.height, 1);
    EXPECT_TRUE(t.redFirst);
}

TEST_F(TextureGl, ScreenshotSavesWhenGivenAPath) {
    gl.viewport[2] = 2;
    gl.viewport[3] = 2;
    Texture t;
    const std::string path = kx::test::TempPath("shot.bmp");
    EXPECT_TRUE(t.Screenshot(path));
    // 54 bytes of headers and 16 bytes of pixels.
    EXPECT_EQ(kx::test::ReadFileBytes(path).size(), 70u);
    EXPECT_FALSE(t.Screenshot(kx::test::TempPath("shot.gif")));
}

TEST_F(TextureGl, ScreenshotOfAnEmptyViewportHoldsNoImage) {
    Texture t;
    EXPECT_FALSE(t.Screenshot(""));
    EXPECT_EQ(t.pixels, nullptr);
    // The empty size ends the work before glFinish and glReadPixels.
    EXPECT_EQ(gl.calls, (Calls{"glGetIntegerv(GL_VIEWPORT)"}));
}

}  // namespace
