/*
 * Maths for affine transforms p' = M p + t, built so that a pose can be split into position,
 * rotation and scale and put together again. Decompose gets its rotation from RotationPart, which
 * iterates with NormalMatrix and so with Inverse; a quaternion is then read from that rotation,
 * and scale and shear from what it leaves of the matrix. Compose goes the other way through
 * FromRotation. The functions share no state, and the linear part has to be invertible wherever
 * Inverse is reached, Decompose included.
 */
#include "import/affine.h"

#include <algorithm>
#include <cmath>

namespace kx::import {

Vec3 Affine::Apply(const Vec3& p) const {
    Vec3 r = ApplyLinear(p);
    for (int i = 0; i < 3; ++i) r[i] += t[i];
    return r;
}

Vec3 Affine::ApplyLinear(const Vec3& v) const {
    Vec3 r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

double Affine::Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Affine Affine::Inverse() const {
    const double inv = 1.0 / Determinant();
    Affine r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cofactor of (j, i), so that r is the adjugate over the determinant.
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            // The cyclic indices carry the cofactor's sign, so no (-1)^(i+j) factor is needed. For
            // i = 0, j = 1 they are a = 2, b = 0, c = 1, d = 2, which gives m21 m02 - m22 m01,
            // already the negated minor.
            r.m[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) * inv;
        }
    }
    // Solving p' = M p + t for p gives M^-1 p' - M^-1 t, so the translation goes through the
    // finished inverse and changes sign.
    const Vec3 moved = r.ApplyLinear(t);
    for (int i = 0; i < 3; ++i) r.t[i] = -moved[i];
    return r;
}

Affine Affine::NormalMatrix() const {
    const Affine inv = Inverse();
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = inv.m[j][i];
    return r;
}

Affine operator*(const Affine& a, const Affine& b) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    // a(b(p)) = A B p + A tb + ta; the last two terms are a applied to b's translation as a point.
    r.t = a.Apply(b.t);
    return r;
}

// Expects a unit quaternion. A quarter turn about z has z = w = 0.7071, which gives m00 = 0 and
// m10 = 1: x turns into y.
Affine FromRotation(const Quatd& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Affine r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - w * z);
    r.m[0][2] = 2 * (x * z + w * y);
    r.m[1][0] = 2 * (x * y + w * z);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - w * x);
    r.m[2][0] = 2 * (x * z - w * y);
    r.m[2][1] = 2 * (y * z + w * x);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

namespace {

Quatd QuatFromRotation(const Affine& r) {
    const auto& m = r.m;
    const double tr = m[0][0] + m[1][1] + m[2][2];
    Quatd q;
    // Each branch divides by four times one component, chosen to stay well away from zero. The
    // trace is 4w² - 1, so a positive one means |w| > 0.5; otherwise the largest diagonal element
    // picks x, y or z. A half turn about x has diagonal 1, -1, -1: the trace is -1, s is 4 and x
    // is 1, where the first branch would divide by zero.
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[1][0] - m[0][1]) / s};
    }
    return Normalized(q);
}

// Polar iteration: averaging a matrix with its inverse transpose converges to the nearest
// rotation for any matrix with a positive determinant.
Affine Orthonormalized(Affine r) {
    r.t = {0, 0, 0};
    for (int k = 0; k < 64; ++k) {
        // Taken whole before r is overwritten, since the elements of r change in place below. A
        // stretch of 2 becomes (2 + 0.5) / 2 = 1.25, then 1.025, and so on towards 1.
        const Affine n = r.NormalMatrix();
        double change = 0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const double v = 0.5 * (r.m[i][j] + n.m[i][j]);
                change = std::max(change, std::abs(v - r.m[i][j]));
                r.m[i][j] = v;
            }
        }
        if (change < 1e-15)
            break;
    }
    return r;
}

}  // namespace

Affine RotationPart(const Affine& a) {
    Affine r = a;
    // Negating one column flips the determinant's sign, which the iteration itself would keep.
    // Decompose then finds the mirror as a negative x scale: diag(-2, 1, 1) gives the identity
    // rotation and scale (-2, 1, 1).
    if (r.Determinant() < 0)
        for (int i = 0; i < 3; ++i) r.m[i][0] = -r.m[i][0];
    return Orthonormalized(r);
}

Trs Decompose(const Affine& a) {
    Trs out;
    out.position = a.t;
    const Affine r = RotationPart(a);
    out.rotation = QuatFromRotation(r);
    // With M = R S, the scale is what R^T M leaves on the diagonal; the rest of it is shear.
    Affine local;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            local.m[i][j] = r.m[0][i] * a.m[0][j] + r.m[1][i] * a.m[1][j] + r.m[2][i] * a.m[2][j];
    for (int i = 0; i < 3; ++i) {
        out.scale[i] = local.m[i][i];
        for (int j = 0; j < 3; ++j)
            if (i != j)
                out.shear = std::max(out.shear, std::abs(local.m[i][j]));
    }
    return out;
}

Affine Compose(const Trs& trs) {
    Affine r = FromRotation(trs.rotation);
    // The scale acts before the rotation, so it multiplies columns, not rows. Shear found by
    // Decompose is not put back.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] *= trs.scale[j];
    r.t = trs.position;
    return r;
}

Quatd Normalized(Quatd q) {
    const double n = std::sqrt(Dot(q, q));
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

double Dot(const Quatd& a, const Quatd& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Affine FromEngine(const math::Mat44& m) {
    Affine r;
    // Row and column swap places between the conventions, and the translation comes from the
    // engine matrix's row 3.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = m(j, i);
        r.t[i] = m(3, i);
    }
    return r;
}

double Length(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Normalized(const Vec3& v) {
    const double n = Length(v);
    // A vector of length zero becomes +z, so that callers get a unit direction without a division
    // by zero.
    return n > 0 ? Vec3{v[0] / n, v[1] / n, v[2] / n} : Vec3{0, 0, 1};
}

math::V3 ToV3(const Vec3& v) {
    return math::V3(float(v[0]), float(v[1]), float(v[2]));
}

}  // namespace kx::import
