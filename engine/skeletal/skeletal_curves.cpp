#include "skeletal/skeletal_curves.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/simd.h"

namespace kx::graphics {

namespace {

// Newton steps on one cubic segment. Each step must shrink the error, so a sound curve ends in a
// handful; the cap only stops a pathological one from crawling along by single ulps.
constexpr int kMaxNewtonSteps = 64;

// The tangents of interior key i, from its two neighbours. False when they share a time, where
// the slope is undefined: key i then gets zero tangents and the pass stops.
bool InteriorTangents(std::vector<MotionKey>& k, size_t i) {
    const float dt = k[i - 1].time - k[i + 1].time;
    const float dv = k[i - 1].value - k[i + 1].value;
    const float adt = std::fabs(dt);
    if (adt == 0.0f) {
        k[i].outTangent = math::V2();
        k[i].inTangent = math::V2();
        return false;
    }
    const float s = dt / adt;
    const float m = dv / adt;
    const float after = k[i + 1].time - k[i].time;
    const float before = k[i].time - k[i - 1].time;
    k[i].outTangent = math::V2(s * after, m * after);
    k[i].inTangent = math::V2(s * before, m * before);
    return true;
}

// Half the chord from key a to its single neighbour b.
math::V2 HalfChord(const MotionKey& a, const MotionKey& b) {
    return math::V2((a.time - b.time) * 0.5f, (a.value - b.value) * 0.5f);
}

// One coordinate of a cubic Hermite segment: ((A s + B) s + C) s + D.
struct Cubic {
    float a, b, c, d;

    Cubic(float p0, float p1, float t0, float t1)
        : a(2.0f * p0 - 2.0f * p1 + t0 + t1),
          b(3.0f * p1 - 3.0f * p0 - 2.0f * t0 - t1),
          c(t0),
          d(p0) {}

