// Value types for geometry and animation. Matrices store rows; points are row vectors
// transformed as p * M, so A * B applies A first, then B.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kx::math {

inline constexpr float Infinity = std::numeric_limits<float>::infinity();

struct V2 {
    float x = 0.0f, y = 0.0f;

    constexpr V2() = default;
    constexpr V2(float x_, float y_) : x(x_), y(y_) {}
};

struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr V3() = default;
    constexpr V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct V4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr V4() = default;
    constexpr V4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr V4(const V3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
};

struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct Mat33 {
    V3 row[3];
};

struct Mat44 {
    V4 row[4];
};

}  // namespace kx::math
