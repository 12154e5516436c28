#include "skeletal/skin_job.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KX_SKIN_SSE 1
#else
#define KX_SKIN_SSE 0
#endif

// Eight lanes where the processor has them, chosen when the job runs; the build itself assumes
// no more than SSE2.
#if KX_SKIN_SSE && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KX_SKIN_AVX 1
#define KX_AVX __attribute__((target("avx")))
#else
#define KX_SKIN_AVX 0
#endif

namespace kx::graphics {

namespace {

// Appends index to the runs, extending the last run when index follows it.
void AddIndex(std::vector<IndexRun>& runs, size_t bonesFirstRun, int32_t index) {
    if (runs.size() > bonesFirstRun) {
        IndexRun& last = runs.back();
        if (static_cast<int64_t>(last.first) + last.count == index && last.first >= 0) {
            ++last.count;
            return;
        }
    }
    runs.push_back({index, 1});
}

bool RunsFit(std::span<const uint32_t> starts, std::span<const IndexRun> runs, size_t bones,
             size_t elements) {
    if (starts.size() != bones + 1 || starts.front() != 0 || starts.back() != runs.size())
        return false;
    for (size_t b = 0; b < bones; ++b) {
        if (starts[b] > starts[b + 1])
            return false;
    }
    for (const IndexRun& run : runs) {
        if (run.first < 0 || run.count < 0 ||
            static_cast<uint64_t>(run.first) + static_cast<uint64_t>(run.count) > elements) {
            return false;
        }
    }
    return true;
}

// The top bit of the result is clear when every value v lies in lo <= v <= hi and set when one
// does not (0 <= lo <= hi): in 32-bit unsigned arithmetic, v - lo and hi - v both stay below
// 2^31 exactly for the values inside. No branches, four values at a time: the blend checks run
// every frame over every blended vertex.
uint32_t Strays(std::span<const int32_t> values, int32_t lo, int32_t hi) {
    // Signed and unsigned forms of one type may be read through each other.
    const auto* v = reinterpret_cast<const uint32_t*>(values.data());
    const auto l = static_cast<uint32_t>(lo), h = static_cast<uint32_t>(hi);
    uint32_t strays = 0;
    size_t i = 0;
#if KX_SKIN_SSE
    const __m128i vl = _mm_set1_epi32(lo), vh = _mm_set1_epi32(hi);
    __m128i a = _mm_setzero_si128(), b = a;
    for (; i + 8 <= values.size(); i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 4));
        a = _mm_or_si128(a, _mm_or_si128(_mm_sub_epi32(x, vl), _mm_sub_epi32(vh, x)));
        b = _mm_or_si128(b, _mm_or_si128(_mm_sub_epi32(y, vl), _mm_sub_epi32(vh, y)));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_or_si128(a, b));
    strays = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
    for (; i < values.size(); ++i) strays |= (v[i] - l) | (h - v[i]);
    return strays;
}

// Every value an index into `size` elements (none when size is 0).
bool Below(std::span<const int32_t> values, size_t size) {
    if (size == 0)
        return values.empty();
    const auto last = static_cast<int32_t>(std::min<size_t>(size, size_t{1} << 31) - 1);
    return (Strays(values, 0, last) >> 31) == 0;
}

// starts[0] is 0, the last is `end`, and none is below the one before: with every start below
// 2^31, the difference of two neighbours has its top bit set exactly when they fall.
bool Rising(std::span<const uint32_t> starts, size_t end) {
    if (starts.empty() || starts.front() != 0 || starts.back() != end || end >= (size_t{1} << 31))
        return false;
    const uint32_t* s = starts.data();
    uint32_t strays = starts.back();
    size_t i = 0;
#if KX_SKIN_SSE
    __m128i a = _mm_setzero_si128();
    for (; i + 5 <= starts.size(); i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        a = _mm_or_si128(a, _mm_or_si128(x, _mm_sub_epi32(next, x)));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), a);
    strays |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
    for (; i + 1 < starts.size(); ++i) strays |= s[i] | (s[i + 1] - s[i]);
    return (strays >> 31) == 0;
}

