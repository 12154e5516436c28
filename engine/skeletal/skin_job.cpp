#include "skeletal/skin_job.h"

#include <algorithm>
#include <map>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KX_SKIN_SSE 1
#else
#define KX_SKIN_SSE 0
#endif

// Eight lanes (AVX2) where the processor has them, chosen when the job runs; the build itself
// assumes no more than SSE2. Never fused multiply-adds: the scalar form has none.
#if KX_SKIN_SSE && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KX_SKIN_AVX 1
#define KX_AVX __attribute__((target("avx2")))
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

// Every run and blend of the plan inside the bones, positions and normals.
bool PlanFits(const SkinPlanView& plan, size_t bones, size_t positions, size_t normals) {
    return RunsFit(plan.vertexRunStarts, plan.vertexRuns, bones, positions) &&
           RunsFit(plan.normalRunStarts, plan.normalRuns, bones, normals) &&
           BlendsFit(plan, bones, positions, normals);
}

// Where a skinning reads the bind pose and writes what it moves: the same arrays when it moves a
// copy in place, the mesh's and the state's when each element is written once.
struct Arrays {
    const math::V3* fromPositions;
    math::V3* positions;
    const math::V3* fromNormals;
    math::V3* normals;
};

std::span<const IndexRun> RunsOf(std::span<const uint32_t> starts, std::span<const IndexRun> runs,
                                 size_t b) {
    return runs.subspan(starts[b], starts[b + 1] - starts[b]);
}

// Positions move as points (p * W); normals turn by the 3x3 part of W only and are not
// renormalised, so a bone scale changes their length. The scalar form every lane reproduces.
template <bool Point>
inline math::V3 Moved(const math::V3& v, const math::Mat44& w) {
    if constexpr (Point)
        return v * w;
    else
        return v * math::Mat33(w);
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

// Four consecutive V3 (12 floats), loaded as three registers a = x0 y0 z0 x1, b = y1 z1 x2 y2,
// c = z2 x3 y3 z3, turned into x, y and z registers (five shuffles), transformed, and turned back
// (six) into the three registers stored at `to`, which may be `from`.
template <bool Point>
inline void Transform4(const math::V3* from, math::V3* to, const Lanes& w) {
    const float* f = &from->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 xy = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 yz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    const __m128 x = _mm_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 y = _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 z = _mm_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1));
    const __m128 X = Component<Point>(x, y, z, w, 0);
    const __m128 Y = Component<Point>(x, y, z, w, 1);
    const __m128 Z = Component<Point>(x, y, z, w, 2);
    const __m128 XY = _mm_shuffle_ps(X, Y, _MM_SHUFFLE(2, 0, 2, 0));  // X0 X2 Y0 Y2
    const __m128 YZ = _mm_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 1, 3, 1));  // Y1 Y3 Z1 Z3
    const __m128 ZX = _mm_shuffle_ps(Z, X, _MM_SHUFFLE(3, 1, 2, 0));  // Z0 Z2 X1 X3
    float* t = &to->x;
    _mm_storeu_ps(t, _mm_shuffle_ps(XY, ZX, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(t + 4, _mm_shuffle_ps(YZ, XY, _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_storeu_ps(t + 8, _mm_shuffle_ps(ZX, YZ, _MM_SHUFFLE(3, 1, 3, 1)));
}

template <bool Point>
void MoveRuns(const math::V3* from, math::V3* to, std::span<const IndexRun> runs,
              const math::Mat44& w) {
    const Lanes lanes(w);
    for (const IndexRun& run : runs) {
        const math::V3* p = from + run.first;
        math::V3* q = to + run.first;
        int32_t i = 0;
        for (; i + 4 <= run.count; i += 4) Transform4<Point>(p + i, q + i, lanes);
        for (; i < run.count; ++i) q[i] = Moved<Point>(p[i], w);
    }
}
#else
template <bool Point>
void MoveRuns(const math::V3* from, math::V3* to, std::span<const IndexRun> runs,
              const math::Mat44& w) {
    for (const IndexRun& run : runs) {
        for (int32_t i = 0; i < run.count; ++i)
            to[run.first + i] = Moved<Point>(from[run.first + i], w);
    }
}
#endif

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
    __m128 Moved(const math::Mat44& m) const {
        return Apply<Point>(x, y, z, m);
    }

    template <bool Point>
    __m128 Weighted(const BlendOf& b, int k, const math::Mat44* worlds) const {
        return _mm_mul_ps(_mm_set1_ps(b.weight[k]), Moved<Point>(worlds[b.bone[k]]));
    }
};

inline void Store(math::V3& v, __m128 sum) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), sum);
    _mm_store_ss(&v.z, _mm_movehl_ps(sum, sum));
}

