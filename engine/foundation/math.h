// Value types for geometry and animation. Matrices store rows; points are row vectors
// transformed as p * M, so A * B applies A first, then B. Row 3 of a Mat44 is the translation and
// column 3 is (0, 0, 0, 1) in every matrix built here, except by the four-V4 constructor and the
// full transpose, which keep whatever they are given. Angles are radians, except the Quat
// axis-angle constructor, which takes degrees.
//
// The arithmetic keeps a fixed operation order (and float, never double, intermediates) so that
// animation and skinning results are reproducible bit for bit on builds without -ffast-math.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace kx::math {

inline constexpr float Infinity = std::numeric_limits<float>::infinity();
// 0.0174533 as written (bits 0x3C8EFA39), four ulps above the float nearest pi/180: rotations
// built from degrees depend on these exact bits.
inline constexpr float DEGTORAD = 0.0174533f;
inline constexpr float Eps4 = 0.0001f;

struct V2 {
    float x = 0.0f, y = 0.0f;

    constexpr V2() = default;
    constexpr V2(float x_, float y_) : x(x_), y(y_) {}

    constexpr V2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr V2& operator/=(float s) { return *this *= 1.0f / s; }
    constexpr V2 operator+(const V2& o) const { return V2(x + o.x, y + o.y); }
    constexpr V2 operator-(const V2& o) const { return V2(x - o.x, y - o.y); }

    constexpr bool operator==(const V2&) const = default;
};

struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr V3() = default;
    constexpr V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
    // No zero guard: a zero vector becomes NaN, as IEEE arithmetic gives.
    void Normalize() { *this *= 1.0f / Length(); }

    // Component-wise minimum / maximum with o, for growing bounds.
    constexpr void Minimize(const V3& o) {
        x = o.x < x ? o.x : x;
        y = o.y < y ? o.y : y;
        z = o.z < z ? o.z : z;
    }
    constexpr void Maximize(const V3& o) {
        x = o.x > x ? o.x : x;
        y = o.y > y ? o.y : y;
        z = o.z > z ? o.z : z;
    }

    constexpr V3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr V3& operator/=(float s) { return *this *= 1.0f / s; }
    constexpr V3& operator+=(const V3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr V3& operator-=(const V3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }

    constexpr V3 operator-() const { return V3(-x, -y, -z); }
    constexpr V3 operator+(const V3& o) const { return V3(x + o.x, y + o.y, z + o.z); }
    constexpr V3 operator-(const V3& o) const { return V3(x - o.x, y - o.y, z - o.z); }
    constexpr V3 operator*(float s) const { return V3(x * s, y * s, z * s); }
    constexpr V3 operator/(float s) const { return *this * (1.0f / s); }

    constexpr bool operator==(const V3&) const = default;
};

constexpr V3 operator*(float s, const V3& v) {
    return v * s;
}

struct V4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr V4() = default;
    constexpr V4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr V4(const V3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    constexpr V3 XYZ() const { return V3(x, y, z); }
    constexpr float LengthSquared() const { return x * x + y * y + z * z + w * w; }
    float Length() const { return std::sqrt(LengthSquared()); }

    constexpr V4 operator+(const V4& o) const { return V4(x + o.x, y + o.y, z + o.z, w + o.w); }
    constexpr V4 operator*(float s) const { return V4(x * s, y * s, z * s, w * s); }

    constexpr bool operator==(const V4&) const = default;
};

struct Mat33;
struct Mat44;