// Every blended vertex inside the positions with 2..4 influences and every bone slot (used or
// not) naming a bone, and its normals a rising range of blendedNormals inside the normals.
bool BlendsFit(const SkinPlanView& plan, size_t bones, size_t positions, size_t normals) {
    const size_t n = plan.blendedVertices.size();
    if (plan.blendedCounts.size() != n || plan.blendedBones.size() != kBlendSlots * n ||
        plan.blendedWeights.size() != kBlendSlots * n || plan.blendedNormalStarts.size() != n + 1)
        return false;
    return Below(plan.blendedVertices, positions) &&
           (Strays(plan.blendedCounts, 2, kBlendSlots) >> 31) == 0 &&
           Below(plan.blendedBones, bones) && Below(plan.blendedNormals, normals) &&
           Rising(plan.blendedNormalStarts, plan.blendedNormals.size());
}

#if KX_SKIN_SSE
// Each element of a matrix's 3x3 part and translation in all four lanes, for four vectors at
// once; made once per bone, so the loop reads no matrix.
struct Lanes {
    __m128 m[4][3];

    explicit Lanes(const math::Mat44& w) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] = _mm_set1_ps(w(r, c));
        }
    }
};

// One component of v * M for four vectors: ((x m0c + y m1c) + z m2c) + m3c, the operations and
// order of the scalar form, so every lane has the bits of the scalar result. Directions (normals)
// leave out the translation.
template <bool Point>
inline __m128 Component(__m128 x, __m128 y, __m128 z, const Lanes& w, int c) {
    __m128 t = _mm_mul_ps(x, w.m[0][c]);
    t = _mm_add_ps(t, _mm_mul_ps(y, w.m[1][c]));
    t = _mm_add_ps(t, _mm_mul_ps(z, w.m[2][c]));
    if constexpr (Point)
        t = _mm_add_ps(t, w.m[3][c]);
    return t;
}

