// The matrix and rotation arithmetic of the pose and skin loops, written out so that it inlines
// into them, each function giving the bits of the math types' own operations.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/math.h"
#include "foundation/simd.h"

namespace kx::graphics {

// The four rows of a matrix held in registers.
struct Rows {
    simd::F4 r[4];
};

[[gnu::always_inline]] inline Rows LoadRows(const math::Mat44& m) {
    return {{simd::Load(&m.row[0].x), simd::Load(&m.row[1].x), simd::Load(&m.row[2].x),
             simd::Load(&m.row[3].x)}};
}

[[gnu::always_inline]] inline void StoreRows(const Rows& m, math::Mat44& out) {
    for (int i = 0; i < 4; ++i) simd::Store(&out.row[i].x, m.r[i]);
}

// Row i of Compose(a, b) from a's row i spread over four registers: ai.x b0 + ai.y b1 + ai.z b2,
// plus b3 in row 3, column 3 then 0 (1 in row 3).
[[gnu::always_inline]] inline simd::F4 ComposeRow(int i, simd::F4 x, simd::F4 y, simd::F4 z,
                                                  const Rows& b) {
    using namespace simd;
    const F4 keep = AsF4(SetI32(-1, -1, -1, 0));
    F4 t = Mul(x, b.r[0]);
    t = Add(t, Mul(y, b.r[1]));
    t = Add(t, Mul(z, b.r[2]));
    if (i == 3)
        return Or(And(Add(t, b.r[3]), keep), Set(0, 0, 0, 1.0f));
    return And(t, keep);
}

// Compose(a, b), a read from memory.
[[gnu::always_inline]] inline Rows ComposeRows(const math::Mat44& a, const Rows& b) {
    Rows r;
    for (int i = 0; i < 4; ++i) {
        const math::V4& ai = a.row[i];
        r.r[i] = ComposeRow(i, simd::Splat(ai.x), simd::Splat(ai.y), simd::Splat(ai.z), b);
    }
    return r;
}

// Compose(a, b), a in registers.
[[gnu::always_inline]] inline Rows ComposeRows(const Rows& a, const Rows& b) {
    Rows r;
    for (int i = 0; i < 4; ++i) {
        const simd::F4 ai = a.r[i];
        r.r[i] = ComposeRow(i, simd::SplatLane<0>(ai), simd::SplatLane<1>(ai),
                            simd::SplatLane<2>(ai), b);
    }
    return r;
}

// a * b as math::Mat44's product computes it (the same operations in the same order, so the
// same bits), written out for the pose and skin loops, which compose a few matrices per bone.
[[gnu::always_inline]] inline math::Mat44 Compose(const math::Mat44& a, const math::Mat44& b) {
    math::Mat44 r;
    StoreRows(ComposeRows(a, LoadRows(b)), r);
    return r;
}

// A posed bone's local matrix: Compose(Compose(toBoneSpace, P), fromBoneSpace), where P is the
// diagonal scale matrix composed with Mat44(rotation), its translation then set to position.
// Every row stays in registers from the rotation's terms to the result.
[[gnu::always_inline]] inline math::Mat44 PoseBoneMatrix(const math::V3& scale,
                                                         const math::Quat& rotation,
                                                         const math::V3& position,
                                                         const math::Mat44& toBoneSpace,
                                                         const math::Mat44& fromBoneSpace) {
    math::V3 q[3];
    math::detail::QuatRotationRows(rotation, q);
    using simd::Set, simd::Splat;
    const Rows turn = {{Set(q[0].x, q[0].y, q[0].z, 0.0f), Set(q[1].x, q[1].y, q[1].z, 0.0f),
                        Set(q[2].x, q[2].y, q[2].z, 0.0f), Set(0, 0, 0, 1.0f)}};
    // The scale matrix's rows, its zeros included: each adds its (signed) zero terms.
    const simd::F4 zero = simd::Zero();
    Rows pose;
    pose.r[0] = ComposeRow(0, Splat(scale.x), zero, zero, turn);
    pose.r[1] = ComposeRow(1, zero, Splat(scale.y), zero, turn);
    pose.r[2] = ComposeRow(2, zero, zero, Splat(scale.z), turn);
    pose.r[3] = Set(position.x, position.y, position.z, 1.0f);
    math::Mat44 r;
    StoreRows(ComposeRows(ComposeRows(toBoneSpace, pose), LoadRows(fromBoneSpace)), r);
    return r;
}

// math::Slerp(q0, q1, t), bit for bit: the same calls on the same arguments. When t is 1/2 the
// two arcs' angles are the same float, so their sine and its share are taken once.
[[gnu::always_inline]] inline math::Quat PoseSlerp(const math::Quat& q0, const math::Quat& q1,
                                                   float t) {
    const float theta = std::acos(math::detail::ClampCosine(math::Dot(q0, q1)));
    if (theta < math::Eps4)
        return q0;
    const float sinTheta = std::sin(theta);
    const float before = (1.0f - t) * theta, after = t * theta;
    const float wBefore = std::sin(before) / sinTheta;
    const float wAfter = std::bit_cast<uint32_t>(after) == std::bit_cast<uint32_t>(before)
                             ? wBefore
                             : std::sin(after) / sinTheta;
    return q0 * wBefore + q1 * wAfter;
}

}  // namespace kx::graphics