    float At(float s) const { return ((a * s + b) * s + c) * s + d; }
    float Slope(float s) const { return (3.0f * a * s + 2.0f * b) * s + c; }
};

// The parameter at which the time curve of the cubic segment from a to b reaches x: Newton's
// method from the linear guess, as long as each step shrinks the error. A step that does not is
// not taken: where the float grid is coarser than Eps4 (times of thousands of seconds) the error
// cannot reach it, and the failed step can land far outside the segment, where the value curve
// runs away from the keys.
// `time` is the segment's time curve, `start` and `span` its first key's time and its length.
[[gnu::always_inline]] inline float SolveCubicTime(const Cubic& time, float start, float span,
                                                   float x) {
    float s = (x - start) / span;
    float err = x - time.At(s);
    for (int step = 0; std::fabs(err) > math::Eps4 && step < kMaxNewtonSteps; ++step) {
        const float moved = s + err / time.Slope(s);
        const float next = x - time.At(moved);
        if (!(std::fabs(next) < std::fabs(err)))
            break;
        s = moved;
        err = next;
    }
    return s;
}

float SolveTime(const MotionKey& a, const MotionKey& b, float x) {
    const Cubic time(a.time, b.time, -a.outTangent.x, -b.inTangent.x);
    return SolveCubicTime(time, a.time, b.time - a.time, x);
}

[[gnu::always_inline]] inline float CubicValueAt(const MotionKey& a, const MotionKey& b, float s) {
    return Cubic(a.value, b.value, -a.outTangent.y, -b.inTangent.y).At(s);
}

[[gnu::always_inline]] inline float LinearValue(const MotionKey& a, const MotionKey& b,
                                                float fraction) {
    return a.value + fraction * (b.value - a.value);
}

float SegmentValue(const MotionKey& a, const MotionKey& b, float x) {
    switch (a.Mode()) {
        case STEP:
            return a.value;
        case LINEAR:
            return LinearValue(a, b, (x - a.time) / (b.time - a.time));
        default:
            return CubicValueAt(a, b, SolveTime(a, b, x));
    }
}

// Where an evaluation at x ends, found from the key times and the cursor's position alone, so
// that channels sharing their key times share the search.
enum class Found { kLast, kFirst, kCached, kKey, kSegment, kStuck };

struct Location {
    Found found = Found::kStuck;
    int segment = 0;  // the cursor's new index (kKey, kSegment)
    int key = 0;      // the key whose value is the result (kKey, kLast)
};

// Fills `at` in place rather than returning it: a small struct returned by value is put
// together through the stack, which stalls the load that reads it back.
// `t` is an array of n >= 1 key times: those of MotionKeys or a layout's copy of them.
template <typename Times>
[[gnu::always_inline]] inline void LocateIn(const ChannelCursor& c, const Times& t, int n, float x,
                                            Location& at) {
    auto found = [&at](Found f, int segment = 0, int key = 0) {
        at.found = f;
        at.segment = segment;
        at.key = key;
    };
    if (x >= t[n - 1])
        return found(Found::kLast, 0, n - 1);
    if (x <= t[0])
        return found(Found::kFirst);
    if (x == c.time)
        return found(Found::kCached);
    // A cursor from another channel could point outside this one; it only caches a position,
    // so starting from the first key gives the same value.
    int i = c.index >= 0 && c.index < n ? c.index : 0;
    if (t[i] <= x) {
        for (; i < n - 1; ++i) {
            if (t[i] == x)
                return found(Found::kKey, i, i);
            if (t[i + 1] == x)
                return found(Found::kKey, i, i + 1);
            if (t[i + 1] > x)
                return found(Found::kSegment, i);
        }
        return found(Found::kStuck);
    }
    for (int j = i - 1; j >= 0; --j) {
        if (t[j] == x)
            return found(Found::kKey, j, j);
        if (t[j + 1] == x)
            return found(Found::kKey, j, j + 1);
        if (t[j] < x)
            return found(Found::kSegment, j);
    }
    found(Found::kStuck);
}

// The key times of MotionKeys, as LocateIn reads them.
struct KeyTimes {
    const MotionKey* k;
    float operator[](int i) const { return k[i].time; }
};

void Locate(const ChannelCursor& c, std::span<const MotionKey> k, float x, Location& at) {
    LocateIn(c, KeyTimes{k.data()}, static_cast<int>(k.size()), x, at);
}

// The result of a located evaluation, with the cursor moved as the search leaves it; `segment`
// gives the value inside segment at.segment when the search ended there.
template <typename Segment>
float Settle(const Location& at, ChannelCursor& c, std::span<const MotionKey> k, float x,
             Segment&& segment) {
    switch (at.found) {
        case Found::kLast:
            return k[static_cast<size_t>(at.key)].value;
        case Found::kFirst:
            return k[0].value;
        case Found::kCached:
            return c.value;
        case Found::kStuck:
            c.time = x;
            return c.value;
        case Found::kKey:
            c.value = k[static_cast<size_t>(at.key)].value;
            break;
        case Found::kSegment:
            c.value =
                segment(k[static_cast<size_t>(at.segment)], k[static_cast<size_t>(at.segment) + 1]);
            break;
    }
    c.index = at.segment;
    c.time = x;
    return c.value;
}

bool SameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool SameTimes(std::span<const MotionKey> a, std::span<const MotionKey> b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameBits(a[i].time, b[i].time) || !SameBits(a[i].outTangent.x, b[i].outTangent.x) ||
            !SameBits(a[i].inTangent.x, b[i].inTangent.x)) {
            return false;
        }
    }
    return true;
}

// Every channel of the track cubic in segment seg: true when the ten values were written to c,
// four channels per step, each lane doing Cubic's operations in Cubic's order (no fused
// multiply-add), so each value has the bits of CubicValueAt.
bool AllCubic(const BoneTrack& track, size_t seg, float s, float c[CHANNEL_COUNT]) {
    using namespace simd;
    constexpr int kLanes = 12;  // ten channels, padded to three steps of four
    alignas(16) float p0[kLanes] = {}, p1[kLanes] = {}, t0[kLanes] = {}, t1[kLanes] = {};
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const auto& keys = track.channels[i];
        if (keys.empty() || keys[seg].Mode() < CUBIC)
            return false;
        const MotionKey &ka = keys[seg], &kb = keys[seg + 1];
        p0[i] = ka.value;
        p1[i] = kb.value;
        t0[i] = -ka.outTangent.y;
        t1[i] = -kb.inTangent.y;
    }
    alignas(16) float v[kLanes];
    const F4 two = Splat(2.0f), three = Splat(3.0f), ss = Splat(s);
    for (int g = 0; g < kLanes; g += 4) {
        const F4 P0 = LoadAligned(p0 + g), P1 = LoadAligned(p1 + g);
        const F4 T0 = LoadAligned(t0 + g), T1 = LoadAligned(t1 + g);
        // a = 2 p0 - 2 p1 + t0 + t1, b = 3 p1 - 3 p0 - 2 t0 - t1, left to right.
        F4 a = Sub(Mul(two, P0), Mul(two, P1));
        a = Add(Add(a, T0), T1);
        F4 b = Sub(Mul(three, P1), Mul(three, P0));
        b = Sub(Sub(b, Mul(two, T0)), T1);
        // ((a s + b) s + c) s + d with c = t0, d = p0.
        F4 r = Add(Mul(a, ss), b);
        r = Add(Mul(r, ss), T0);
        r = Add(Mul(r, ss), P0);
        StoreAligned(v + g, r);
    }
    for (int i = 0; i < CHANNEL_COUNT; ++i) c[i] = v[i];
    return true;
}

