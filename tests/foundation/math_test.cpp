#include "foundation/math.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>

namespace kx::math {

// Readable failure messages for the types without a text form of their own.
void PrintTo(const Quat& q, std::ostream* os) {
    *os << "Quat(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
void PrintTo(const V4& v, std::ostream* os) {
    *os << "V4(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
void PrintTo(const Mat33& m, std::ostream* os) {
    *os << "Mat33[" << m.row[0] << " | " << m.row[1] << " | " << m.row[2] << "]";
}
void PrintTo(const Mat44& m, std::ostream* os) {
    *os << "Mat44[";
    for (const V4& r : m.row) PrintTo(r, os);
    *os << "]";
}

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTol = 2e-6f;

void ExpectNear(const V3& a, const V3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tol) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, tol) << a << " vs " << b;
}

void ExpectNear(const Quat& a, const Quat& b, float tol = kTol) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

void ExpectNear(const Mat33& a, const Mat33& b, float tol = kTol) {
    for (int r = 0; r < 3; ++r) ExpectNear(a.row[r], b.row[r], tol);
}

void ExpectNear(const Mat44& a, const Mat44& b, float tol = kTol) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tol) << "(" << r << "," << c << ")";
    }
}

V4 Column3(const Mat44& m) {
    return m.GetColumn4(3);
}

// A matrix whose column 3 holds junk, as a file or a full transpose can leave it.
Mat44 JunkColumn3() {
    return Mat44(V4(2, 0, 0, 1), V4(0, 3, 0, 2), V4(0, 0, 4, 3), V4(5, 6, 7, 4));
}

// ---------------------------------------------------------------------------------------------

TEST(MathConstants, BitExactValues) {
    EXPECT_EQ(std::bit_cast<uint32_t>(DEGTORAD), 0x3C8EFA39u);
    EXPECT_EQ(std::bit_cast<uint32_t>(Eps4), 0x38D1B717u);
    EXPECT_TRUE(std::isinf(Infinity) && Infinity > 0);
}

TEST(MathConstants, StartUpValues) {
    EXPECT_EQ(V2Zero, V2(0, 0));
    EXPECT_EQ(V3Zero, V3(0, 0, 0));
    EXPECT_EQ(XAxis, V3(1, 0, 0));
    EXPECT_EQ(YAxis, V3(0, 1, 0));
    EXPECT_EQ(ZAxis, V3(0, 0, 1));
    EXPECT_EQ(V2Infinite, V2(Infinity, Infinity));
    EXPECT_EQ(V3Infinite, V3(Infinity, Infinity, Infinity));
    EXPECT_EQ(Mat33Identity, Mat33(XAxis, YAxis, ZAxis));
    EXPECT_EQ(Mat44Identity, Mat44(V4(1, 0, 0, 0), V4(0, 1, 0, 0), V4(0, 0, 1, 0), V4(0, 0, 0, 1)));
    EXPECT_EQ(QuatIdentity, Quat(0, 0, 0, 1));
    // Defaults of the value types.
    EXPECT_EQ(V4(), V4(0, 0, 0, 1));
    EXPECT_EQ(Quat(), QuatIdentity);
    EXPECT_EQ(Mat33(), Mat33Identity);
    EXPECT_EQ(Mat44(), Mat44Identity);
}

// Element (r, c) is float 3r + c / 4r + c: the binary files and the column-major graphics
// interface both depend on this memory image.
TEST(MathConstants, LayoutIsRowsOfFloats) {
    static_assert(sizeof(V2) == 8 && sizeof(V3) == 12 && sizeof(V4) == 16 && sizeof(Quat) == 16);
    static_assert(sizeof(Mat33) == 36 && sizeof(Mat44) == 64);
    Mat33 m3(V3(0, 1, 2), V3(3, 4, 5), V3(6, 7, 8));
    const auto f3 = std::bit_cast<std::array<float, 9>>(m3);
    Mat44 m4(V4(0, 1, 2, 3), V4(4, 5, 6, 7), V4(8, 9, 10, 11), V4(12, 13, 14, 15));
    float f4[16];
    std::memcpy(f4, &m4, sizeof f4);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(f3[3 * r + c], m3(r, c));
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(f4[4 * r + c], static_cast<float>(4 * r + c));
    }
}

// ---------------------------------------------------------------------------------------------