// Rotation quaternion; w is the scalar part.
struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The axis is taken as given, not normalised, so a non-unit axis gives a non-unit Quat
    // unless `normalize` is set.
    Quat(const V3& axis, float degrees, bool normalize = false) {
        const float h = degrees * DEGTORAD * 0.5f;
        const float s = std::sin(h);
        x = s * axis.x;
        y = s * axis.y;
        z = s * axis.z;
        w = std::cos(h);
        if (normalize)
            Normalize();
    }
    Quat(const Quat& q, bool normalize) : Quat(q) {
        if (normalize)
            Normalize();
    }
    constexpr Quat(const Quat&) = default;
    constexpr Quat& operator=(const Quat&) = default;
    // From a rotation matrix in row-vector form.
    explicit Quat(const Mat33& m);

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // No zero guard: a zero quaternion becomes NaN.
    void Normalize() {
        const float inv = 1.0f / Length();
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
    }

    constexpr Quat operator-() const { return Quat(-x, -y, -z, -w); }
    constexpr Quat operator+(const Quat& o) const {
        return Quat(x + o.x, y + o.y, z + o.z, w + o.w);
    }
    constexpr Quat operator*(float s) const { return Quat(x * s, y * s, z * s, w * s); }

    // a * b is the rotation a followed by the rotation b: Mat33(a * b) == Mat33(a) * Mat33(b).
    constexpr Quat operator*(const Quat& b) const {
        return Quat(
            w * b.x + b.w * x + (z * b.y - y * b.z), w * b.y + b.w * y + (x * b.z - z * b.x),
            w * b.z + b.w * z + (y * b.x - x * b.y), w * b.w - (x * b.x + y * b.y + z * b.z));
    }
    constexpr Quat& operator*=(const Quat& b) { return *this = *this * b; }

    constexpr bool operator==(const Quat&) const = default;
};

constexpr float Dot(const V3& a, const V3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr float Dot(const V4& a, const V4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr float Dot(const Quat& a, const Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr V3 Cross(const V3& a, const V3& b) {
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline V3 Normalized(V3 v) {
    v.Normalize();
    return v;
}
// Each component's squared difference must lie strictly below eps.
constexpr bool NearEqual(const V3& a, const V3& b, float eps = Eps4) {
    const V3 d = a - b;
    return d.x * d.x < eps && d.y * d.y < eps && d.z * d.z < eps;
}
constexpr bool NearZero(float v, float eps = Eps4) {
    return -eps < v && v < eps;
}

namespace detail {

// Rounding can push the dot product of two unit vectors just past +-1, where acos is NaN;
// inside [-1, 1] the value passes unchanged (NaN inputs too).
constexpr float ClampCosine(float c) {
    return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
}

// A unit vector perpendicular to a: a crossed with the coordinate axis it leans on least.
inline V3 Perpendicular(const V3& a) {
    const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    const V3 axis = ax <= ay && ax <= az ? V3(1, 0, 0) : (ay <= az ? V3(0, 1, 0) : V3(0, 0, 1));
    return Normalized(Cross(a, axis));
}

// The 3x3 rows of the rotation about a unit axis by `radians`.
inline void AxisRotationRows(const V3& axis, float radians, V3 rows[3]) {
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    rows[0] = V3(c + t * x * x, t * x * y + s * z, t * x * z - s * y);
    rows[1] = V3(t * x * y - s * z, c + t * y * y, t * y * z + s * x);
    rows[2] = V3(t * x * z + s * y, t * y * z - s * x, c + t * z * z);
}

// The 3x3 rows of the rotation matrix of q, in row-vector form; q is not normalised first.
constexpr void QuatRotationRows(const Quat& q, V3 rows[3]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    rows[0] = V3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
    rows[1] = V3(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x));
    rows[2] = V3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y));
}

}  // namespace detail

struct Mat33 {
    V3 row[3] = {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)};

    // The identity.
    constexpr Mat33() = default;
    constexpr Mat33(const V3& r0, const V3& r1, const V3& r2) : row{r0, r1, r2} {}
    // The 3x3 part of m (rotation and scale, no translation).
    constexpr explicit Mat33(const Mat44& m);
    constexpr explicit Mat33(const Quat& q) { detail::QuatRotationRows(q, row); }

    static Mat33 RotationX(float radians) {
        const float c = std::cos(radians), s = std::sin(radians);
        return Mat33(V3(1, 0, 0), V3(0, c, s), V3(0, -s, c));
    }
    static Mat33 RotationY(float radians) {
        const float c = std::cos(radians), s = std::sin(radians);
        return Mat33(V3(c, 0, -s), V3(0, 1, 0), V3(s, 0, c));
    }
    static Mat33 RotationZ(float radians) {
        const float c = std::cos(radians), s = std::sin(radians);
        return Mat33(V3(c, s, 0), V3(-s, c, 0), V3(0, 0, 1));
    }
    // About a unit axis; positive angles turn counter-clockwise looking down the axis.
    static Mat33 Rotation(const V3& axis, float radians) {
        Mat33 m;
        detail::AxisRotationRows(axis, radians, m.row);
        return m;
    }
    // Turns unit direction a onto unit direction b. Degenerate inputs get a sound answer
    // instead of NaN: equal directions give the identity, opposite ones a half turn about an
    // axis perpendicular to a.
    static Mat33 RotationBetween(const V3& a, const V3& b);
    // Turns direction d onto +Z and then rolls about Z so that up lies towards +Y.
    static Mat33 LookAt(const V3& direction, const V3& up);

    constexpr void Set(const V3& r0, const V3& r1, const V3& r2) {
        row[0] = r0;
        row[1] = r1;
        row[2] = r2;
    }
    constexpr void Set(const Mat33& m) { Set(m.row[0], m.row[1], m.row[2]); }

    constexpr float& operator()(int r, int c) { return row[r][c]; }
    constexpr float operator()(int r, int c) const { return row[r][c]; }
    constexpr V3 GetColumn(int i) const { return V3(row[0][i], row[1][i], row[2][i]); }

    constexpr Mat33 Transposed() const { return Mat33(GetColumn(0), GetColumn(1), GetColumn(2)); }
    constexpr void Transpose() { *this = Transposed(); }
    constexpr float Determinant() const {
        const Mat33& m = *this;
        return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
               m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
               m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    }

    // Post-rotations: M <- M * R, so the rotation applies after what M already does.
    // An angle of 0 leaves M untouched.
    void RotateX(float radians) {
        if (radians != 0.0f)
            *this = *this * RotationX(radians);
    }
    void RotateY(float radians) {
        if (radians != 0.0f)
            *this = *this * RotationY(radians);
    }
    void RotateZ(float radians) {
        if (radians != 0.0f)
            *this = *this * RotationZ(radians);
    }
    void Rotate(const V3& axis, float radians) {
        if (radians != 0.0f)
            *this = *this * Rotation(axis, radians);
    }
    constexpr void Rotate(const Quat& q) { *this = *this * Mat33(q); }

    friend constexpr Mat33 operator*(const Mat33& a, const Mat33& b) {
        Mat33 r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
            }
        }
        return r;
    }
    constexpr Mat33& operator*=(const Mat33& b) { return *this = *this * b; }

    constexpr bool operator==(const Mat33&) const = default;
};