template <bool Point>
inline void Blend(const math::V3& from, math::V3& to, const BlendOf& b, const math::Mat44* worlds) {
    const Splat s(from);
    __m128 sum = s.Weighted<Point>(b, 0, worlds);
    for (int k = 1; k < b.count; ++k) sum = _mm_add_ps(sum, s.Weighted<Point>(b, k, worlds));
    Store(to, sum);
}

inline void BlendWithNormal(const math::V3& fromP, const math::V3& fromN, math::V3& p, math::V3& n,
                            const BlendOf& b, const math::Mat44* worlds) {
    const Splat sp(fromP), sn(fromN);
    __m128 position = sp.Weighted<true>(b, 0, worlds);
    __m128 normal = sn.Weighted<false>(b, 0, worlds);
    for (int k = 1; k < b.count; ++k) {
        position = _mm_add_ps(position, sp.Weighted<true>(b, k, worlds));
        normal = _mm_add_ps(normal, sn.Weighted<false>(b, k, worlds));
    }
    Store(p, position);
    Store(n, normal);
}

// A vertex and its one normal moved by one bone, four lanes each.
inline void MovePair(const math::V3& fromP, const math::V3& fromN, math::V3& p, math::V3& n,
                     const math::Mat44& w) {
    Store(p, Splat(fromP).Moved<true>(w));
    Store(n, Splat(fromN).Moved<false>(w));
}
#else
template <bool Point>
inline void Blend(const math::V3& from, math::V3& to, const BlendOf& b, const math::Mat44* worlds) {
    math::V3 sum = Moved<Point>(from, worlds[b.bone[0]]) * b.weight[0];
    for (int k = 1; k < b.count; ++k)
        sum = sum + Moved<Point>(from, worlds[b.bone[k]]) * b.weight[k];
    to = sum;
}

inline void BlendWithNormal(const math::V3& fromP, const math::V3& fromN, math::V3& p, math::V3& n,
                            const BlendOf& b, const math::Mat44* worlds) {
    Blend<true>(fromP, p, b, worlds);
    Blend<false>(fromN, n, b, worlds);
}

inline void MovePair(const math::V3& fromP, const math::V3& fromN, math::V3& p, math::V3& n,
                     const math::Mat44& w) {
    p = Moved<true>(fromP, w);
    n = Moved<false>(fromN, w);
}
#endif

#if KX_SKIN_AVX
// Eight vectors a register: each element of a matrix's 3x3 part and translation in all eight
// lanes, made once per bone.
struct Lanes8 {
    __m256 m[4][3];

    KX_AVX explicit Lanes8(const math::Mat44& w) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] = _mm256_set1_ps(w(r, c));
        }
    }
};

template <bool Point>
KX_AVX inline __m256 Component8(__m256 x, __m256 y, __m256 z, const Lanes8& w, int c) {
    __m256 t = _mm256_mul_ps(x, w.m[0][c]);
    t = _mm256_add_ps(t, _mm256_mul_ps(y, w.m[1][c]));
    t = _mm256_add_ps(t, _mm256_mul_ps(z, w.m[2][c]));
    if constexpr (Point)
        t = _mm256_add_ps(t, w.m[3][c]);
    return t;
}

// Two halves of 128 bits from f and f + 12 floats: the shuffles work inside each half, so the low
// half does vectors 0..3 and the high half 4..7, each as Transform4 does its four.
KX_AVX inline __m256 LoadHalves(const float* f) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 12), 1);
}

