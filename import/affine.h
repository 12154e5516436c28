// Transforms of the importer in double precision and the column-vector convention of the source
// files (p' = M p + t): poses are composed, inverted and decomposed here before anything is
// rounded to the engine's floats.
#pragma once

#include <array>

#include "foundation/math.h"

namespace kx::import {

using Vec3 = std::array<double, 3>;

struct Quatd {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

struct Affine {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // m[row][column]
    Vec3 t = {0, 0, 0};

    Vec3 Apply(const Vec3& p) const;
    Vec3 ApplyLinear(const Vec3& v) const;
    Vec3 Column(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
    double Determinant() const;
    // General inverse; the matrix is expected to be invertible.
    Affine Inverse() const;
    // The inverse transpose of the linear part, which carries normals.
    Affine NormalMatrix() const;
};

// a * b applies b first, then a.
Affine operator*(const Affine& a, const Affine& b);

// A transform split into translation, rotation and per-axis scale: M = T(position) R(rotation)
// S(scale). `shear` is the largest element of what the split could not hold.
struct Trs {
    Vec3 position = {0, 0, 0};
    Quatd rotation;
    Vec3 scale = {1, 1, 1};
    double shear = 0.0;
};

Affine Compose(const Trs& trs);
Trs Decompose(const Affine& a);
// The rotation with det +1 closest to the linear part (a mirror is moved into one axis first).
Affine RotationPart(const Affine& a);

Affine FromRotation(const Quatd& q);
Quatd Normalized(Quatd q);
double Dot(const Quatd& a, const Quatd& b);

// The engine's row-vector matrices seen as column-vector transforms, and back.
Affine FromEngine(const math::Mat44& m);

double Length(const Vec3& v);
Vec3 Sub(const Vec3& a, const Vec3& b);
Vec3 Normalized(const Vec3& v);
math::V3 ToV3(const Vec3& v);

}  // namespace kx::import