TEST(MathVector, Products) {
    const V3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(Dot(a, b), 12.0f);
    EXPECT_EQ(Cross(a, b), V3(27, 6, -13));
    EXPECT_EQ(Cross(XAxis, YAxis), ZAxis);  // right-handed
    EXPECT_EQ(Dot(V4(1, 2, 3, 4), V4(5, 6, 7, 8)), 70.0f);
    EXPECT_EQ(Dot(Quat(1, 2, 3, 4), Quat(5, 6, 7, 8)), 70.0f);
    EXPECT_EQ(V3(2, 3, 6).Length(), 7.0f);
    EXPECT_EQ(V3(2, 3, 6).LengthSquared(), 49.0f);
    EXPECT_EQ(V4(1, 2, 2, 4).Length(), 5.0f);
    EXPECT_EQ(V4(1, 2, 3, 4) + V4(1, 1, 1, 1), V4(2, 3, 4, 5));
    EXPECT_EQ(V4(1, 2, 3, 4) * 2.0f, V4(2, 4, 6, 8));
    EXPECT_EQ(Quat(1, 2, 3, 4) + Quat(1, 1, 1, 1), Quat(2, 3, 4, 5));
    EXPECT_EQ(Quat(1, 2, 3, 4) * 0.5f, Quat(0.5f, 1, 1.5f, 2));
}

TEST(MathVector, InPlaceOperations) {
    V3 v(2, 3, 6);
    v.Normalize();
    ExpectNear(v, V3(2.0f / 7, 3.0f / 7, 6.0f / 7));
    V3 zero;
    zero.Normalize();  // no guard: IEEE gives NaN
    EXPECT_TRUE(std::isnan(zero.x));

    V3 s(1, 2, 3);
    s *= 2.0f;
    EXPECT_EQ(s, V3(2, 4, 6));
    s /= 4.0f;
    EXPECT_EQ(s, V3(0.5f, 1, 1.5f));
    V2 t(4, 8);
    t /= 4.0f;
    EXPECT_EQ(t, V2(1, 2));
    t *= 3.0f;
    EXPECT_EQ(t, V2(3, 6));

    V3 lo(1, 5, -2), hi(1, 5, -2);
    lo.Minimize(V3(0, 7, -3));
    hi.Maximize(V3(0, 7, -3));
    EXPECT_EQ(lo, V3(0, 5, -3));
    EXPECT_EQ(hi, V3(1, 7, -2));
}

TEST(MathVector, NearTestsAreStrict) {
    struct Case {
        V3 a, b;
        float eps;
        bool near;
    };
    const Case cases[] = {
        {V3(1, 2, 3), V3(1, 2, 3), Eps4, true},
        {V3(1, 2, 3), V3(1.005f, 2, 3), Eps4, true},  // 2.5e-5 < 1e-4
        {V3(0, 0, 0), V3(0.5f, 0, 0), 0.25f, false},  // 0.25 is not < 0.25
        {V3(0, 0, 0), V3(0, 0.5f, 0), 0.25f, false},
        {V3(0, 0, 0), V3(0, 0, 0.5f), 0.25f, false},
        {V3(0, 0, 0), V3(0, 0.5f, 0), 0.2501f, true},  // per component, not summed
        {V3(0, 0, 0), V3(0.4f, 0.4f, 0.4f), 0.2f, true},
        {V3(1, 2, 3), V3(1, 2, 3.1f), Eps4, false},
        {V3(1, 2, 3), V3(1.1f, 2, 3), Eps4, false},
        {V3(1, 2, 3), V3(1, 2.1f, 3), Eps4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearEqual(c.a, c.b, c.eps), c.near) << c.a << " ~ " << c.b;

    EXPECT_TRUE(NearZero(0.0f, Eps4));
    EXPECT_TRUE(NearZero(-0.00009f, Eps4));
    EXPECT_FALSE(NearZero(Eps4, Eps4));
    EXPECT_FALSE(NearZero(-Eps4, Eps4));
}

TEST(MathVector, TextForm) {
    std::ostringstream os;
    os << V3(1, 2.5f, -3);
    EXPECT_EQ(os.str(), "1 2.5 -3");
    // The stream's own formatting decides the digits.
    std::ostringstream precise;
    precise << std::setprecision(9) << V3(0.1f, DEGTORAD, 1e-8f);
    EXPECT_EQ(precise.str(), "0.100000001 0.0174532998 9.99999994e-09");
    std::istringstream back(precise.str());
    V3 read;
    back >> read.x >> read.y >> read.z;
    EXPECT_EQ(read, V3(0.1f, DEGTORAD, 1e-8f));
}

// ---------------------------------------------------------------------------------------------

TEST(MathMat44, SetForcesColumn3) {
    const Mat44 junk = JunkColumn3();
    EXPECT_EQ(Column3(junk), V4(1, 2, 3, 4));  // the four-V4 form keeps everything

    Mat44 set;
    set.Set(junk);
    const Mat44 copied(junk);
    const Mat44* forced[] = {&set, &copied};
    for (const Mat44* m : forced) {
        EXPECT_EQ(Column3(*m), V4(0, 0, 0, 1));
        for (int r = 0; r < 4; ++r) EXPECT_EQ(m->GetRow(r), junk.GetRow(r));
    }
    // Assignment is a plain copy of all sixteen floats.
    Mat44 assigned;
    assigned = junk;
    EXPECT_EQ(Column3(assigned), V4(1, 2, 3, 4));
    EXPECT_EQ(Mat44(V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9), V3(10, 11, 12)),
              Mat44(V4(1, 2, 3, 0), V4(4, 5, 6, 0), V4(7, 8, 9, 0), V4(10, 11, 12, 1)));
    EXPECT_EQ(Mat44(Mat33(V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9))),
              Mat44(V4(1, 2, 3, 0), V4(4, 5, 6, 0), V4(7, 8, 9, 0), V4(0, 0, 0, 1)));
}

