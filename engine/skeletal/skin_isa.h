// The instruction sets the skin loops are built for. The four-lane and eight-lane ones exist where
// the SIMD layer has SSE2 lanes (KX_SIMD_SSE2: an x86-64 target built without KX_SIMD_SCALAR).
#pragma once

#include <cstdint>

#include "foundation/simd.h"

namespace kx::graphics {

enum class SkinIsa : uint8_t { kScalar, kSse2, kAvx2 };
constexpr SkinIsa kSkinIsas[] = {SkinIsa::kScalar, SkinIsa::kSse2, SkinIsa::kAvx2};

}  // namespace kx::graphics
