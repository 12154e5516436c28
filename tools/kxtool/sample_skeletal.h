// Writes the skeletal version of the sample character: one km1 mesh with its bone tree and
// material colours, one km2 motion per action, and the km3 manifest that names them.
#pragma once

#include <string>
#include <vector>

namespace kxtool::sample {

// The files of the skeletal sample, as the manifest names them (relative to the folder).
struct SkeletalFiles {
    std::string mesh;                  // hero.km1
    std::vector<std::string> motions;  // idle.km2 ...
    std::string manifest;              // hero.km3
};

SkeletalFiles SkeletalFileNames();
// Writes every file of the skeletal sample into dir; false with the cause in `error`.
bool WriteSkeletal(const std::string& dir, const std::string& skinName, std::string& error);

}  // namespace kxtool::sample