// The channels of a track that shares its key times, evaluated with one search and, inside a
// segment, one solve of the time curve. Each channel's result and cursor are those of its own
// evaluation: the search and the solve read only the times and the time tangents, which are
// bit for bit the same in every channel, and the cursors agree in index and time.
bool EvaluateShared(TrackCursors& cursors, const BoneTrack& track, float x,
                    float c[CHANNEL_COUNT]) {
    int first = -1;
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        if (track.channels[i].empty())
            continue;
        if (first < 0) {
            first = i;
        } else if (cursors[i].index != cursors[first].index ||
                   !SameBits(cursors[i].time, cursors[first].time)) {
            return false;
        }
    }
    if (first < 0)
        return false;
    const std::span<const MotionKey> ref = track.channels[first];
    Location at;
    Locate(cursors[first], ref, x, at);
    if (at.found == Found::kSegment) {
        // Inside a segment every channel takes the same one: its value written out here, the
        // linear fraction and the solve of the time curve made once, when a channel needs them.
        const auto seg = static_cast<size_t>(at.segment);
        const MotionKey &a = ref[seg], &b = ref[seg + 1];
        float fraction = 0.0f, s = 0.0f;
        bool divided = false, solved = false;
        if (ref[seg].Mode() >= CUBIC) {
            s = SolveTime(a, b, x);
            solved = true;
            if (AllCubic(track, seg, s, c)) {
                for (int i = 0; i < CHANNEL_COUNT; ++i) {
                    ChannelCursor& cursor = cursors[i];
                    cursor.value = c[i];
                    cursor.index = at.segment;
                    cursor.time = x;
                }
                return true;
            }
        }
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            const auto& keys = track.channels[i];
            if (keys.empty()) {
                c[i] = ChannelDefault(i);
                continue;
            }
            const MotionKey &ka = keys[seg], &kb = keys[seg + 1];
            float v;
            switch (ka.Mode()) {
                case STEP:
                    v = ka.value;
                    break;
                case LINEAR:
                    if (!divided) {
                        fraction = (x - a.time) / (b.time - a.time);
                        divided = true;
                    }
                    v = LinearValue(ka, kb, fraction);
                    break;
                default:
                    if (!solved) {
                        s = SolveTime(a, b, x);
                        solved = true;
                    }
                    v = CubicValueAt(ka, kb, s);
                    break;
            }
            ChannelCursor& cursor = cursors[i];
            cursor.value = v;
            cursor.index = at.segment;
            cursor.time = x;
            c[i] = v;
        }
        return true;
    }
    auto none = [](const MotionKey&, const MotionKey&) { return 0.0f; };
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const auto& keys = track.channels[i];
        c[i] = keys.empty() ? ChannelDefault(i) : Settle(at, cursors[i], keys, x, none);
    }
    return true;
}

}  // namespace

void ComputeTangents(std::vector<MotionKey>& k) {
    const size_t n = k.size();
    if (n == 1) {
        k[0].inTangent = k[0].outTangent;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (i == 0) {
            k[0].outTangent = HalfChord(k[0], k[1]);
            k[0].inTangent = k[0].outTangent;
        } else if (i == n - 1) {
            k[i].inTangent = HalfChord(k[i - 1], k[i]);
            k[i].outTangent = k[i].inTangent;
        } else if (!InteriorTangents(k, i)) {
            return;
        }
    }
}

float EvaluateChannel(ChannelCursor& cursor, std::span<const MotionKey> k, float x) {
    if (k.empty())
        return 0.0f;
    Location at;
    Locate(cursor, k, x, at);
    return Settle(at, cursor, k, x,
                  [x](const MotionKey& a, const MotionKey& b) { return SegmentValue(a, b, x); });
}