// v' = v * M.
constexpr V3 operator*(const V3& v, const Mat33& m) {
    return V3(v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0),
              v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
              v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2));
}
constexpr V3& operator*=(V3& v, const Mat33& m) {
    return v = v * m;
}

// An affine transform: rows 0-2 the images of the axes, row 3 the translation.
struct Mat44 {
    V4 row[4] = {V4(1, 0, 0, 0), V4(0, 1, 0, 0), V4(0, 0, 1, 0), V4(0, 0, 0, 1)};

    // The identity.
    constexpr Mat44() = default;
    // Keeps all sixteen floats, column 3 included.
    constexpr Mat44(const V4& r0, const V4& r1, const V4& r2, const V4& r3) : row{r0, r1, r2, r3} {}
    constexpr Mat44(const V3& a, const V3& b, const V3& c, const V3& d) { Set(a, b, c, d); }
    constexpr explicit Mat44(const Mat33& m) { Set(m.row[0], m.row[1], m.row[2], V3()); }
    constexpr explicit Mat44(const Quat& q) : Mat44(Mat33(q)) {}
    // Copy construction goes through Set and so restores column 3 to (0, 0, 0, 1); assignment
    // copies all sixteen floats.
    constexpr Mat44(const Mat44& m) { Set(m); }
    constexpr Mat44& operator=(const Mat44&) = default;

