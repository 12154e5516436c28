// The pose loop's inlined arithmetic against the math types' own: the same bits for ordinary
// values and for those where a shortcut would show (signed zeros, equal arcs, NaN, infinity).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "foundation/math.h"
#include "skeletal/bone_math.h"

namespace {

using namespace kx::graphics;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(BoneMath, PoseSlerpGivesSlerpsBits) {
    const Quat a = Quat(V3(0.3f, 1, 0.2f), 40, true), b = Quat(V3(-1, 0.5f, 0), 75, true);
    const Quat zeros(-0.0f, 0.0f, -0.0f, 1.0f);
    const struct {
        Quat q0, q1;
        float t;
    } cases[] = {
        {a, b, 0.5f},  {a, b, 0.25f}, {a, b, 0.0f},    {a, b, 1.0f},     {b, a, 0.5f},
        {a, a, 0.5f},  {a, -a, 0.5f}, {zeros, b, 0.5f}, {zeros, b, 1.0f}, {a, zeros, 0.0f},
        {a, b, kNaN},  {a, b, -0.0f}, {a, Quat(kNaN, 0, 0, 1), 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(SameBits(PoseSlerp(c.q0, c.q1, c.t), kx::math::Slerp(c.q0, c.q1, c.t)));
    }
}

// PoseBoneMatrix is Compose(Compose(to, P), from) with P as the pose builds it; Compose is the
// math types' product.
TEST(BoneMath, PoseBoneMatrixGivesTheProductsBits) {
    const Mat44 to = Mat44::LookAt(V3(0.1f, 0.2f, 0.3f), V3(0.4f, 1.2f, 0.1f), V3(0, 0.2f, 1));
    const Mat44 from = to.RigidInverse();
    const struct {
        V3 scale;
        Quat rotation;
        V3 position;
    } cases[] = {
        {V3(1, 1, 1), Quat(V3(0.3f, 1, 0.2f), 40, true), V3(0.5f, -0.25f, 2)},
        {V3(-0.0f, 2, 0.5f), Quat(-0.0f, 0.0f, -0.0f, 1.0f), V3(-0.0f, 0, -0.0f)},
        {V3(1, 1, 1), Quat(0, 0, 0, 0), V3()},
        {V3(kInf, 1, 1), Quat(V3(1, 0, 0), 90, true), V3(1, 2, 3)},
        {V3(1, kNaN, 1), Quat(kNaN, 0, 0, 1), V3(0, kNaN, 0)},
    };
    for (const auto& c : cases) {
        using kx::math::V4;
        Mat44 m = Mat44(V4(c.scale.x, 0, 0, 0), V4(0, c.scale.y, 0, 0), V4(0, 0, c.scale.z, 0),
                        V4(0, 0, 0, 1)) * Mat44(c.rotation);
        m.SetTranslation(c.position);
        const Mat44 want = to * m * from;
        EXPECT_TRUE(SameBits(PoseBoneMatrix(c.scale, c.rotation, c.position, to, from), want));
        EXPECT_TRUE(SameBits(Compose(Compose(to, m), from), want));
    }
}

}  // namespace
