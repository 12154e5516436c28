// Builds MD5 animation text files joint by joint. assimp's MD5 reader takes the .md5anim of the
// same base name beside an .md5mesh as that mesh's animation, so a test can animate a real mesh.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kx::test {

struct Md5AnimJoint {
    std::string name;
    int parent = -1;
    std::array<float, 3> position{};     // base frame, in the parent's frame
    std::array<float, 3> orientation{};  // x, y, z of a unit quaternion whose w is not positive
    bool animatedOrientation = false;    // each frame gives this joint's x, y, z orientation
};

struct Md5AnimFields {
    int frameRate = 24;
    std::vector<Md5AnimJoint> joints;
    std::vector<std::vector<float>> frames;  // per frame: the animated components, joint order
};

// The file's text: header, hierarchy, bounds, base frame and frames.
std::string Md5AnimText(const Md5AnimFields& fields);

}  // namespace kx::test