// Four consecutive V3 (12 floats) in place: loaded as three registers, turned into x, y and z
// registers, transformed, and stored back the same way.
template <bool Point>
inline void Transform4(math::V3* p, const Lanes& w) {
    float* f = &p->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3.
    const __m128 x =
        _mm_shuffle_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 0, 0)),
                       _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y =
        _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                       _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z =
        _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                       _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 X = Component<Point>(x, y, z, w, 0);
    const __m128 Y = Component<Point>(x, y, z, w, 1);
    const __m128 Z = Component<Point>(x, y, z, w, 2);
    _mm_storeu_ps(
        f, _mm_shuffle_ps(_mm_shuffle_ps(X, Y, _MM_SHUFFLE(0, 0, 0, 0)),
                          _mm_shuffle_ps(Z, X, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(_mm_shuffle_ps(Y, Z, _MM_SHUFFLE(1, 1, 1, 1)),
                                        _mm_shuffle_ps(X, Y, _MM_SHUFFLE(2, 2, 2, 2)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(_mm_shuffle_ps(Z, X, _MM_SHUFFLE(3, 3, 2, 2)),
                                        _mm_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 3, 3, 3)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
}
#endif

// Positions move as points (p * W); normals turn by the 3x3 part of W only and are not
// renormalised, so a bone scale changes their length.
template <bool Point>
void TransformRuns(math::V3* base, std::span<const IndexRun> runs, const math::Mat44& w) {
#if KX_SKIN_SSE
    const Lanes lanes(w);
#endif
    const math::Mat33 r(w);
    for (const IndexRun& run : runs) {
        math::V3* p = base + run.first;
        int32_t i = 0;
#if KX_SKIN_SSE
        for (; i + 4 <= run.count; i += 4) Transform4<Point>(p + i, lanes);
#endif
        for (; i < run.count; ++i) {
            if constexpr (Point)
                p[i] = p[i] * w;
            else
                p[i] = p[i] * r;
        }
    }
}

// A blended vertex as the loop reads it: its count and its kBlendSlots bones and weights.
struct BlendOf {
    int32_t count;
    const int32_t* bone;
    const float* weight;
};

// The weighted sum over a blended vertex's bones of what each world matrix makes of v: as a
// point (p * W) or a direction (v times the 3x3 part), sum = w0 t0, then sum + wk tk in bone
// order. Vertices are done one at a time, the three components in one register: four lanes
// across vertices would need each lane's matrices gathered element by element, which costs more
// than it saves. A vertex with one normal (the usual case) is blended with it in one pass, each
// bone's rows and weight read once for both.
#if KX_SKIN_SSE
template <bool Point>
inline __m128 Apply(__m128 x, __m128 y, __m128 z, const math::Mat44& m) {
    __m128 t = _mm_mul_ps(x, _mm_loadu_ps(&m.row[0].x));
    t = _mm_add_ps(t, _mm_mul_ps(y, _mm_loadu_ps(&m.row[1].x)));
    t = _mm_add_ps(t, _mm_mul_ps(z, _mm_loadu_ps(&m.row[2].x)));
    if constexpr (Point)
        t = _mm_add_ps(t, _mm_loadu_ps(&m.row[3].x));
    return t;
}

// Each component of v in all four lanes.
struct Splat {
    __m128 x, y, z;

    explicit Splat(const math::V3& v)
        : x(_mm_set1_ps(v.x)), y(_mm_set1_ps(v.y)), z(_mm_set1_ps(v.z)) {}

    template <bool Point>
    __m128 Weighted(const BlendOf& b, int k, const math::Mat44* worlds) const {
        return _mm_mul_ps(_mm_set1_ps(b.weight[k]), Apply<Point>(x, y, z, worlds[b.bone[k]]));
    }
};

inline void Store(math::V3& v, __m128 sum) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), sum);
    _mm_store_ss(&v.z, _mm_movehl_ps(sum, sum));
}

template <bool Point>
inline void Blend(math::V3& v, const BlendOf& b, const math::Mat44* worlds) {
    const Splat s(v);
    __m128 sum = s.Weighted<Point>(b, 0, worlds);
    for (int k = 1; k < b.count; ++k) sum = _mm_add_ps(sum, s.Weighted<Point>(b, k, worlds));
    Store(v, sum);
}

inline void BlendWithNormal(math::V3& p, math::V3& n, const BlendOf& b, const math::Mat44* worlds) {
    const Splat sp(p), sn(n);
    __m128 position = sp.Weighted<true>(b, 0, worlds);
    __m128 normal = sn.Weighted<false>(b, 0, worlds);
    for (int k = 1; k < b.count; ++k) {
        position = _mm_add_ps(position, sp.Weighted<true>(b, k, worlds));
        normal = _mm_add_ps(normal, sn.Weighted<false>(b, k, worlds));
    }
    Store(p, position);
    Store(n, normal);
}
#else
template <bool Point>
inline math::V3 Apply(const math::V3& v, const math::Mat44& m) {
    if constexpr (Point)
        return v * m;
    else
        return v * math::Mat33(m);
}

template <bool Point>
inline void Blend(math::V3& v, const BlendOf& b, const math::Mat44* worlds) {
    math::V3 sum = Apply<Point>(v, worlds[b.bone[0]]) * b.weight[0];
    for (int k = 1; k < b.count; ++k) sum = sum + Apply<Point>(v, worlds[b.bone[k]]) * b.weight[k];
    v = sum;
}

inline void BlendWithNormal(math::V3& p, math::V3& n, const BlendOf& b, const math::Mat44* worlds) {
    Blend<true>(p, b, worlds);
    Blend<false>(n, b, worlds);
}
#endif

#if KX_SKIN_AVX
// A position and its one normal side by side, the position in the low four lanes and the normal
// in the high four, so that each bone takes one pass for both. Where the position adds the
// translation the normal adds -0, which leaves every value as it is (x + -0 is x, -0 included):
// each half has the bits of the four-lane form. No fused multiply-add: the target is AVX alone.
struct WidePair {
    __m256 x, y, z;

    KX_AVX WidePair(const math::V3& p, const math::V3& n) {
        const __m256 v = _mm256_setr_ps(p.x, p.y, p.z, 0.0f, n.x, n.y, n.z, 0.0f);
        x = _mm256_permute_ps(v, _MM_SHUFFLE(0, 0, 0, 0));
        y = _mm256_permute_ps(v, _MM_SHUFFLE(1, 1, 1, 1));
        z = _mm256_permute_ps(v, _MM_SHUFFLE(2, 2, 2, 2));
    }

    // Row r in both halves.
    KX_AVX static __m256 Row(const math::Mat44& m, int r) {
        return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m.row[r].x));
    }

    KX_AVX __m256 Weighted(const BlendOf& b, int k, const math::Mat44* worlds) const {
        const math::Mat44& m = worlds[b.bone[k]];
        __m256 t = _mm256_mul_ps(x, Row(m, 0));
        t = _mm256_add_ps(t, _mm256_mul_ps(y, Row(m, 1)));
        t = _mm256_add_ps(t, _mm256_mul_ps(z, Row(m, 2)));
        t = _mm256_add_ps(t, _mm256_blend_ps(Row(m, 3), _mm256_set1_ps(-0.0f), 0xF0));
        return _mm256_mul_ps(_mm256_broadcast_ss(&b.weight[k]), t);
    }
};

