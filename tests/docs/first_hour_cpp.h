// The program of the "first hour in C++" guide, which shows first_hour_cpp.cpp whole.
#pragma once

#include <string>

namespace kx::example {

// Plays the model's first motion as its idle track for `frames` frames in an off-screen context
// and saves the last frame to `pictureFile`; false, with the cause printed, when a step fails.
bool PlayIdle(const std::string& modelFile, int frames, const std::string& pictureFile);

}  // namespace kx::example
