// Every file of the built-in sample, written into one folder: the skin, the MD2 model, the
// vertex model converted from it and the skeletal version.
#pragma once

#include <string>
#include <vector>

namespace kxtool::sample {

inline constexpr const char* kSkinFile = "hero.bmp";
inline constexpr const char* kMd2File = "hero.md2";
inline constexpr const char* kVertexFile = "hero.kv1";

// The names of the files WriteSample writes, in the order it writes them.
std::vector<std::string> SampleFileNames();
// Writes them into dir, which must exist; false with the cause in `error`.
bool WriteSample(const std::string& dir, std::string& error);

}  // namespace kxtool::sample