KX_AVX inline void BlendWithNormalWide(math::V3& p, math::V3& n, const BlendOf& b,
                                       const math::Mat44* worlds) {
    const WidePair v(p, n);
    // Two to four bones, written out: a loop would wait on each vertex's count.
    __m256 sum = _mm256_add_ps(v.Weighted(b, 0, worlds), v.Weighted(b, 1, worlds));
    if (b.count > 2)
        sum = _mm256_add_ps(sum, v.Weighted(b, 2, worlds));
    if (b.count > 3)
        sum = _mm256_add_ps(sum, v.Weighted(b, 3, worlds));
    Store(p, _mm256_castps256_ps128(sum));
    Store(n, _mm256_extractf128_ps(sum, 1));
}

bool HasAvx() {
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
#endif

bool AllReached(const BlendOf& b, const uint8_t* reached) {
    for (int k = 0; k < b.count; ++k) {
        if (!reached[b.bone[k]])
            return false;
    }
    return true;
}

// `everyBone`: the walk reached all bones, so no vertex needs the check. `pair` blends a
// position with its one normal.
template <auto Pair>
[[gnu::always_inline]] inline void BlendVertices(const SkinPlanView& plan,
                                                 const SkinScratch& scratch, bool everyBone,
                                                 math::V3* positions, math::V3* normals) {
    const math::Mat44* worlds = scratch.worlds.data();
    const int32_t* vertices = plan.blendedVertices.data();
    const int32_t* counts = plan.blendedCounts.data();
    const int32_t* bones = plan.blendedBones.data();
    const float* weights = plan.blendedWeights.data();
    const uint32_t* starts = plan.blendedNormalStarts.data();
    const int32_t* listed = plan.blendedNormals.data();
    for (size_t i = 0; i < plan.blendedVertices.size(); ++i) {
        const BlendOf b{counts[i], bones + kBlendSlots * i, weights + kBlendSlots * i};
        if (!everyBone && !AllReached(b, scratch.reached.data()))
            continue;
        math::V3& p = positions[vertices[i]];
        uint32_t n = starts[i];
        const uint32_t end = starts[i + 1];
        if (end - n == 1) {
            Pair(p, normals[listed[n]], b, worlds);
            continue;
        }
        Blend<true>(p, b, worlds);
        for (; n < end; ++n) Blend<false>(normals[listed[n]], b, worlds);
    }
}

#if KX_SKIN_AVX
KX_AVX void BlendVerticesWide(const SkinPlanView& plan, const SkinScratch& scratch, bool everyBone,
                              math::V3* positions, math::V3* normals) {
    BlendVertices<BlendWithNormalWide>(plan, scratch, everyBone, positions, normals);
}
#endif

void BlendAll(const SkinPlanView& plan, const SkinScratch& scratch, bool everyBone, bool wide,
              math::V3* positions, math::V3* normals) {
#if KX_SKIN_AVX
    if (wide && HasAvx())
        return BlendVerticesWide(plan, scratch, everyBone, positions, normals);
#endif
    (void)wide;
    BlendVertices<BlendWithNormal>(plan, scratch, everyBone, positions, normals);
}

bool Blended(const SkeletalMesh& mesh, int32_t v) {
    return v >= 0 && static_cast<size_t>(v) < mesh.influences.size() &&
           mesh.influences[static_cast<size_t>(v)].count >= 2;
}

}  // namespace

