// Inputs for the blend's bit-for-bit checks. The blend may take any route through the vertices
// (vector code, tails) but must give the bits of the plain per-component arithmetic: lerp, then
// the running weighted mean. The data is random bit patterns mixed with the values where routes
// could part: signed zeros, denormals, infinities, NaNs and magnitudes that overflow.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

inline float HostileFloat(std::mt19937& random) {
    static const float special[] = {0.0f,      -0.0f, 1e-45f, -1e-45f, 1.1754942e-38f,
                                    1.0f,      -1.0f, 3e38f,  -3e38f,  INFINITY,
                                    -INFINITY, NAN,   0.5f,   1e-40f,  -2.5e-39f};
    const uint32_t pick = random();
    if (pick % 4 == 0)
        return special[pick / 4 % std::size(special)];
    const uint32_t bits = random();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return pick % 4 == 1 ? v : static_cast<float>(static_cast<int32_t>(bits)) * 1e-6f;
}

inline bool SameBits(float a, float b) {
    // Which NaN comes out of an operation on two NaNs is the hardware's choice of operand, not
    // part of the arithmetic.
    return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}
