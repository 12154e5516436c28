// Runs the program of the "first hour in C++" guide on the sample character that kxtool writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "first_hour_cpp.h"
#include "image/texture.h"
#include "support/scratch_dir.h"

namespace {

using namespace kx::test;

TEST(FirstHourCpp, PlaysTheModelAndSavesAPictureWithItInFrontOfTheBackground) {
    TestFolder folder;
    const std::string sample =
        std::string(KX_TOOL) + " sample '" + folder.Path("sample") + "' > /dev/null";
    ASSERT_EQ(std::system(sample.c_str()), 0);
    ASSERT_TRUE(kx::example::PlayIdle(folder.Path("sample/hero.kv1"), 3, "last.bmp"));
    kx::graphics::Texture picture;
    ASSERT_TRUE(picture.LoadImage("last.bmp"));
    // PlayIdle creates its off-screen context at 320 by 400, so these two numbers must change
    // together with the ones there.
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 400);
    std::set<uint32_t> colours;
    const uint8_t* p = picture.pixels.get();
    // Four bytes make a pixel: 320 * 400 * 4 = 512000, so the last i is 511996. The fourth byte
    // stays out of the key, so pixels that differ only there count as one colour.
    for (size_t i = 0; i + 4 <= size_t(picture.width) * size_t(picture.height) * 4; i += 4)
        colours.insert(uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16);
    EXPECT_GT(colours.size(), 1u) << "the picture is the background alone";
}

TEST(FirstHourCpp, AModelThatIsNotThereFailsWithoutAPicture) {
    TestFolder folder;
    // With a null model PlayIdle skips the frame loop and the Screenshot call, so `drawn` keeps
    // its initial false.
    EXPECT_FALSE(kx::example::PlayIdle(folder.Path("missing.kv1"), 1, "last.bmp"));
    EXPECT_FALSE(std::ifstream("last.bmp").good());
}

}  // namespace