TEST(MathMat44, ElementsRowsAndColumns) {
    Mat44 m(V4(0, 1, 2, 3), V4(4, 5, 6, 7), V4(8, 9, 10, 11), V4(12, 13, 14, 15));
    EXPECT_EQ(m(2, 1), 9.0f);
    m(2, 1) = -1;
    EXPECT_EQ(m.row[2].y, -1.0f);
    EXPECT_EQ(m.GetRow(1), V3(4, 5, 6));
    EXPECT_EQ(m.GetColumn(2), V3(2, 6, 10));
    EXPECT_EQ(m.GetColumn4(2), V4(2, 6, 10, 14));
    EXPECT_EQ(m.Transposed(),
              Mat44(V4(0, 4, 8, 12), V4(1, 5, -1, 13), V4(2, 6, 10, 14), V4(3, 7, 11, 15)));
    m.SetTranslation(V3(7, 8, 9));
    EXPECT_EQ(m.row[3], V4(7, 8, 9, 1));
    EXPECT_EQ(m.GetTranslation(), V3(7, 8, 9));

    const Mat33 n(V3(0, 1, 2), V3(3, 4, 5), V3(6, 7, 8));
    EXPECT_EQ(n.GetColumn(1), V3(1, 4, 7));
    EXPECT_EQ(n.Transposed(), Mat33(V3(0, 3, 6), V3(1, 4, 7), V3(2, 5, 8)));
    EXPECT_EQ(Mat33(m), Mat33(V3(0, 1, 2), V3(4, 5, 6), V3(8, -1, 10)));
}

TEST(MathMat44, TransformPoint) {
    const Mat44 m(V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9), V3(10, 20, 30));
    // x' = x m00 + y m10 + z m20 + m30, ...
    EXPECT_EQ(V3(1, 1, 1) * m, V3(22, 35, 48));
    EXPECT_EQ(V3(1, 0, 0) * JunkColumn3(), V3(7, 6, 7));  // column 3 is never read
    const Mat33 r(V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9));
    EXPECT_EQ(V3(1, 1, 1) * r, V3(12, 15, 18));
    V3 p(1, 1, 1);
    p *= m;
    EXPECT_EQ(p, V3(22, 35, 48));
}