bool SharesKeyTimes(const BoneTrack& track) {
    const std::vector<MotionKey>* ref = nullptr;
    int shared = 0;
    for (const auto& keys : track.channels) {
        if (keys.empty())
            continue;
        if (!ref)
            ref = &keys;
        else if (!SameTimes(*ref, keys))
            return false;
        ++shared;
    }
    return shared > 1;
}

float ChannelDefault(int channel) {
    return (channel >= SCALE_X && channel < ROTATION_X) || channel == ROTATION_W ? 1.0f : 0.0f;
}

std::vector<float> DegenerateRotationTimes(const BoneTrack& track) {
    std::vector<float> times;
    for (int c = ROTATION_X; c <= ROTATION_W; ++c) {
        for (const MotionKey& key : track.channels[c]) {
            if (!std::isnan(key.time))
                times.push_back(key.time);
        }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    TrackCursors cursors;
    std::erase_if(times, [&](float time) {
        float lengthSquared = 0.0f;
        for (int c = ROTATION_X; c <= ROTATION_W; ++c) {
            const auto& keys = track.channels[c];
            const float q =
                keys.empty() ? ChannelDefault(c) : EvaluateChannel(cursors[c], keys, time);
            lengthSquared += q * q;
        }
        return !DegenerateRotation(lengthSquared);
    });
    return times;
}

namespace {

// The lane of each channel in a LaidSegment.
constexpr int kLaneOf[CHANNEL_COUNT] = {4, 5, 6, 7, 8, 9, 0, 1, 2, 3};

}  // namespace

TrackLayout BuildTrackLayout(const BoneTrack& track) {
    TrackLayout layout;
    layout.sharedKeyTimes = SharesKeyTimes(track);
    if (!layout.sharedKeyTimes)
        return layout;
    for (int i = 0; i < CHANNEL_COUNT && layout.firstChannel < 0; ++i) {
        if (!track.channels[i].empty())
            layout.firstChannel = i;
    }
    const auto& ref = track.channels[static_cast<size_t>(layout.firstChannel)];
    layout.times.reserve(ref.size());
    for (const MotionKey& key : ref) layout.times.push_back(key.time);
    layout.segments.resize(ref.size() - 1);
    for (size_t seg = 0; seg + 1 < ref.size(); ++seg) {
        LaidSegment& g = layout.segments[seg];
        const MotionKey &a = ref[seg], &b = ref[seg + 1];
        const Cubic time(a.time, b.time, -a.outTangent.x, -b.inTangent.x);
        g.timeA = time.a;
        g.timeB = time.b;
        g.timeC = time.c;
        g.start = a.time;
        g.span = b.time - a.time;
        g.allCubic = 1;
        for (const auto& keys : track.channels) {
            if (keys.empty() || keys[seg].Mode() < CUBIC)
                g.allCubic = 0;
        }
        if (!g.allCubic)
            continue;
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            const MotionKey &ka = track.channels[i][seg], &kb = track.channels[i][seg + 1];
            const Cubic value(ka.value, kb.value, -ka.outTangent.y, -kb.inTangent.y);
            const int lane = kLaneOf[i];
            g.a[lane] = value.a;
            g.b[lane] = value.b;
            g.c[lane] = value.c;
            g.d[lane] = value.d;
        }
    }
    return layout;
}