KX_AVX inline void StoreHalves(float* f, __m256 v) {
    _mm_storeu_ps(f, _mm256_castps256_ps128(v));
    _mm_storeu_ps(f + 12, _mm256_extractf128_ps(v, 1));
}

template <bool Point>
KX_AVX inline void Transform8(const math::V3* from, math::V3* to, const Lanes8& w) {
    const float* f = &from->x;
    const __m256 a = LoadHalves(f), b = LoadHalves(f + 4), c = LoadHalves(f + 8);
    const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
    const __m256 x = _mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
    const __m256 y = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 z = _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1));
    const __m256 X = Component8<Point>(x, y, z, w, 0);
    const __m256 Y = Component8<Point>(x, y, z, w, 1);
    const __m256 Z = Component8<Point>(x, y, z, w, 2);
    const __m256 XY = _mm256_shuffle_ps(X, Y, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 YZ = _mm256_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 ZX = _mm256_shuffle_ps(Z, X, _MM_SHUFFLE(3, 1, 2, 0));
    float* t = &to->x;
    StoreHalves(t, _mm256_shuffle_ps(XY, ZX, _MM_SHUFFLE(2, 0, 2, 0)));
    StoreHalves(t + 4, _mm256_shuffle_ps(YZ, XY, _MM_SHUFFLE(3, 1, 2, 0)));
    StoreHalves(t + 8, _mm256_shuffle_ps(ZX, YZ, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Eight at a time, then four, then one by one.
template <bool Point>
KX_AVX void MoveRunsWide(const math::V3* from, math::V3* to, std::span<const IndexRun> runs,
                         const math::Mat44& w) {
    const Lanes8 wide(w);
    Lanes narrow(w);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) narrow.m[r][c] = _mm256_castps256_ps128(wide.m[r][c]);
    }
    for (const IndexRun& run : runs) {
        const math::V3* p = from + run.first;
        math::V3* q = to + run.first;
        int32_t i = 0;
        for (; i + 8 <= run.count; i += 8) Transform8<Point>(p + i, q + i, wide);
        if (i + 4 <= run.count) {
            Transform4<Point>(p + i, q + i, narrow);
            i += 4;
        }
        for (; i < run.count; ++i) q[i] = Moved<Point>(p[i], w);
    }
}

// A position and its normal side by side, the position in the low four lanes and the normal
// in the high four, so that each bone takes one pass for both. Where the position adds the
// translation the normal adds -0, which leaves every value as it is (x + -0 is x, -0 included):
// each half has the bits of the four-lane form. No fused multiply-add: the target is AVX2 alone.
struct WidePair {
    __m256 x, y, z;

    KX_AVX WidePair(const math::V3& p, const math::V3& n) {
        const __m256 v = _mm256_setr_ps(p.x, p.y, p.z, 0.0f, n.x, n.y, n.z, 0.0f);
        Split(v);
    }
    // From four floats at each: the fourth lane, the next vector's x, is moved and never stored.
    KX_AVX WidePair(const float* p, const float* n) {
        Split(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(n), 1));
    }

    KX_AVX void Split(__m256 v) {
        x = _mm256_permute_ps(v, _MM_SHUFFLE(0, 0, 0, 0));
        y = _mm256_permute_ps(v, _MM_SHUFFLE(1, 1, 1, 1));
        z = _mm256_permute_ps(v, _MM_SHUFFLE(2, 2, 2, 2));
    }

    // Row r in both halves.
    KX_AVX static __m256 Row(const math::Mat44& m, int r) {
        return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&m.row[r].x));
    }

    KX_AVX __m256 Moved(const math::Mat44& m) const {
        __m256 t = _mm256_mul_ps(x, Row(m, 0));
        t = _mm256_add_ps(t, _mm256_mul_ps(y, Row(m, 1)));
        t = _mm256_add_ps(t, _mm256_mul_ps(z, Row(m, 2)));
        return _mm256_add_ps(t, _mm256_blend_ps(Row(m, 3), _mm256_set1_ps(-0.0f), 0xF0));
    }

    KX_AVX __m256 Moved(const SkinScratch::PairRows& m) const {
        __m256 t = _mm256_mul_ps(x, _mm256_load_ps(m.lanes[0]));
        t = _mm256_add_ps(t, _mm256_mul_ps(y, _mm256_load_ps(m.lanes[1])));
        t = _mm256_add_ps(t, _mm256_mul_ps(z, _mm256_load_ps(m.lanes[2])));
        return _mm256_add_ps(t, _mm256_load_ps(m.lanes[3]));
    }

    KX_AVX __m256 Weighted(const BlendOf& b, int k, const math::Mat44* worlds) const {
        return _mm256_mul_ps(_mm256_broadcast_ss(&b.weight[k]), Moved(worlds[b.bone[k]]));
    }
};

