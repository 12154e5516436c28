// The README's C++ program, compiled from the README's text with its main renamed: run where
// the built-in sample lies, it must end with 0 and leave a picture of the walking figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image/texture.h"
#include "sample/sample_files.h"
#include "support/scratch_dir.h"

int kx_readme_main();

namespace {

TEST(ReadmeExample, DrawsTheSamplesWalk) {
    kx::test::TestFolder folder;  // the current directory, as the README says
    std::string error;
    ASSERT_TRUE(kxtool::sample::WriteSample(folder.Root(), error)) << error;
    ASSERT_EQ(kx_readme_main(), 0);

    kx::graphics::Texture picture;
    ASSERT_TRUE(picture.LoadImage(folder.Path("walk.png")));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 400);
    // The View's background, the figure lit and textured in front of it: many pixels of other
    // colours, and not a blank (white) picture.
    const uint8_t background[3] = {46, 51, 61};
    int figure = 0, white = 0;
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const uint8_t* p = &picture.pixels[static_cast<size_t>(i) * 4];
        int off = 0;
        for (int c = 0; c < 3; ++c) {
            const int channel = picture.redFirst ? c : 2 - c;
            off = std::max(off, std::abs(p[channel] - background[c]));
        }
        figure += off > 8 ? 1 : 0;
        white += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1 : 0;
    }
    EXPECT_GT(figure, picture.width * picture.height / 20) << "the figure is missing";
    EXPECT_LT(white, picture.width * picture.height / 2) << "the picture is blank";
}

}  // namespace