namespace {

// True when every cursor has lead's index and the bits of its time. The ten cursors are read
// as 32-bit words, index, value and time in turn, eight rows of four.
bool CursorsAgree(const TrackCursors& cursors, const ChannelCursor& lead) {
    using namespace simd;
    static_assert(sizeof(ChannelCursor) == 12 && sizeof(TrackCursors) == 120);
    const int i = lead.index, t = std::bit_cast<int>(lead.time);
    // Rows starting at word 0, 4 and 8 (and again every 12): the words expected, and which of
    // them are compared (values are not).
    const I4 want[3] = {SetI32(i, 0, t, i), SetI32(0, t, i, 0), SetI32(t, i, 0, t)};
    const I4 read[3] = {SetI32(-1, 0, -1, -1), SetI32(0, -1, -1, 0), SetI32(-1, -1, 0, -1)};
    const auto* bytes = reinterpret_cast<const char*>(cursors.data());
    auto differs = [&](int word, int row) {
        const I4 v = LoadI4(bytes + 4 * word);
        return And(Xor(v, want[row]), read[row]);
    };
    I4 any = Or(differs(0, 0), differs(4, 1));
    any = Or(any, Or(differs(8, 2), differs(12, 0)));
    any = Or(any, Or(differs(16, 1), differs(20, 2)));
    any = Or(any, Or(differs(24, 0), differs(26, 2)));  // words 26-29
    return ByteMask(EqualI32(any, ZeroI4())) == 0xFFFF;
}

// The segment in which a prepared evaluation at x lies when the layout covers it: inside a
// segment where every channel is cubic (so all ten have keys), with cursors that all agree, as
// the shared search needs. Null otherwise: the keys' path then gives the result. Only the
// layout is read, so a layout that no longer fits the keys (changed without KeysChanged) gives
// stale values but reads nothing outside what it holds.
const LaidSegment* PreparedSegment(const TrackCursors& cursors, const TrackLayout& layout, float x,
                                   int& segment) {
    const int n = static_cast<int>(layout.times.size());
    const int first = layout.firstChannel;
    if (n < 2)
        return nullptr;
    const ChannelCursor& lead = cursors[static_cast<size_t>(first)];
    Location at;
    LocateIn(lead, layout.times.data(), n, x, at);
    if (at.found != Found::kSegment)
        return nullptr;
    const LaidSegment* g = &layout.segments[static_cast<size_t>(at.segment)];
    if (!g->allCubic)
        return nullptr;
    if (!CursorsAgree(cursors, lead))
        return nullptr;
    segment = at.segment;
    return g;
}

// SolveCubicTime in each of four lanes, every lane taking the steps the scalar solve takes and
// stopping where it stops; a lane that has stopped, or whose step fails to shrink its error,
// keeps its parameter.
simd::F4 SolveLanes(const LaidSegment* const g[4], simd::F4 x) {
    using namespace simd;
    F4 ta = Load(&g[0]->timeA), tb = Load(&g[1]->timeA);
    F4 tc = Load(&g[2]->timeA), st = Load(&g[3]->timeA);
    Transpose4(ta, tb, tc, st);  // now a, b, c and start of the four segments
    const F4 span = Set(g[0]->span, g[1]->span, g[2]->span, g[3]->span);
    auto at = [&](F4 s) {
        F4 v = Add(Mul(ta, s), tb);
        v = Add(Mul(v, s), tc);
        return Add(Mul(v, s), st);
    };
    const F4 three = Splat(3.0f), two = Splat(2.0f);
    const F4 a3 = Mul(three, ta), b2 = Mul(two, tb);
    const F4 sign = Splat(-0.0f), eps = Splat(math::Eps4);
    F4 s = Div(Sub(x, st), span);
    F4 err = Sub(x, at(s));
    F4 active = Greater(AndNot(sign, err), eps);
    for (int step = 0; SignMask(active) != 0 && step < kMaxNewtonSteps; ++step) {
        const F4 slope = Add(Mul(Add(Mul(a3, s), b2), s), tc);
        const F4 moved = Add(s, Div(err, slope));
        const F4 next = Sub(x, at(moved));
        const F4 better = And(active, Less(AndNot(sign, next), AndNot(sign, err)));
        s = Select(better, moved, s);
        err = Select(better, next, err);
        active = And(better, Greater(AndNot(sign, err), eps));
    }
    return s;
}

}  // namespace