KX_AVX inline void StorePair(math::V3& p, math::V3& n, __m256 pair) {
    Store(p, _mm256_castps256_ps128(pair));
    Store(n, _mm256_extractf128_ps(pair, 1));
}

KX_AVX inline void BlendWithNormalWide(const math::V3& fromP, const math::V3& fromN, math::V3& p,
                                       math::V3& n, const BlendOf& b, const math::Mat44* worlds) {
    const WidePair v(fromP, fromN);
    // Two to four bones, written out: a loop would wait on each vertex's count.
    __m256 sum = _mm256_add_ps(v.Weighted(b, 0, worlds), v.Weighted(b, 1, worlds));
    if (b.count > 2)
        sum = _mm256_add_ps(sum, v.Weighted(b, 2, worlds));
    if (b.count > 3)
        sum = _mm256_add_ps(sum, v.Weighted(b, 3, worlds));
    StorePair(p, n, sum);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Whether a job asking for eight lanes gets them here.
bool UseWide(bool wide) {
#if KX_SKIN_AVX
    return wide && HasAvx2();
#else
    (void)wide;
    return false;
#endif
}

// What bone b carries, moved by its world matrix w.
using BoneMover = void (*)(const SkinPlanView& plan, size_t b, const math::Mat44& w,
                           const Arrays& a);

void MoveBone(const SkinPlanView& plan, size_t b, const math::Mat44& w, const Arrays& a) {
    MoveRuns<true>(a.fromPositions, a.positions, RunsOf(plan.vertexRunStarts, plan.vertexRuns, b),
                   w);
    MoveRuns<false>(a.fromNormals, a.normals, RunsOf(plan.normalRunStarts, plan.normalRuns, b), w);
}

// Every bone's runs, in bone order: the order does not matter when each element is written once.
void MoveBones(const SkinPlanView& plan, const math::Mat44* worlds, size_t bones, const Arrays& a) {
    for (size_t b = 0; b < bones; ++b) MoveBone(plan, b, worlds[b], a);
}

// Gathered vertices one after the other, each with its bone's matrix.
void MoveGathered(const GatheredVertices& gathered, const math::Mat44* worlds, const Arrays& a) {
    const int32_t* bone = gathered.bones.data();
    for (const GatheredRun& run : gathered.runs) {
        for (int32_t i = 0; i < run.count; ++i) {
            const int32_t v = run.vertex + i, n = run.normal + i;
            MovePair(a.fromPositions[v], a.fromNormals[n], a.positions[v], a.normals[n],
                     worlds[*bone++]);
        }
    }
}

#if KX_SKIN_AVX
KX_AVX void MoveBoneWide(const SkinPlanView& plan, size_t b, const math::Mat44& w,
                         const Arrays& a) {
    MoveRunsWide<true>(a.fromPositions, a.positions,
                       RunsOf(plan.vertexRunStarts, plan.vertexRuns, b), w);
    MoveRunsWide<false>(a.fromNormals, a.normals, RunsOf(plan.normalRunStarts, plan.normalRuns, b),
                        w);
}

KX_AVX void MoveBonesWide(const SkinPlanView& plan, const math::Mat44* worlds, size_t bones,
                          const Arrays& a) {
    for (size_t b = 0; b < bones; ++b) MoveBoneWide(plan, b, worlds[b], a);
}

// A gathered vertex reads four floats at its position and at its normal where both have one
// more element after them, three where not. It writes four at its position where one follows:
// the fourth, the next position's x, is written again later, by the run's next vertex, a later
// run (runs go by vertex index) or a blend (blends come after), as every position is written
// once. Its normal likewise inside a run, and after it when the runs' normals go by index too.
// Inside a run, vertex and normal follow from the run's start: addresses that wait on no load
// let the processor run ahead of the stores.
KX_AVX void MoveGatheredWide(const GatheredVertices& gathered, const math::Mat44* worlds,
                             size_t bones, SkinScratch::PairRows* rows, const Arrays& a,
                             size_t positions, size_t normals) {
    for (size_t b = 0; b < bones; ++b) {
        for (int r = 0; r < 4; ++r) _mm256_store_ps(rows[b].lanes[r], WidePair::Row(worlds[b], r));
        _mm256_store_ps(rows[b].lanes[3], _mm256_blend_ps(_mm256_load_ps(rows[b].lanes[3]),
                                                          _mm256_set1_ps(-0.0f), 0xF0));
    }
    const int32_t* bone = gathered.bones.data();
    for (const GatheredRun& run : gathered.runs) {
        const math::V3* fromP = a.fromPositions + run.vertex;
        const math::V3* fromN = a.fromNormals + run.normal;
        math::V3* toP = a.positions + run.vertex;
        math::V3* toN = a.normals + run.normal;
        const size_t count = static_cast<size_t>(run.count);
        // The vertices whose four-float reads and writes stay inside the arrays and the run's
        // own elements (or, rising, those written later).
        const bool lastHasMore = static_cast<size_t>(run.vertex) + count < positions &&
                                 static_cast<size_t>(run.normal) + count < normals &&
                                 gathered.risingNormals;
        const size_t fast = lastHasMore ? count : count - 1;
        size_t i = 0;
        for (; i < fast; ++i) {
            const __m256 moved = WidePair(&fromP[i].x, &fromN[i].x).Moved(rows[bone[i]]);
            _mm_storeu_ps(&toP[i].x, _mm256_castps256_ps128(moved));
            _mm_storeu_ps(&toN[i].x, _mm256_extractf128_ps(moved, 1));
        }
        for (; i < count; ++i) {
            const bool more = static_cast<size_t>(run.vertex) + i + 1 < positions &&
                              static_cast<size_t>(run.normal) + i + 1 < normals;
            StorePair(toP[i], toN[i],
                      more ? WidePair(&fromP[i].x, &fromN[i].x).Moved(rows[bone[i]])
                           : WidePair(fromP[i], fromN[i]).Moved(rows[bone[i]]));
        }
        bone += count;
    }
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
                                                 const Arrays& a) {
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
        const int32_t v = vertices[i];
        uint32_t n = starts[i];
        const uint32_t end = starts[i + 1];
        if (end - n == 1) {
            Pair(a.fromPositions[v], a.fromNormals[listed[n]], a.positions[v], a.normals[listed[n]],
                 b, worlds);
            continue;
        }
        Blend<true>(a.fromPositions[v], a.positions[v], b, worlds);
        for (; n < end; ++n)
            Blend<false>(a.fromNormals[listed[n]], a.normals[listed[n]], b, worlds);
    }
}