TEST(MathMat44, ProductAppliesLeftFirst) {
    // Rotation about Z by a quarter turn, then a move by (5, 0, 0).
    const Mat44 turnThenMove = Mat44::RotationZ(kPi / 2) * Mat44::Translation(V3(5, 0, 0));
    ExpectNear(V3(1, 0, 0) * turnThenMove, V3(5, 1, 0));
    ExpectNear(V3(1, 0, 0) * Mat44::RotationZ(kPi / 2), V3(0, 1, 0));

    // Small integers keep the arithmetic exact, so the translation rule is checked to the bit;
    // column 3 of the operands holds junk that must not be read.
    const Mat44 a = JunkColumn3();
    const Mat44 b(V4(0, 1, 0, 9), V4(-1, 0, 0, 9), V4(0, 0, 2, 9), V4(10, 20, 30, 9));
    const Mat44 ab = a * b;
    EXPECT_EQ(ab, Mat44(V4(0, 2, 0, 0), V4(-3, 0, 0, 0), V4(0, 0, 8, 0), V4(4, 25, 44, 1)));
    const V3 points[] = {V3(0, 0, 0), V3(1, 2, 3), V3(-4, 0.5f, 2)};
    for (const V3& p : points) EXPECT_EQ(p * ab, (p * a) * b);
    Mat44 inPlace = a;
    inPlace *= b;
    EXPECT_EQ(inPlace, ab);

    const Mat33 c(V3(1, 2, 0), V3(0, 1, 0), V3(0, 0, 3)), d(V3(0, 1, 0), V3(1, 0, 0), V3(0, 0, 1));
    EXPECT_EQ(c * d, Mat33(V3(2, 1, 0), V3(1, 0, 0), V3(0, 0, 3)));
    for (const V3& p : points) EXPECT_EQ(p * (c * d), (p * c) * d);
}

// Each row of A*B is that row of A carried through B: rows 0-2 as vectors, row 3 as a point,
// bit for bit, with values where the grouping of the sums shows.
TEST(MathMat44, ProductRowsAreRowTransforms) {
    const Mat44 a(V3(0.3f, -1.7f, 0.11f), V3(2.9f, 0.61f, -0.37f), V3(-0.53f, 1.3f, 0.7f),
                  V3(3.1f, -2.3f, 0.9f));
    const Mat44 b(V3(-0.21f, 0.83f, 1.9f), V3(0.47f, -1.1f, 0.29f), V3(1.7f, 0.13f, -0.77f),
                  V3(-0.6f, 4.1f, 0.37f));
    const Mat44 ab = a * b;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ab.GetRow(i), a.GetRow(i) * Mat33(b)) << i;
    EXPECT_EQ(ab.GetRow(3), a.GetRow(3) * b);

    const Mat44 inv = b.RigidInverse();
    EXPECT_EQ(Mat33(inv), Mat33(b).Transposed());
    EXPECT_EQ(inv.GetTranslation(), (-b.GetTranslation()) * Mat33(b).Transposed());
}

TEST(MathMat44, RigidInverseRoundTrip) {
    Mat44 m = Mat44::Rotation(Normalized(V3(1, 2, 3)), 0.7f);
    m.RotateX(-1.2f);
    m.SetTranslation(V3(3, -4, 12));
    const Mat44 inv = m.RigidInverse();
    EXPECT_EQ(Column3(inv), V4(0, 0, 0, 1));
    ExpectNear(m * inv, Mat44Identity, 1e-5f);
    ExpectNear(inv * m, Mat44Identity, 1e-5f);
    for (const V3& p : {V3(1, 0, 0), V3(-2, 5, 0.5f), V3(3, -4, 12)})
        ExpectNear(p * m * inv, p, 1e-5f);
    // Pure translation inverts exactly.
    EXPECT_EQ(Mat44::Translation(V3(1, -2, 3)).RigidInverse(), Mat44::Translation(V3(-1, 2, -3)));
}

TEST(MathMat44, Determinant) {
    struct Case {
        Mat33 m;
        float det;
    };
    const Case cases[] = {
        {Mat33Identity, 1},
        {Mat33(V3(2, 0, 0), V3(0, 3, 0), V3(0, 0, 4)), 24},
        {Mat33(V3(0, 1, 0), V3(1, 0, 0), V3(0, 0, 1)), -1},  // mirror
        {Mat33(V3(1, 2, 3), V3(4, 5, 6), V3(7, 8, 9)), 0},
        {Mat33(V3(2, -3, 1), V3(2, 0, -1), V3(1, 4, 5)), 49},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.m.Determinant(), c.det) << ::testing::PrintToString(c.m);
    EXPECT_NEAR(Mat33::Rotation(Normalized(V3(1, 1, 0)), 2.0f).Determinant(), 1.0f, kTol);
}

// ---------------------------------------------------------------------------------------------

struct RotationCase {
    const char* name;
    Mat33 (*make)(float);
    V3 from, to;  // a quarter turn maps from onto to (right-handed)
};

