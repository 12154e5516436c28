// The instruction sets the skin loops are built for, and whether this build has the x86 ones: an
// x86-64 target (SSE2 is part of it) and no KX_SCALAR_KERNELS, which keeps to the scalar loops.
#pragma once

#include <cstdint>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KX_SCALAR_KERNELS)
#define KX_SKIN_X86 1
#else
#define KX_SKIN_X86 0
#endif

namespace kx::graphics {

enum class SkinIsa : uint8_t { kScalar, kSse2, kAvx2 };
constexpr SkinIsa kSkinIsas[] = {SkinIsa::kScalar, SkinIsa::kSse2, SkinIsa::kAvx2};

}  // namespace kx::graphics
