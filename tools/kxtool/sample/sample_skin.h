// The sample character's painted skin: one picture laid out by the parts' skin regions (see
// SkinRegion), read by the MD2 and kv1 versions through texture coordinates and by the skeletal
// version's painted material.
#pragma once

#include <cstdint>
#include <vector>

namespace kxtool::sample {

inline constexpr int kSkinSize = 128;

// The skin as RGBA rows, bottom row first (the row order BMP files keep).
std::vector<uint8_t> PaintSkin();

}  // namespace kxtool::sample
