#include "vertex/frame_blend_job.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define KX_BLEND_SSE 1
#else
#define KX_BLEND_SSE 0
#endif

namespace kx::graphics {

namespace {

// Per component: x = a + f * (b - a), then either x itself (the first contribution) or
// mean + k * (x - mean). These operations, in this order and without fused multiply-adds, are
// the whole arithmetic: the vector path below performs exactly the same ones per component, so
// every build gives the same bits.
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

#if KX_BLEND_SSE
static_assert(sizeof(FrameVertex) == 6 * sizeof(float) && sizeof(math::V3) == 3 * sizeof(float));

inline __m128 Lerp(const float* a, const float* b, int at, __m128 f) {
    const __m128 va = _mm_loadu_ps(a + at), vb = _mm_loadu_ps(b + at);
    return _mm_add_ps(va, _mm_mul_ps(f, _mm_sub_ps(vb, va)));
}

template <bool First>
inline void Store(float* out, __m128 x, __m128 k) {
    if constexpr (First) {
        _mm_storeu_ps(out, x);
    } else {
        const __m128 mean = _mm_loadu_ps(out);
        _mm_storeu_ps(out, _mm_add_ps(mean, _mm_mul_ps(k, _mm_sub_ps(x, mean))));
    }
}

// Four vertices at a time: 24 interleaved frame floats become 12 position and 12 normal floats.
template <bool First>
size_t BlendVector(const FrameVertex* fa, const FrameVertex* fb, float f, float k, math::V3* pos,
                   math::V3* nor, size_t count) {
    const __m128 vf = _mm_set1_ps(f), vk = _mm_set1_ps(k);
    const size_t groups = count / 4;
    for (size_t g = 0; g < groups; ++g) {
        const float* a = &fa[4 * g].position.x;
        const float* b = &fb[4 * g].position.x;
        const __m128 v0 = Lerp(a, b, 0, vf), v1 = Lerp(a, b, 4, vf), v2 = Lerp(a, b, 8, vf);
        const __m128 v3 = Lerp(a, b, 12, vf), v4 = Lerp(a, b, 16, vf), v5 = Lerp(a, b, 20, vf);
        // v0 .. v5 hold p0 n0 p1 n1 p2 n2 p3 n3 (three floats each); gather the p and the n.
        const __m128 t0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 t1 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 t2 = _mm_shuffle_ps(v3, v4, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 t3 = _mm_shuffle_ps(v4, v5, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 u0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 u1 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 u2 = _mm_shuffle_ps(v3, v4, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 u3 = _mm_shuffle_ps(v4, v5, _MM_SHUFFLE(1, 1, 1, 1));
        float* po = &pos[4 * g].x;
        float* no = &nor[4 * g].x;
        Store<First>(po, _mm_shuffle_ps(v0, t0, _MM_SHUFFLE(2, 0, 1, 0)), vk);
        Store<First>(po + 4, _mm_shuffle_ps(t1, v3, _MM_SHUFFLE(1, 0, 2, 0)), vk);
        Store<First>(po + 8, _mm_shuffle_ps(t2, t3, _MM_SHUFFLE(2, 0, 2, 0)), vk);
        Store<First>(no, _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(2, 0, 2, 0)), vk);
        Store<First>(no + 4, _mm_shuffle_ps(v2, u2, _MM_SHUFFLE(2, 0, 3, 2)), vk);
        Store<First>(no + 8, _mm_shuffle_ps(u3, v5, _MM_SHUFFLE(3, 2, 2, 0)), vk);
    }
    return groups * 4;
}
#endif

template <bool First>
void Blend(const FrameVertex* fa, const FrameVertex* fb, float f, float k, math::V3* pos,
           math::V3* nor, size_t count) {
    size_t done = 0;
#if KX_BLEND_SSE
    done = BlendVector<First>(fa, fb, f, k, pos, nor, count);
#endif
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
