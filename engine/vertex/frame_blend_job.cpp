#include "vertex/frame_blend_job.h"

#include "foundation/simd.h"

namespace kx::graphics {

namespace {

// Per component: x = a + f * (b - a), then either x itself (the first contribution) or
// mean + k * (x - mean). These operations, in this order and without fused multiply-adds, are
// the whole arithmetic: the four-lane path below performs exactly the same ones per component,
// so every build gives the same bits.
template <bool First>
void BlendScalar(const FrameVertex* fa, const FrameVertex* fb, float f, float k, math::V3* pos,
                 math::V3* nor, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        const float l[6] = {fa[i].position.x + f * (fb[i].position.x - fa[i].position.x),
                            fa[i].position.y + f * (fb[i].position.y - fa[i].position.y),
                            fa[i].position.z + f * (fb[i].position.z - fa[i].position.z),
                            fa[i].normal.x + f * (fb[i].normal.x - fa[i].normal.x),
                            fa[i].normal.y + f * (fb[i].normal.y - fa[i].normal.y),
                            fa[i].normal.z + f * (fb[i].normal.z - fa[i].normal.z)};
        if constexpr (First) {
            pos[i] = {l[0], l[1], l[2]};
            nor[i] = {l[3], l[4], l[5]};
        } else {
            pos[i].x += k * (l[0] - pos[i].x);
            pos[i].y += k * (l[1] - pos[i].y);
            pos[i].z += k * (l[2] - pos[i].z);
            nor[i].x += k * (l[3] - nor[i].x);
            nor[i].y += k * (l[4] - nor[i].y);
            nor[i].z += k * (l[5] - nor[i].z);
        }
    }
}

using namespace simd;

static_assert(sizeof(FrameVertex) == 6 * sizeof(float) && sizeof(math::V3) == 3 * sizeof(float));

inline F4 Lerp(const float* a, const float* b, int at, F4 f) {
    const F4 va = Load(a + at), vb = Load(b + at);
    return Add(va, Mul(f, Sub(vb, va)));
}

template <bool First>
inline void StoreBlended(float* out, F4 x, F4 k) {
    if constexpr (First) {
        Store(out, x);
    } else {
        const F4 mean = Load(out);
        Store(out, Add(mean, Mul(k, Sub(x, mean))));
    }
}

// Four vertices at a time: 24 interleaved frame floats become 12 position and 12 normal floats.
template <bool First>
size_t BlendVector(const FrameVertex* fa, const FrameVertex* fb, float f, float k, math::V3* pos,
                   math::V3* nor, size_t count) {
    const F4 vf = Splat(f), vk = Splat(k);
    const size_t groups = count / 4;
    for (size_t g = 0; g < groups; ++g) {
        const float* a = &fa[4 * g].position.x;
        const float* b = &fb[4 * g].position.x;
        const F4 v0 = Lerp(a, b, 0, vf), v1 = Lerp(a, b, 4, vf), v2 = Lerp(a, b, 8, vf);
        const F4 v3 = Lerp(a, b, 12, vf), v4 = Lerp(a, b, 16, vf), v5 = Lerp(a, b, 20, vf);
        // v0 .. v5 hold p0 n0 p1 n1 p2 n2 p3 n3 (three floats each); gather the p and the n.
        const F4 t0 = Shuffle<2, 2, 2, 2>(v0, v1);
        const F4 t1 = Shuffle<3, 3, 0, 0>(v1, v2);
        const F4 t2 = Shuffle<2, 2, 2, 2>(v3, v4);
        const F4 t3 = Shuffle<3, 3, 0, 0>(v4, v5);
        const F4 u0 = Shuffle<3, 3, 0, 0>(v0, v1);
        const F4 u1 = Shuffle<1, 1, 1, 1>(v1, v2);
        const F4 u2 = Shuffle<3, 3, 0, 0>(v3, v4);
        const F4 u3 = Shuffle<1, 1, 1, 1>(v4, v5);
        float* po = &pos[4 * g].x;
        float* no = &nor[4 * g].x;
        StoreBlended<First>(po, Shuffle<0, 1, 0, 2>(v0, t0), vk);
        StoreBlended<First>(po + 4, Shuffle<0, 2, 0, 1>(t1, v3), vk);
        StoreBlended<First>(po + 8, Shuffle<0, 2, 0, 2>(t2, t3), vk);
        StoreBlended<First>(no, Shuffle<0, 2, 0, 2>(u0, u1), vk);
        StoreBlended<First>(no + 4, Shuffle<2, 3, 0, 2>(v2, u2), vk);
        StoreBlended<First>(no + 8, Shuffle<0, 2, 2, 3>(u3, v5), vk);
    }
    return groups * 4;
}

template <bool First>
void Blend(const FrameVertex* fa, const FrameVertex* fb, float f, float k, math::V3* pos,
           math::V3* nor, size_t count) {
    const size_t done = BlendVector<First>(fa, fb, f, k, pos, nor, count);
    BlendScalar<First>(fa, fb, f, k, pos, nor, done, count);
}

}  // namespace

bool FrameBlendJob::Run() const {
    if (!Validate())
        return false;
    const FrameVertex* fa = frames[static_cast<size_t>(from)].vertices.data();
    const FrameVertex* fb = frames[static_cast<size_t>(to)].vertices.data();
    // Most pairs of an update join a mean that already holds something.
    if (blendedWeight != 0.0f) {
        Blend<false>(fa, fb, fraction, weight / TotalWeight(), positions.data(), normals.data(),
                     positions.size());
    } else {
        Blend<true>(fa, fb, fraction, 0.0f, positions.data(), normals.data(), positions.size());
    }
    return true;
}

}  // namespace kx::graphics