    static Mat44 RotationX(float radians) { return Mat44(Mat33::RotationX(radians)); }
    static Mat44 RotationY(float radians) { return Mat44(Mat33::RotationY(radians)); }
    static Mat44 RotationZ(float radians) { return Mat44(Mat33::RotationZ(radians)); }
    static Mat44 Rotation(const V3& axis, float radians) {
        return Mat44(Mat33::Rotation(axis, radians));
    }
    static constexpr Mat44 Translation(const V3& t) {
        return Mat44(V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), t);
    }
    // As Mat33::RotationBetween, and the identity whenever a and b are near-equal.
    static Mat44 RotationBetween(const V3& a, const V3& b);
    // Takes origin to (0, 0, 0), the direction towards target to +Z, and the up point towards +Y.
    static Mat44 LookAt(const V3& origin, const V3& target, const V3& upPoint);

    constexpr void Set(const V3& a, const V3& b, const V3& c, const V3& d) {
        row[0] = V4(a, 0.0f);
        row[1] = V4(b, 0.0f);
        row[2] = V4(c, 0.0f);
        row[3] = V4(d, 1.0f);
    }
    constexpr void Set(const Mat44& m) { Set(m.GetRow(0), m.GetRow(1), m.GetRow(2), m.GetRow(3)); }

    constexpr float& operator()(int r, int c) { return row[r][c]; }
    constexpr float operator()(int r, int c) const { return row[r][c]; }
    constexpr V3 GetRow(int i) const { return row[i].XYZ(); }
    constexpr V3 GetColumn(int i) const { return V3(row[0][i], row[1][i], row[2][i]); }
    constexpr V4 GetColumn4(int i) const { return V4(row[0][i], row[1][i], row[2][i], row[3][i]); }
    constexpr V3 GetTranslation() const { return GetRow(3); }
    constexpr void SetTranslation(const V3& t) { row[3] = V4(t, 1.0f); }

    // The full transpose: the translation moves into column 3.
    constexpr Mat44 Transposed() const {
        return Mat44(GetColumn4(0), GetColumn4(1), GetColumn4(2), GetColumn4(3));
    }
    constexpr void Transpose() { *this = Transposed(); }
    // Exact for a rotation followed by a translation; scale or shear is not undone.
    constexpr Mat44 RigidInverse() const {
        const Mat33 r(GetColumn(0), GetColumn(1), GetColumn(2));
        return Mat44(r.row[0], r.row[1], r.row[2], -GetRow(3) * r);
    }

    // Post-rotations: M <- M * R. All four rows turn, the translation too. An angle of 0 leaves M
    // untouched.
    void RotateX(float radians) {
        if (radians != 0.0f)
            *this = *this * RotationX(radians);
    }
    void RotateY(float radians) {
        if (radians != 0.0f)
            *this = *this * RotationY(radians);
    }
    void RotateZ(float radians) {
        if (radians != 0.0f)
            *this = *this * RotationZ(radians);
    }
    void Rotate(const V3& axis, float radians) {
        if (radians != 0.0f)
            *this = *this * Rotation(axis, radians);
    }
    constexpr void Rotate(const Quat& q) { *this = *this * Mat44(q); }

    // Affine product: only the 3x3 parts and the translation rows are read, and column 3 of the
    // result is (0, 0, 0, 1).
    friend constexpr Mat44 operator*(const Mat44& a, const Mat44& b) {
        V3 r[4];
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) {
                r[i][j] = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
            }
        }
        r[3] += b.GetRow(3);
        return Mat44(r[0], r[1], r[2], r[3]);
    }
    constexpr Mat44& operator*=(const Mat44& b) { return *this = *this * b; }

    constexpr bool operator==(const Mat44&) const = default;
};

// p' = p * M as a point: the translation row is added; column 3 is never read.
constexpr V3 operator*(const V3& p, const Mat44& m) {
    return V3(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
              p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
              p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2));
}
constexpr V3& operator*=(V3& p, const Mat44& m) {
    return p = p * m;
}

constexpr Mat33::Mat33(const Mat44& m) : row{m.GetRow(0), m.GetRow(1), m.GetRow(2)} {}