#if KX_SKIN_AVX
KX_AVX void BlendVerticesWide(const SkinPlanView& plan, const SkinScratch& scratch, bool everyBone,
                              const Arrays& a) {
    BlendVertices<BlendWithNormalWide>(plan, scratch, everyBone, a);
}
#endif

void BlendAll(const SkinPlanView& plan, const SkinScratch& scratch, bool everyBone, bool wide,
              const Arrays& a) {
#if KX_SKIN_AVX
    if (wide)
        return BlendVerticesWide(plan, scratch, everyBone, a);
#endif
    BlendVertices<BlendWithNormal>(plan, scratch, everyBone, a);
}

bool Blended(const SkeletalMesh& mesh, int32_t v) {
    return v >= 0 && static_cast<size_t>(v) < mesh.influences.size() &&
           mesh.influences[static_cast<size_t>(v)].count >= 2;
}

// What a walk composes and moves: the bones and their nodes, the plan, the scratch.
struct Walk {
    std::span<const Bone> bones;
    std::span<const BoneNode> nodes;
    const SkinPlanView& plan;
    SkinScratch& scratch;
};

// Composes the world matrix of every bone the walk from `first` reaches, marking it reached, and
// hands each to `mover` (when there is one) as soon as it is final; the number of bones reached.
// False when the walk meets a broken link.
bool ComposeWorlds(const Walk& walk, int32_t first, const math::Mat44& parent, BoneMover mover,
                   const Arrays& a, size_t& visits) {
    const std::span<math::Mat44> worlds = walk.scratch.worlds;
    const std::span<uint8_t> reached(walk.scratch.reached.data(), walk.bones.size());
    std::fill(reached.begin(), reached.end(), uint8_t{0});
    visits = 0;
    // A parent's world matrix is final before any of its children is visited.
    return WalkBones(walk.bones, first, walk.scratch.walk, [&](int32_t b, int32_t up) {
        const math::Mat44& parentWorld = up < 0 ? parent : worlds[up];
        // A copy: the stores into positions may not be assumed to leave worlds alone.
        const math::Mat44 w = worlds[b] = Compose(walk.nodes[b].matrix, parentWorld);
        reached[b] = 1;
        ++visits;
        if (mover)
            mover(walk.plan, static_cast<size_t>(b), w, a);
    });
}