void EvaluateBoneTracks(std::span<const TrackEvaluation> evaluations) {
    for (size_t from = 0; from < evaluations.size(); from += 4) {
        const size_t count = std::min<size_t>(4, evaluations.size() - from);
        // Evaluations that share cursors follow each other in list order.
        bool apart = true;
        for (size_t k = 1; k < count; ++k) {
            for (size_t j = 0; j < k; ++j)
                apart = apart && evaluations[from + k].cursors != evaluations[from + j].cursors;
        }
        if (!apart) {
            for (size_t k = 0; k < count; ++k) EvaluateBoneTracks(evaluations.subspan(from + k, 1));
            continue;
        }
        using namespace simd;
        const TrackEvaluation* lane[4];
        const LaidSegment* g[4];
        int segment[4];
        alignas(16) float x[4];
        int lanes = 0;
        for (size_t k = 0; k < count; ++k) {
            const TrackEvaluation& e = evaluations[from + k];
            const LaidSegment* laid =
                e.layout ? PreparedSegment(*e.cursors, *e.layout, e.time, segment[lanes]) : nullptr;
            if (!laid) {
                *e.out = EvaluateBoneTrack(*e.cursors, *e.track, e.time, e.sharedKeyTimes);
                continue;
            }
            lane[lanes] = &e;
            g[lanes] = laid;
            x[lanes] = e.time;
            ++lanes;
        }
        if (lanes == 0)
            continue;
        for (int k = lanes; k < 4; ++k) {  // unused lanes repeat the first
            g[k] = g[0];
            x[k] = x[0];
        }
        alignas(16) float s[4];
        StoreAligned(s, SolveLanes(g, LoadAligned(x)));
        // ((a s + b) s + c) s + d in each channel lane, Cubic's operations in Cubic's order.
        F4 rotation[4];
        for (int k = 0; k < lanes; ++k) {
            const LaidSegment& seg = *g[k];
            const F4 ss = Splat(s[k]);
            auto lanes4 = [&](int o) {
                F4 v = Add(Mul(LoadAligned(seg.a + o), ss), LoadAligned(seg.b + o));
                v = Add(Mul(v, ss), LoadAligned(seg.c + o));
                return Add(Mul(v, ss), LoadAligned(seg.d + o));
            };
            const F4 r0 = lanes4(0), r1 = lanes4(4), r2 = lanes4(8);
            alignas(16) float v[LaidSegment::kLanes];
            StoreAligned(v, r0);
            StoreAligned(v + 4, r1);
            StoreAligned(v + 8, r2);
            TrackCursors& cursors = *lane[k]->cursors;
#pragma GCC unroll 10
            for (int i = 0; i < CHANNEL_COUNT; ++i) {
                cursors[i].value = v[kLaneOf[i]];
                cursors[i].index = segment[k];
                cursors[i].time = x[k];
            }
            TrackSample& out = *lane[k]->out;
            out.position = math::V3(v[4], v[5], v[6]);
            out.scale = math::V3(v[7], v[8], v[9]);
            rotation[k] = r0;
        }
        for (int k = lanes; k < 4; ++k) rotation[k] = rotation[0];
        // Quat::Normalize per lane: its sum left to right, then the four components by the
        // same factor.
        F4 qx = rotation[0], qy = rotation[1], qz = rotation[2], qw = rotation[3];
        Transpose4(qx, qy, qz, qw);
        F4 sum = Add(Mul(qx, qx), Mul(qy, qy));
        sum = Add(sum, Mul(qz, qz));
        sum = Add(sum, Mul(qw, qw));
        alignas(16) float inv[4], lengthSquared[4];
        StoreAligned(inv, Div(Splat(1.0f), Sqrt(sum)));
        StoreAligned(lengthSquared, sum);
        for (int k = 0; k < lanes; ++k) {
            if (DegenerateRotation(lengthSquared[k]))
                lane[k]->out->rotation = math::QuatIdentity;
            else
                Store(&lane[k]->out->rotation.x, Mul(rotation[k], Splat(inv[k])));
        }
    }
}

TrackSample EvaluateBoneTrack(TrackCursors& cursors, const BoneTrack& track,
                              const TrackLayout& layout, float x) {
    TrackSample sample;
    const TrackEvaluation e{&cursors, &track, &layout, layout.sharedKeyTimes, x, &sample};
    EvaluateBoneTracks({&e, 1});
    return sample;
}

TrackSample EvaluateBoneTrack(TrackCursors& cursors, const BoneTrack& track, float time,
                              bool sharedKeyTimes) {
    float c[CHANNEL_COUNT];
    if (!sharedKeyTimes || !EvaluateShared(cursors, track, time, c)) {
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            const auto& keys = track.channels[i];
            c[i] = keys.empty() ? ChannelDefault(i) : EvaluateChannel(cursors[i], keys, time);
        }
    }
    // The rotation is normalised as Quat::Normalize does it, from the floats in registers: a
    // 16-byte load of four floats just stored one at a time would wait for the stores.
    const float lengthSquared = c[6] * c[6] + c[7] * c[7] + c[8] * c[8] + c[9] * c[9];
    const float inv = 1.0f / std::sqrt(lengthSquared);
    TrackSample sample;
    sample.position = math::V3(c[0], c[1], c[2]);
    sample.scale = math::V3(c[3], c[4], c[5]);
    if (DegenerateRotation(lengthSquared))
        return sample;  // the identity rotation
    sample.rotation = math::Quat(c[6] * inv, c[7] * inv, c[8] * inv, c[9] * inv);
    return sample;
}

}  // namespace kx::graphics