const RotationCase kRotations[] = {
    {"X", &Mat33::RotationX, YAxis, ZAxis},
    {"Y", &Mat33::RotationY, ZAxis, XAxis},
    {"Z", &Mat33::RotationZ, XAxis, YAxis},
    {"axis X", [](float a) { return Mat33::Rotation(XAxis, a); }, YAxis, ZAxis},
    {"axis Y", [](float a) { return Mat33::Rotation(YAxis, a); }, ZAxis, XAxis},
    {"axis Z", [](float a) { return Mat33::Rotation(ZAxis, a); }, XAxis, YAxis},
    {"axis -Z", [](float a) { return Mat33::Rotation(-ZAxis, a); }, YAxis, XAxis},
    {"axis diagonal", [](float a) { return Mat33::Rotation(Normalized(V3(1, 1, 1)), a * 4 / 3); },
     XAxis, YAxis},  // a third of a turn about (1,1,1) cycles the axes
};

TEST(MathRotation, QuarterTurnsAreRightHanded) {
    for (const RotationCase& c : kRotations) {
        SCOPED_TRACE(c.name);
        ExpectNear(c.from * c.make(kPi / 2), c.to);
    }
}

TEST(MathRotation, ZeroAngleIsIdentity) {
    for (const RotationCase& c : kRotations) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(0), Mat33Identity);
    }
    EXPECT_EQ(Mat44::RotationX(0), Mat44Identity);
    EXPECT_EQ(Mat44::RotationY(0), Mat44Identity);
    EXPECT_EQ(Mat44::RotationZ(0), Mat44Identity);
    EXPECT_EQ(Mat44::Rotation(Normalized(V3(1, -2, 3)), 0), Mat44Identity);
}

