/*
 * Keeps the compiler builtin's AVX2 answer in a static, set on first call.
 */
#include "foundation/simd.h"

namespace kx::simd {

bool RunsAvx2() {
#if KX_SIMD_SSE2 && (defined(__GNUC__) || defined(__clang__))
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace kx::simd