SkinPlan::SkinPlan(const SkeletalMesh& mesh) {
    const auto& lists = mesh.vertexNormalLists;
    // Normals some list turns, so that no blended vertex turns them again.
    std::vector<uint8_t> turned(mesh.normals.size(), 0);
    auto mark = [&](int32_t n) {
        if (n >= 0 && static_cast<size_t>(n) < turned.size())
            turned[static_cast<size_t>(n)] = 1;
    };
    for (const Bone& bone : mesh.bones) {
        vertexRunStarts.push_back(static_cast<uint32_t>(vertexRuns.size()));
        normalRunStarts.push_back(static_cast<uint32_t>(normalRuns.size()));
        const size_t firstVertexRun = vertexRuns.size(), firstNormalRun = normalRuns.size();
        for (const int32_t v : bone.vertices) {
            if (Blended(mesh, v))
                continue;
            AddIndex(vertexRuns, firstVertexRun, v);
            if (v < 0 || static_cast<size_t>(v) >= lists.size()) {
                normalRuns.push_back({-1, 1});
                continue;
            }
            for (const int32_t n : lists[static_cast<size_t>(v)]) {
                AddIndex(normalRuns, firstNormalRun, n);
                mark(n);
            }
        }
    }
    vertexRunStarts.push_back(static_cast<uint32_t>(vertexRuns.size()));
    normalRunStarts.push_back(static_cast<uint32_t>(normalRuns.size()));

    blendedNormalStarts.push_back(0);
    for (size_t v = 0; v < mesh.influences.size(); ++v) {
        const auto vertex = static_cast<int32_t>(v);
        if (!Blended(mesh, vertex))
            continue;
        const VertexInfluences& in = mesh.influences[v];
        blendedVertices.push_back(vertex);
        blendedCounts.push_back(in.count);
        for (int k = 0; k < kBlendSlots; ++k) {
            const bool used = k < std::min<int>(in.count, kBlendSlots);
            blendedBones.push_back(used ? in.bone[k] : 0);
            blendedWeights.push_back(used ? in.weight[k] : 0.0f);
        }
        if (v < lists.size()) {
            for (const int32_t n : lists[v]) {
                const bool inRange = n >= 0 && static_cast<size_t>(n) < turned.size();
                if (inRange && turned[static_cast<size_t>(n)])
                    continue;
                blendedNormals.push_back(n);  // one out of range fails Validate
                mark(n);
            }
        }
        blendedNormalStarts.push_back(static_cast<uint32_t>(blendedNormals.size()));
    }
}

bool SkinJob::Validate() const {
    const size_t n = bones.size();
    if (nodes.size() != n || !scratch || scratch->worlds.size() < n || scratch->walk.size() < n ||
        scratch->reached.size() < n)
        return false;
    if (!RunsFit(plan.vertexRunStarts, plan.vertexRuns, n, positions.size()) ||
        !RunsFit(plan.normalRunStarts, plan.normalRuns, n, normals.size()) ||
        !BlendsFit(plan, n, positions.size(), normals.size())) {
        return false;
    }
    return WalkBones(bones, 0, scratch->walk, [](int32_t, int32_t) {});
}

bool SkinJob::Run() const {
    return Run(0, math::Mat44Identity);
}

bool SkinJob::Run(int32_t first, const math::Mat44& parent) const {
    if (!Validate() || (!bones.empty() && (first < 0 || first >= std::ssize(bones))))
        return false;
    const std::span<math::Mat44> worlds = scratch->worlds;
    const std::span<uint8_t> reached(scratch->reached.data(), bones.size());
    std::fill(reached.begin(), reached.end(), uint8_t{0});
    size_t visits = 0;
    // A parent's world matrix is final before any of its children is visited.
    const bool walked = WalkBones(bones, first, scratch->walk, [&](int32_t b, int32_t up) {
        const math::Mat44& parentWorld = up < 0 ? parent : worlds[up];
        // A copy: the stores into positions may not be assumed to leave worlds alone.
        const math::Mat44 w = worlds[b] = Compose(nodes[b].matrix, parentWorld);
        reached[b] = 1;
        ++visits;
        const uint32_t v0 = plan.vertexRunStarts[b], v1 = plan.vertexRunStarts[b + 1];
        const uint32_t n0 = plan.normalRunStarts[b], n1 = plan.normalRunStarts[b + 1];
        TransformRuns<true>(positions.data(), plan.vertexRuns.subspan(v0, v1 - v0), w);
        TransformRuns<false>(normals.data(), plan.normalRuns.subspan(n0, n1 - n0), w);
    });
    if (!walked)
        return false;
    BlendAll(plan, *scratch, visits == bones.size(), wide, positions.data(), normals.data());
    return true;
}

}  // namespace kx::graphics