inline Quat::Quat(const Mat33& m) {
    const float tr = m(0, 0) + m(1, 1) + m(2, 2);
    if (tr > 0.0f) {
        w = 0.5f * std::sqrt(tr + 1.0f);
        x = (m(1, 2) - m(2, 1)) * 0.25f / w;
        y = (m(2, 0) - m(0, 2)) * 0.25f / w;
        z = (m(0, 1) - m(1, 0)) * 0.25f / w;
        return;
    }
    // Build from the largest diagonal element, where the square root is best conditioned.
    int i = 0;
    if (m(1, 1) > m(0, 0))
        i = 1;
    if (m(2, 2) > m(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    (*this)[i] = r / 2.0f;
    if (r != 0.0f)
        r = 0.5f / r;
    w = (m(j, k) - m(k, j)) * r;
    (*this)[j] = (m(i, j) + m(j, i)) * r;
    (*this)[k] = (m(i, k) + m(k, i)) * r;
}

// Interpolates along the arc from q0 (t = 0) to q1 (t = 1). There is deliberately no flip
// towards the shorter arc and no renormalisation: q and -q travel the long way, through pi.
inline Quat Slerp(const Quat& q0, const Quat& q1, float t) {
    const float theta = std::acos(detail::ClampCosine(Dot(q0, q1)));
    if (theta < Eps4)
        return q0;
    const float sinTheta = std::sin(theta);
    return q0 * (std::sin((1.0f - t) * theta) / sinTheta) + q1 * (std::sin(t * theta) / sinTheta);
}

inline Mat33 Mat33::RotationBetween(const V3& a, const V3& b) {
    V3 axis = Cross(a, b);
    const float cosAngle = Dot(a, b);
    if (axis.LengthSquared() == 0.0f) {
        if (cosAngle > 0.0f)
            return Mat33();
        // Exactly opposite: a half turn, whatever rounding left in the dot product.
        if (cosAngle < 0.0f)
            return Rotation(detail::Perpendicular(a), std::acos(-1.0f));
    }
    axis.Normalize();
    return Rotation(axis, std::acos(detail::ClampCosine(cosAngle)));
}

inline Mat44 Mat44::RotationBetween(const V3& a, const V3& b) {
    if (NearEqual(a, b, Eps4))
        return Mat44();
    return Mat44(Mat33::RotationBetween(a, b));
}

inline Mat33 Mat33::LookAt(const V3& direction, const V3& up) {
    Mat33 m = RotationBetween(direction, V3(0, 0, 1));
    const V3 v = up * m;
    const float phi = std::atan2(-v.x, v.y);
    if (phi != 0.0f)
        m.RotateZ(-phi);
    return m;
}

inline Mat44 Mat44::LookAt(const V3& origin, const V3& target, const V3& upPoint) {
    Mat44 m = RotationBetween(Normalized(target - origin), V3(0, 0, 1));
    const V3 v = (upPoint - origin) * m;
    const float phi = std::atan2(-v.x, v.y);
    if (phi != 0.0f)
        m.RotateZ(-phi);
    m.SetTranslation(-origin * m);
    return m;
}

inline constexpr V2 V2Zero{};
inline constexpr V3 V3Zero{};
inline constexpr V3 XAxis{1, 0, 0};
inline constexpr V3 YAxis{0, 1, 0};
inline constexpr V3 ZAxis{0, 0, 1};
inline constexpr V2 V2Infinite{Infinity, Infinity};
inline constexpr V3 V3Infinite{Infinity, Infinity, Infinity};
inline constexpr Mat33 Mat33Identity{};
inline constexpr Mat44 Mat44Identity{};
inline constexpr Quat QuatIdentity{};

// "x y z" with the stream's own float formatting (six significant digits unless the caller
// sets a precision, e.g. std::setprecision(9) for a form that reads back to the same bits).
inline std::ostream& operator<<(std::ostream& os, const V3& v) {
    return os << v.x << ' ' << v.y << ' ' << v.z;
}

}  // namespace kx::math