TEST(MathRotation, PostRotateIsProductAfter) {
    Mat44 base(V3(1, 2, 3), V3(-4, 0.5f, 6), V3(7, 8, -9), V3(10, -11, 12));
    base(0, 0) = -0.0f;  // even a negative zero survives a zero-angle rotation
    const V3 axis = Normalized(V3(2, -1, 3));
    struct Case {
        const char* name;
        void (*rotate)(Mat44&, float);
        Mat44 (*make)(float);
    };
    const Case cases[] = {
        {"X", [](Mat44& m, float a) { m.RotateX(a); }, &Mat44::RotationX},
        {"Y", [](Mat44& m, float a) { m.RotateY(a); }, &Mat44::RotationY},
        {"Z", [](Mat44& m, float a) { m.RotateZ(a); }, &Mat44::RotationZ},
        {"axis", [](Mat44& m, float a) { m.Rotate(Normalized(V3(2, -1, 3)), a); },
         [](float a) { return Mat44::Rotation(Normalized(V3(2, -1, 3)), a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat44 m = base;
        c.rotate(m, 0.0f);
        EXPECT_EQ(std::bit_cast<uint32_t>(m(0, 0)), std::bit_cast<uint32_t>(-0.0f));
        EXPECT_EQ(m, base);
        c.rotate(m, 0.6f);
        EXPECT_EQ(m, base * c.make(0.6f));
        // The translation turns with the rest.
        EXPECT_EQ(m.GetTranslation(), base.GetTranslation() * Mat33(c.make(0.6f)));
    }
    Mat33 m3(V3(1, 2, 3), V3(-4, 0.5f, 6), V3(7, 8, -9));
    const Mat33 before = m3;
    m3.Rotate(axis, 0.0f);
    EXPECT_EQ(m3, before);
    m3.RotateZ(0.3f);
    m3.RotateX(-0.2f);
    m3.RotateY(1.1f);
    EXPECT_EQ(m3,
              before * Mat33::RotationZ(0.3f) * Mat33::RotationX(-0.2f) * Mat33::RotationY(1.1f));
}

// ---------------------------------------------------------------------------------------------

TEST(MathQuat, AxisAngleInDegrees) {
    const Quat q(ZAxis, 90.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_NEAR(q.z, 0.70710678f, 1e-6f);
    EXPECT_NEAR(q.w, 0.70710678f, 1e-6f);
    const float h = 90.0f * DEGTORAD * 0.5f;
    EXPECT_EQ(q, Quat(0, 0, std::sin(h), std::cos(h)));
    ExpectNear(XAxis * Mat33(q), YAxis);
    ExpectNear(XAxis * Mat44(q), YAxis);
    EXPECT_EQ(Mat44(q), Mat44(Mat33(q)));

    // The axis is used as given; only the flag normalises.
    const Quat raw(V3(0, 0, 2), 90.0f);
    EXPECT_NEAR(raw.Length(), std::sqrt(2.5f), 1e-6f);
    ExpectNear(Quat(V3(0, 0, 2), 90.0f, true),
               Quat(0, 0, 2 / std::sqrt(5.0f), 1 / std::sqrt(5.0f)));
    EXPECT_EQ(Quat(raw, true), Quat(V3(0, 0, 2), 90.0f, true));
    EXPECT_EQ(Quat(raw, false), raw);
    Quat n(0, 3, 0, 4);
    n.Normalize();
    EXPECT_EQ(n, Quat(0, 3.0f * 0.2f, 0, 4.0f * 0.2f));
}

TEST(MathQuat, RotationMatrixRows) {
    // Not normalised first: a scaled quaternion scales the off-identity terms.
    const Mat33 m(Quat(1, 2, 3, 4));
    EXPECT_EQ(m, Mat33(V3(-25, 28, -10), V3(-20, -19, 20), V3(22, 4, -9)));
    EXPECT_EQ(Mat33(QuatIdentity), Mat33Identity);
}

const Quat kQuats[] = {
    QuatIdentity,
    Quat(ZAxis, 90.0f),
    Quat(Normalized(V3(1, 2, 3)), 37.0f),
    Quat(Normalized(V3(-1, 0.5f, 2)), 170.0f),
    Quat(XAxis, 180.0f),
    Quat(Normalized(V3(0.3f, -0.9f, 0.1f)), -250.0f),
};

TEST(MathQuat, ProductMatchesMatrixProduct) {
    for (const Quat& a : kQuats) {
        for (const Quat& b : kQuats) {
            SCOPED_TRACE(::testing::PrintToString(a) + " * " + ::testing::PrintToString(b));
            ExpectNear(Mat33(a * b), Mat33(a) * Mat33(b), 1e-5f);
            Quat inPlace = a;
            inPlace *= b;
            EXPECT_EQ(inPlace, a * b);
        }
    }
    // A quarter turn about X then one about Z takes Y to Z and keeps it there.
    ExpectNear(YAxis * Mat33(Quat(XAxis, 90.0f) * Quat(ZAxis, 90.0f)), ZAxis);
    Mat44 m = Mat44::Translation(V3(1, 0, 0));
    m.Rotate(Quat(ZAxis, 90.0f));
    ExpectNear(V3(0, 0, 0) * m, V3(0, 1, 0));
    Mat33 m3;
    m3.Rotate(Quat(ZAxis, 90.0f));
    EXPECT_EQ(m3, Mat33(Quat(ZAxis, 90.0f)));
}

TEST(MathQuat, FromMatrixRoundTripInEveryBranch) {
    struct Case {
        const char* branch;
        Quat q;
    };
    auto unit = [](Quat q) {
        q.Normalize();
        return q;
    };
    // With a unit quaternion the trace is 4w^2 - 1, so w <= 0.5 leaves the positive-trace branch
    // and the largest of x, y, z picks the diagonal element.
    const Case cases[] = {
        {"trace", Quat(Normalized(V3(1, 2, 3)), 37.0f)},
        {"trace, negative w", unit(Quat(0.1f, -0.2f, 0.3f, -0.9f))},
        {"x largest", unit(Quat(0.9f, 0.3f, -0.1f, 0.2f))},
        {"y largest", unit(Quat(0.3f, -0.9f, 0.1f, 0.2f))},
        {"z largest", unit(Quat(-0.1f, 0.3f, 0.9f, 0.2f))},
        {"half turn about x", Quat(1, 0, 0, 0)},
        {"half turn about y", Quat(0, 1, 0, 0)},
        {"half turn about z", Quat(0, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        const Quat back(Mat33(c.q));
        // q and -q are the same rotation; the result picks one sign.
        ExpectNear(Dot(back, c.q) < 0 ? -back : back, c.q, 1e-6f);
    }
    // Half turns come back exactly.
    for (const Quat& q : {Quat(1, 0, 0, 0), Quat(0, 1, 0, 0), Quat(0, 0, 1, 0)}) {
        EXPECT_EQ(Quat(Mat33(q)), q);
    }
}

// The product and the matrix conversion fix their operation order; these inputs give other bits
// under any other grouping (the cross terms added last, the trace summed left to right, 1/4w
// applied as two steps).
TEST(MathQuat, ArithmeticOrderIsFixed) {
    const Quat a(-0.55f, -0.99f, -0.68f, 0.24f), b(-0.04f, 0.89f, -0.68f, 0.74f);
    EXPECT_EQ(a * b, Quat(a.w * b.x + b.w * a.x + (a.z * b.y - a.y * b.z),
                          a.w * b.y + b.w * a.y + (a.x * b.z - a.z * b.x),
                          a.w * b.z + b.w * a.z + (a.y * b.x - a.x * b.y),
                          a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)));

    const Mat33 t(V3(-0.62f, -0.36f, -0.59f), V3(-0.77f, 0.72f, -0.83f), V3(-0.69f, 0.42f, 0.55f));
    const float w = 0.5f * std::sqrt(t(0, 0) + t(1, 1) + t(2, 2) + 1.0f);
    EXPECT_EQ(Quat(t), Quat((t(1, 2) - t(2, 1)) * 0.25f / w, (t(2, 0) - t(0, 2)) * 0.25f / w,
                            (t(0, 1) - t(1, 0)) * 0.25f / w, w));

    // Trace below 0 and m11 the largest diagonal element: i = 1, j = 2, k = 0.
    const Mat33 n(V3(-0.19f, -0.3f, 0.84f), V3(-0.22f, -0.04f, -0.08f), V3(-0.56f, 0.5f, -0.99f));
    const float r = std::sqrt(n(1, 1) - n(2, 2) - n(0, 0) + 1.0f), h = 0.5f / r;
    EXPECT_EQ(Quat(n), Quat((n(1, 0) + n(0, 1)) * h, r / 2.0f, (n(1, 2) + n(2, 1)) * h,
                            (n(2, 0) - n(0, 2)) * h));
}

TEST(MathQuat, Slerp) {
    const Quat q0 = Quat(Normalized(V3(1, 2, 3)), 30.0f);
    const Quat q1 = Quat(Normalized(V3(-2, 1, 0.5f)), 120.0f);

    const Quat even(0.5f, 0.5f, 0.5f, 0.5f);
    ASSERT_EQ(Dot(even, even), 1.0f);
    EXPECT_EQ(Slerp(even, q1, 0.0f), even);
    EXPECT_EQ(Slerp(even, even, 0.7f), even);  // theta = 0 returns q0 exactly
    ExpectNear(Slerp(q0, q1, 0.0f), q0);
    ExpectNear(Slerp(q0, q1, 1.0f), q1);

    // Halfway about one axis is half the angle.
    ExpectNear(Slerp(Quat(ZAxis, 20.0f), Quat(ZAxis, 100.0f), 0.5f), Quat(ZAxis, 60.0f));
    ExpectNear(Slerp(Quat(ZAxis, 20.0f), Quat(ZAxis, 100.0f), 0.25f), Quat(ZAxis, 40.0f));

    // No flip towards the shorter arc: q and -q travel the long way, through theta = pi.
    ExpectNear(Slerp(q0, -q0, 0.0f), q0);
    ExpectNear(Slerp(q0, -q0, 1.0f), -q0);
    const Quat mid = Slerp(q0, -q0, 0.5f);
    EXPECT_NEAR(mid.Length(), 0.0f, 1e-5f);  // not renormalised

    // Past the antipode of the short way: Slerp towards a 350 degree turn goes through 180.
    ExpectNear(Slerp(QuatIdentity, Quat(ZAxis, 350.0f), 0.5f), Quat(ZAxis, 175.0f), 1e-5f);
}

// A unit quaternion whose dot with itself rounds above 1, where acos would give NaN.
TEST(MathQuat, SlerpOfEqualQuatsSurvivesRounding) {
    Quat q(0.004f, 0.3f, 0.2f, 0.5f);
    q.Normalize();
    ASSERT_GT(Dot(q, q), 1.0f);
    EXPECT_EQ(Slerp(q, q, 0.25f), q);
    const Quat minus = -q;
    ASSERT_LT(Dot(q, minus), -1.0f);
    ExpectNear(Slerp(q, minus, 1.0f), minus);
}

// ---------------------------------------------------------------------------------------------

TEST(MathLookAt, RotationBetweenEqualDirectionsIsIdentity) {
    const V3 dirs[] = {XAxis, YAxis, ZAxis, -ZAxis, Normalized(V3(1, 2, 3))};
    for (const V3& d : dirs) {
        EXPECT_EQ(Mat44::RotationBetween(d, d), Mat44Identity) << d;
        EXPECT_EQ(Mat33::RotationBetween(d, d), Mat33Identity) << d;  // no NaN from a zero axis
    }
    // The Mat44 form also takes near-equal directions as equal.
    EXPECT_EQ(Mat44::RotationBetween(ZAxis, Normalized(V3(0.001f, 0, 1))), Mat44Identity);
    EXPECT_NE(Mat33::RotationBetween(ZAxis, Normalized(V3(0.001f, 0, 1))), Mat33Identity);
}

TEST(MathLookAt, RotationBetweenTurnsAOntoB) {
    struct Case {
        V3 a, b;
    };
    const Case cases[] = {
        {XAxis, YAxis},
        {ZAxis, XAxis},
        {Normalized(V3(1, 2, 3)), ZAxis},
        {Normalized(V3(-1, 0.2f, -0.3f)), Normalized(V3(0.5f, 0.5f, -1))},
        {ZAxis, -ZAxis},  // opposite: a half turn about a perpendicular axis, not NaN
        {XAxis, -XAxis},
        {Normalized(V3(1, 1, 1)), -Normalized(V3(1, 1, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " -> " + ::testing::PrintToString(c.b));
        const Mat44 m = Mat44::RotationBetween(c.a, c.b);
        ExpectNear(c.a * m, c.b, 1e-6f);
        EXPECT_EQ(m.GetTranslation(), V3Zero);
        EXPECT_NEAR(Mat33(m).Determinant(), 1.0f, 1e-5f);
        ExpectNear(c.a * Mat33::RotationBetween(c.a, c.b), c.b, 1e-6f);
    }
    // The axis is a x b normalised, the angle acos(a . b).
    EXPECT_EQ(Mat33::RotationBetween(XAxis, YAxis), Mat33::Rotation(ZAxis, std::acos(0.0f)));
}

// Two distinct unit directions whose dot product rounds above 1, where acos would give NaN.
TEST(MathLookAt, RotationBetweenSurvivesRounding) {
    const V3 a = Normalized(V3(1, 2, 3.001f));
    V3 b = a;
    b.z = std::nextafter(b.z, 2.0f);
    ASSERT_GT(Dot(a, b), 1.0f);
    ASSERT_GT(Cross(a, b).LengthSquared(), 0.0f);
    ExpectNear(Mat33::RotationBetween(a, b), Mat33Identity, 1e-6f);
}

TEST(MathLookAt, CanonicalViewIsIdentity) {
    EXPECT_EQ(Mat44::LookAt(V3(0, 0, 0), V3(0, 0, 5), V3(0, 3, 0)), Mat44Identity);
    EXPECT_EQ(Mat33::LookAt(ZAxis, YAxis), Mat33Identity);
}

TEST(MathLookAt, MapsOriginTargetAndUp) {
    struct Case {
        V3 origin, target, up;
    };
    const Case cases[] = {
        {V3(1, 2, 3), V3(4, 6, 3), V3(1, 2, 10)},    {V3(0, 0, 0), V3(5, 0, 0), V3(0, 1, 0)},
        {V3(-2, 1, 0), V3(-2, 1, -7), V3(-2, 4, 0)},  // looking down -Z, the opposite of +Z
        {V3(0, 0, 0), V3(0, 0, 5), V3(-3, 0, 0)},     // rolled a quarter turn
        {V3(3, -1, 2), V3(0, 2, -1), V3(3, -1, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.origin) + " -> " +
                     ::testing::PrintToString(c.target));
        const Mat44 m = Mat44::LookAt(c.origin, c.target, c.up);
        EXPECT_EQ(Column3(m), V4(0, 0, 0, 1));
        ExpectNear(c.origin * m, V3Zero, 1e-5f);
        ExpectNear(c.target * m, V3(0, 0, (c.target - c.origin).Length()), 1e-5f);
        const V3 up = c.up * m;
        EXPECT_NEAR(up.x, 0.0f, 1e-5f);
        EXPECT_GT(up.y, 0.0f);
        EXPECT_NEAR(Mat33(m).Determinant(), 1.0f, 1e-5f);
        ExpectNear(m * m.RigidInverse(), Mat44Identity, 1e-5f);

        // The direction form gives the same rotation.
        const Mat33 r = Mat33::LookAt(Normalized(c.target - c.origin), c.up - c.origin);
        EXPECT_EQ(r, Mat33(m));
        EXPECT_EQ(m.GetTranslation(), (-c.origin) * r);
    }
}

}  // namespace
}  // namespace kx::math