// The copy-then-move skinning of a plan that fits: each bone's runs moved in place as the walk
// reaches it, then the blended vertices.
bool MoveInPlace(const Walk& walk, int32_t first, const math::Mat44& parent, bool wide,
                 const Arrays& a) {
    if (!walk.bones.empty() && (first < 0 || first >= std::ssize(walk.bones)))
        return false;
    wide = UseWide(wide);
    BoneMover mover = MoveBone;
#if KX_SKIN_AVX
    if (wide)
        mover = MoveBoneWide;
#endif
    size_t visits = 0;
    if (!ComposeWorlds(walk, first, parent, mover, a, visits))
        return false;
    BlendAll(walk.plan, walk.scratch, visits == walk.bones.size(), wide, a);
    return true;
}

bool ScratchFits(const SkinScratch* scratch, size_t bones) {
    return scratch && scratch->worlds.size() >= bones && scratch->walk.size() >= bones &&
           scratch->reached.size() >= bones;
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

BoneChains::BoneChains(const SkeletalMesh& mesh, std::vector<int32_t>* chainOfPosition) {
    const size_t positions = mesh.positions.size();
    if (chainOfPosition)
        chainOfPosition->assign(positions, -1);
    std::vector<int32_t> order, stack(mesh.bones.size());
    if (!WalkBones(mesh.bones, 0, stack, [&](int32_t b, int32_t) { order.push_back(b); }))
        return;
    auto moves = [&](int32_t v) {
        return v >= 0 && static_cast<size_t>(v) < positions && !Blended(mesh, v);
    };
    // Each position's entries, then the bones of those with two or more, in walk order.
    std::vector<uint32_t> entries(positions, 0);
    for (const int32_t b : order) {
        for (const int32_t v : mesh.bones[static_cast<size_t>(b)].vertices) {
            if (moves(v))
                ++entries[static_cast<size_t>(v)];
        }
    }
    std::vector<uint32_t> at(positions + 1, 0);
    for (size_t v = 0; v < positions; ++v) at[v + 1] = at[v] + (entries[v] > 1 ? entries[v] : 0);
    std::vector<int32_t> chainBones(at[positions]);
    std::vector<uint32_t> filled(at.begin(), at.end() - 1);
    for (const int32_t b : order) {
        for (const int32_t v : mesh.bones[static_cast<size_t>(b)].vertices) {
            if (moves(v) && entries[static_cast<size_t>(v)] > 1)
                chainBones[filled[static_cast<size_t>(v)]++] = b;
        }
    }
    std::map<std::vector<int32_t>, int32_t> found;
    for (size_t v = 0; v < positions; ++v) {
        if (entries[v] < 2)
            continue;
        std::vector<int32_t> chain(chainBones.begin() + at[v], chainBones.begin() + at[v + 1]);
        const auto [it, added] = found.emplace(std::move(chain), static_cast<int32_t>(Count()));
        if (added) {
            if (starts.empty())
                starts.push_back(0);
            bones.insert(bones.end(), it->first.begin(), it->first.end());
            starts.push_back(static_cast<uint32_t>(bones.size()));
        }
        if (chainOfPosition)
            (*chainOfPosition)[v] = it->second;
    }
}

bool BoneChains::Compose(std::span<math::Mat44> palette, size_t boneCount) const {
    if (palette.size() != boneCount + Count())
        return false;
    for (const int32_t b : bones) {
        if (b < 0 || static_cast<size_t>(b) >= boneCount)
            return false;
    }
    for (size_t c = 0; c < Count(); ++c) {
        math::Mat44 product = palette[static_cast<size_t>(bones[starts[c]])];
        for (uint32_t k = starts[c] + 1; k < starts[c + 1]; ++k)
            product = graphics::Compose(product, palette[static_cast<size_t>(bones[k])]);
        palette[boneCount + c] = product;
    }
    return true;
}

bool SkinJob::Validate() const {
    const size_t n = bones.size();
    if (nodes.size() != n || !ScratchFits(scratch, n) ||
        !PlanFits(plan, n, positions.size(), normals.size())) {
        return false;
    }
    return WalkBones(bones, 0, scratch->walk, [](int32_t, int32_t) {});
}

bool SkinJob::Run() const {
    return Run(0, math::Mat44Identity);
}

bool SkinJob::Run(int32_t first, const math::Mat44& parent) const {
    if (!Validate())
        return false;
    return MoveInPlace({bones, nodes, plan, *scratch}, first, parent, wide,
                       {positions.data(), positions.data(), normals.data(), normals.data()});
}

PreparedSkin::PreparedSkin(const SkeletalMesh& mesh)
    : plan(mesh),
      bones(mesh.bones.size()),
      positions(mesh.positions.size()),
      normals(mesh.normals.size()) {
    const SkinPlanView view = plan.View();
    std::vector<int32_t> stack(bones);
    size_t visits = 0;
    if (!PlanFits(view, bones, positions, normals) ||
        !WalkBones(mesh.bones, 0, stack, [&](int32_t, int32_t) { ++visits; })) {
        return;
    }
    path = SkinPath::kInPlace;
    // Reading the bind pose and writing each element once needs every bone reached (a bone that
    // is not keeps its vertices in the bind pose) and every position and normal written exactly
    // once: by one run or by one blend.
    if (visits != bones)
        return;
    std::vector<uint8_t> writes(positions + normals, 0);
    const auto count = [&](size_t i) {
        writes[i] = static_cast<uint8_t>(std::min(writes[i] + 1, 2));
    };
    size_t rigid = 0;
    for (const IndexRun& run : view.vertexRuns) {
        rigid += static_cast<size_t>(run.count);
        for (int32_t i = 0; i < run.count; ++i) count(static_cast<size_t>(run.first + i));
    }
    for (const IndexRun& run : view.normalRuns) {
        for (int32_t i = 0; i < run.count; ++i)
            count(positions + static_cast<size_t>(run.first + i));
    }
    for (const int32_t v : view.blendedVertices) count(static_cast<size_t>(v));
    for (const int32_t n : view.blendedNormals) count(positions + static_cast<size_t>(n));
    if (std::any_of(writes.begin(), writes.end(), [](uint8_t w) { return w != 1; }))
        return;
    path = SkinPath::kRuns;
    // Short runs (a mesh whose bones own scattered vertices) cost a loop each; vertex by vertex
    // with each one's bone costs none, when each rigid vertex has its one normal to go with it.
    if (rigid >= kShortRun * view.vertexRuns.size())
        return;
    std::vector<int32_t> boneOf(positions, -1), normalOf(positions, -1);
    for (size_t b = 0; b < bones; ++b) {
        for (const int32_t v : mesh.bones[b].vertices) {
            if (Blended(mesh, v))
                continue;
            const auto& list = mesh.vertexNormalLists[static_cast<size_t>(v)];
            if (list.size() != 1)
                return;
            boneOf[static_cast<size_t>(v)] = static_cast<int32_t>(b);
            normalOf[static_cast<size_t>(v)] = list.front();
        }
    }
    // Runs of consecutive vertices with consecutive normals, by vertex index.
    int32_t lastNormal = -1;
    gathered.risingNormals = true;
    for (size_t v = 0; v < positions; ++v) {
        if (boneOf[v] < 0)
            continue;
        const int32_t vertex = static_cast<int32_t>(v), normal = normalOf[v];
        GatheredRun* last = gathered.runs.empty() ? nullptr : &gathered.runs.back();
        if (last && last->vertex + last->count == vertex && last->normal + last->count == normal)
            ++last->count;
        else
            gathered.runs.push_back({vertex, normal, 1});
        gathered.bones.push_back(boneOf[v]);
        gathered.risingNormals = gathered.risingNormals && normal > lastNormal;
        lastNormal = normal;
    }
    path = SkinPath::kGather;
}

bool PreparedSkin::Fits(size_t meshBones, std::span<const BoneNode> nodes,
                        const SkinScratch& scratch, size_t positionCount, size_t normalCount) const {
    return path != SkinPath::kRefused && meshBones == bones && nodes.size() == bones &&
           positionCount == positions && normalCount == normals && ScratchFits(&scratch, bones);
}

bool PreparedSkin::Skin(const SkeletalMesh& mesh, std::span<const BoneNode> nodes,
                        SkinScratch& scratch, std::vector<math::V3>& outPositions,
                        std::vector<math::V3>& outNormals, bool wide) const {
    const SkinPlanView view = plan.View();
    const Walk walk{mesh.bones, nodes, view, scratch};
    const bool fits =
        Fits(mesh.bones.size(), nodes, scratch, mesh.positions.size(), mesh.normals.size());
    // A walk that meets a broken link stops after moving what it reached: the bind pose again.
    const auto inPlace = [&] {
        outPositions = mesh.positions;
        outNormals = mesh.normals;
        if (fits && MoveInPlace(walk, 0, math::Mat44Identity, wide,
                                {outPositions.data(), outPositions.data(), outNormals.data(),
                                 outNormals.data()})) {
            return true;
        }
        outPositions = mesh.positions;
        outNormals = mesh.normals;
        return false;
    };
    if (path == SkinPath::kRefused || path == SkinPath::kInPlace || !fits)
        return inPlace();
    outPositions.resize(positions);
    outNormals.resize(normals);
    const Arrays a{mesh.positions.data(), outPositions.data(), mesh.normals.data(),
                   outNormals.data()};
    size_t visits = 0;
    // Links changed since the mesh was prepared: the walk decides, as for any other mesh.
    if (!ComposeWorlds(walk, 0, math::Mat44Identity, nullptr, a, visits) || visits != bones)
        return inPlace();
    wide = UseWide(wide);
    const math::Mat44* worlds = scratch.worlds.data();
#if KX_SKIN_AVX
    if (wide) {
        if (path == SkinPath::kGather) {
            if (scratch.pairRows.size() < bones)
                scratch.pairRows.resize(bones);
            MoveGatheredWide(gathered, worlds, bones, scratch.pairRows.data(), a, positions,
                             normals);
        } else {
            MoveBonesWide(view, worlds, bones, a);
        }
        BlendAll(view, scratch, true, wide, a);
        return true;
    }
#endif
    if (path == SkinPath::kGather)
        MoveGathered(gathered, worlds, a);
    else
        MoveBones(view, worlds, bones, a);
    BlendAll(view, scratch, true, wide, a);
    return true;
}

bool PreparedSkin::SkinBones(std::span<const Bone> meshBones, std::span<const BoneNode> nodes,
                             SkinScratch& scratch, int32_t first, const math::Mat44& parent,
                             std::span<math::V3> outPositions, std::span<math::V3> outNormals,
                             bool wide) const {
    if (!Fits(meshBones.size(), nodes, scratch, outPositions.size(), outNormals.size()))
        return false;
    const SkinPlanView view = plan.View();
    return MoveInPlace(
        {meshBones, nodes, view, scratch}, first, parent, wide,
        {outPositions.data(), outPositions.data(), outNormals.data(), outNormals.data()});
}

}  // namespace kx::graphics
