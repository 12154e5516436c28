// Textures and screenshots for real, in an offscreen OpenGL context on Mesa.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstring>
#include <string>

#include "image/image_io.h"
#include "image/texture.h"
#include "image_files.h"
#include "platform/gl_headers.h"
#include "platform/offscreen_context.h"
#include "support/current_context.h"

namespace {

using kx::graphics::Texture;

constexpr int kSize = 64;

// A 2 x 2 picture bottom row first, in R, G, B order: red, green along the bottom, blue, white
// along the top.
const uint8_t kQuadrants[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

class TextureOffscreen : public ::testing::Test {
  protected:
    kx::platform::OffscreenContext context;

    void SetUp() override {
        ASSERT_TRUE(context.Create(kSize, kSize)) << context.error();
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Draws a quad over the whole viewport with the texture bound, nearest sampling.
    static void DrawQuad(Texture& texture) {
        glEnable(GL_TEXTURE_2D);
        texture.Bind();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(0, 0), glVertex2f(-1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, -1);
        glTexCoord2f(0, 1), glVertex2f(-1, 1);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    // The colour at the centre of each quadrant, in the order of kQuadrants.
    static void ExpectQuadrants() {
        const int at[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
        for (int q = 0; q < 4; ++q) {
            uint8_t rgba[4] = {};
            glReadPixels(at[q][0], at[q][1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            EXPECT_EQ(rgba[0], kQuadrants[q][0]) << "quadrant " << q;
            EXPECT_EQ(rgba[1], kQuadrants[q][1]) << "quadrant " << q;
            EXPECT_EQ(rgba[2], kQuadrants[q][2]) << "quadrant " << q;
        }
    }

    static void Upright(Texture& t) {
        t.width = t.height = 2;
        t.redFirst = true;
        t.pixels.reset(new uint8_t[16]);
        for (int q = 0; q < 4; ++q) {
            std::memcpy(&t.pixels[q * 4], kQuadrants[q], 3);
            t.pixels[q * 4 + 3] = 255;
        }
    }
};

TEST_F(TextureOffscreen, BmpAndPngTexturesShowTheSameColours) {
    Texture source;
    Upright(source);
    ASSERT_TRUE(source.SaveImage(kx::test::TempPath("quad.bmp")));
    ASSERT_TRUE(source.SaveImage(kx::test::TempPath("quad.png")));
    for (const char* name : {"quad.bmp", "quad.png"}) {
        SCOPED_TRACE(name);
        Texture t;
        ASSERT_TRUE(t.LoadImage(kx::test::TempPath(name)));
        // PNG rows arrive top row first; texture coordinates put row 0 at the bottom.
        if (std::string(name) == "quad.png")
            kx::graphics::image::FlipRows(t.pixels.get(), 2, 2);
        t.SetFilter(GL_NEAREST, GL_NEAREST);
        t.Upload();
        ASSERT_NE(t.glName, 0u);
        EXPECT_EQ(t.pixels, nullptr);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawQuad(t);
        ExpectQuadrants();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TextureOffscreen, ScreenshotSavedAsPngIsUpright) {
    // Red over the top half of the window, blue over the bottom half.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, kSize / 2, kSize, kSize / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, kSize, kSize / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    Texture shot;
    const std::string path = kx::test::TempPath("shot.png");
    ASSERT_TRUE(shot.Screenshot(path));
    EXPECT_EQ(shot.width, kSize);
    EXPECT_EQ(shot.height, kSize);

    int w = 0, h = 0, channels = 0;
    stbi_uc* image = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, kSize);
    EXPECT_EQ(h, kSize);
    const stbi_uc* top = image;
    const stbi_uc* bottom = image + size_t(kSize - 1) * kSize * 4;
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
    stbi_image_free(image);
}

TEST_F(TextureOffscreen, DestroyingAContextLeavesAnotherOneCurrent) {
    kx::platform::OffscreenContext other;
    ASSERT_TRUE(other.Create(8, 8)) << other.error();
    context.Destroy();
    EXPECT_TRUE(kx::test::HasCurrentContext());
    other.Destroy();
    EXPECT_FALSE(kx::test::HasCurrentContext());
}

}  // namespace
