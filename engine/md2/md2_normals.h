// The fixed table of vertex normals that the MD2 format indexes by one byte per vertex.
#pragma once

#include "foundation/math.h"

namespace kx::md2 {

inline constexpr int kNormalCount = 162;
extern const math::V3 kNormalTable[kNormalCount];

}  // namespace kx::md2
