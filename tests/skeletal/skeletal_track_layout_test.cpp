// The prepared evaluation of bone tracks (TrackLayout) against each channel evaluated on its own
// from its keys: samples and cursors must agree bit for bit, on tracks of every shape, at times
// that reach every outcome of the search, and after the keys change under a playing state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/track_data.h"
#include "skeletal/skeletal_curves.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/scratch_dir.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using kx::test::Keys;

// EvaluateBoneTrack as its header says it: each channel alone, the rotation normalised.
TrackSample ChannelByChannel(TrackCursors& cursors, const BoneTrack& track, float time) {
    float c[CHANNEL_COUNT];
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const auto& keys = track.channels[i];
        c[i] = keys.empty() ? ChannelDefault(i) : EvaluateChannel(cursors[i], keys, time);
    }
    kx::math::Quat q(c[6], c[7], c[8], c[9]);
    q.Normalize();
    return {{c[0], c[1], c[2]}, {c[3], c[4], c[5]}, q};
}

bool SameBits(const TrackSample& a, const TrackSample& b) {
    return std::memcmp(&a, &b, sizeof(TrackSample)) == 0;
}

bool SameBits(const TrackCursors& a, const TrackCursors& b) {
    return std::memcmp(&a, &b, sizeof(TrackCursors)) == 0;
}

// Keys at `times`, values wandering with the channel, in `mode` (-1: each key its own mode).
std::vector<MotionKey> ChannelKeys(const std::vector<float>& times, int channel, int mode) {
    std::vector<std::array<float, 2>> points;
    for (size_t k = 0; k < times.size(); ++k)
        points.push_back({times[k], std::sin(0.7f * static_cast<float>(k) + channel)});
    std::vector<MotionKey> keys = Keys(points, CUBIC);
    for (size_t k = 0; k < keys.size(); ++k) {
        const int m = mode < 0 ? static_cast<int>(k + channel) % 4 : mode;
        keys[k].flags = static_cast<uint8_t>(m << kKeyModeShift);
    }
    return keys;
}

BoneTrack Shaped(const std::function<std::vector<MotionKey>(int channel)>& keysOf) {
    BoneTrack track;
    for (int c = 0; c < CHANNEL_COUNT; ++c) track.channels[c] = keysOf(c);
    return track;
}

const std::vector<float> kTimes = {0.0f, 0.25f, 0.5f, 1.0f, 1.25f, 2.0f};

TEST(TrackLayout, EvaluatesAsEachChannelAlone) {
    const struct {
        const char* name;
        BoneTrack track;
    } cases[] = {
        {"shared, all cubic", Shaped([](int c) { return ChannelKeys(kTimes, c, CUBIC); })},
        {"uneven times", Shaped([](int c) {
             return ChannelKeys({0.0f, 0.05f, 1.0f, 1.1f, 3.0f}, c, CUBIC);
         })},
        {"steep time curve", Shaped([](int c) {
             return ChannelKeys({0.0f, 0.02f, 0.04f, 1.5f, 1.52f, 2.0f}, c, CUBIC);
         })},
        {"a repeated time", Shaped([](int c) {
             return ChannelKeys({0.0f, 0.5f, 0.5f, 1.0f, 2.0f}, c, CUBIC);
         })},
        {"keys out of order", Shaped([](int c) {
             return ChannelKeys({0.0f, 0.75f, 0.4f, 1.0f, 2.0f}, c, CUBIC);
         })},
        {"shared, mixed modes", Shaped([](int c) { return ChannelKeys(kTimes, c, -1); })},
        {"shared, one channel linear",
         Shaped([](int c) { return ChannelKeys(kTimes, c, c == 4 ? LINEAR : CUBIC); })},
        {"shared, empty channels", Shaped([](int c) {
             return c % 3 == 1 ? std::vector<MotionKey>() : ChannelKeys(kTimes, c, CUBIC);
         })},
        {"times of their own", Shaped([](int c) {
             std::vector<float> t = kTimes;
             t[2] += 0.01f * static_cast<float>(c);
             return ChannelKeys(t, c, CUBIC);
         })},
        {"one key each", Shaped([](int c) { return ChannelKeys({0.5f}, c, CUBIC); })},
        {"no keys", Shaped([](int) { return std::vector<MotionKey>(); })},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Before, inside, at and after the keys, forwards, backwards, repeated and not a number.
    const std::vector<float> times = {0.1f, 0.3f, 0.3f,  0.5f,  0.9f, 1.7f,  2.0f, 2.5f,
                                      1.1f, 0.6f, 0.25f, -1.0f, nan,  0.45f, 0.7f, 1.9f};
    // Every case plays the same times with cursors of its own: at even steps all evaluated in
    // one call, side by side in lanes (each its own segment and solve; the all-cubic shapes come
    // first so that they share lanes), at odd ones one by one.
    constexpr size_t kCases = std::size(cases);
    std::vector<TrackLayout> layouts;
    for (const auto& c : cases) layouts.push_back(BuildTrackLayout(c.track));
    std::vector<TrackCursors> laid(kCases), alone(kCases);
    std::vector<TrackSample> got(kCases);
    for (size_t i = 0; i < times.size(); ++i) {
        std::vector<TrackEvaluation> evaluations;
        for (size_t k = 0; k < kCases; ++k) {
            // Now and then one channel's cursor comes from elsewhere (the index past the keys
            // at times), so that the cursors no longer agree.
            if ((i + k) % 3 == 2) {
                const float before = times[(i + times.size() - 1) % times.size()];
                const ChannelCursor elsewhere{static_cast<int>((i + k) % 7), 9.0f, before};
                laid[k][(i + k) % CHANNEL_COUNT] = alone[k][(i + k) % CHANNEL_COUNT] = elsewhere;
            }
            evaluations.push_back({&laid[k], &cases[k].track, &layouts[k],
                                   layouts[k].sharedKeyTimes, times[i] + 0.01f * k, &got[k]});
        }
        if (i % 2 == 0)
            EvaluateBoneTracks(evaluations);
        for (size_t k = 0; k < kCases; ++k) {
            SCOPED_TRACE(cases[k].name);
            if (i % 2 == 1)
                got[k] =
                    EvaluateBoneTrack(laid[k], cases[k].track, layouts[k], times[i] + 0.01f * k);
            const TrackSample want =
                ChannelByChannel(alone[k], cases[k].track, times[i] + 0.01f * k);
            ASSERT_TRUE(SameBits(got[k], want)) << "time " << i;
            ASSERT_TRUE(SameBits(laid[k], alone[k])) << "time " << i;
        }
    }
}

// Four tracks side by side in the lanes of one call, each with key times of its own scale, so
// that every lane, the fourth too, must take its own segment's start and span.
TEST(TrackLayout, EveryLaneOfAFullGroupTakesItsOwnSegment) {
    const float scales[] = {1.0f, 3.0f, 0.5f, 8.0f};
    std::vector<BoneTrack> tracks;
    std::vector<TrackLayout> layouts;
    for (const float scale : scales) {
        std::vector<float> times = kTimes;
        for (float& t : times) t *= scale;
        tracks.push_back(Shaped([&](int c) { return ChannelKeys(times, c, CUBIC); }));
    }
    for (const BoneTrack& track : tracks) layouts.push_back(BuildTrackLayout(track));
    std::vector<TrackCursors> laid(tracks.size()), alone(tracks.size());
    std::vector<TrackSample> got(tracks.size());
    // Inside a segment of every track at once: none of these is a key time.
    for (const float u : {0.1f, 0.3f, 0.6f, 0.9f, 1.1f, 1.7f, 0.45f, 1.9f}) {
        std::vector<TrackEvaluation> evaluations;
        for (size_t k = 0; k < tracks.size(); ++k) {
            evaluations.push_back(
                {&laid[k], &tracks[k], &layouts[k], true, u * scales[k], &got[k]});
        }
        EvaluateBoneTracks(evaluations);
        for (size_t k = 0; k < tracks.size(); ++k) {
            const TrackSample want = ChannelByChannel(alone[k], tracks[k], u * scales[k]);
            EXPECT_TRUE(SameBits(got[k], want)) << "lane " << k << " at " << u * scales[k];
            EXPECT_TRUE(SameBits(laid[k], alone[k])) << "lane " << k << " at " << u * scales[k];
        }
    }
}

// Keys late in a long motion, less than a millisecond apart and unevenly so: near 5,000 s a
// float steps by about half a millisecond, so the time curve cannot be solved to Eps4 and the
// solve ends on a Newton step that fails to improve, which can land far outside the segment.
// The solve must stop before that step, in the lanes as channel by channel, and keep every
// value near the keys'.
TEST(TrackLayout, TinyGapsFarFromZeroKeepTheValuesNearTheKeys) {
    // Each track's first key a few steps of the float grid after 5,000 s (a step is 2^-11 s),
    // then gaps of one or two steps: two steps is 0.98 ms.
    const struct {
        int start;
        std::vector<int> gaps;
    } shapes[] = {{0, {2, 1, 2, 2, 1, 2}},
                  {1, {2, 1, 1, 2, 2, 1}},
                  {2, {1, 2, 1, 1, 2, 2}},
                  {3, {2, 2, 1, 2, 1, 1}}};
    auto later = [](float t, int steps) {
        for (int step = 0; step < steps; ++step) t = std::nextafter(t, 1e9f);
        return t;
    };
    std::vector<BoneTrack> tracks;
    for (const auto& shape : shapes) {
        std::vector<float> times = {later(5000.0f, shape.start)};
        for (const int gap : shape.gaps) times.push_back(later(times.back(), gap));
        tracks.push_back(Shaped([&](int c) { return ChannelKeys(times, c, CUBIC); }));
    }
    std::vector<TrackLayout> layouts;
    for (const BoneTrack& track : tracks) layouts.push_back(BuildTrackLayout(track));
    std::vector<TrackCursors> laid(tracks.size()), alone(tracks.size());
    std::vector<TrackSample> got(tracks.size());
    // Every float from just before the first key to just after the last, all four tracks at once.
    float x = std::nextafter(5000.0f, 0.0f);
    for (int step = 0; step < 18; ++step, x = later(x, 1)) {
        std::vector<TrackEvaluation> evaluations;
        for (size_t k = 0; k < tracks.size(); ++k)
            evaluations.push_back({&laid[k], &tracks[k], &layouts[k], true, x, &got[k]});
        EvaluateBoneTracks(evaluations);
        for (size_t k = 0; k < tracks.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "track " << k << " at " << x);
            TrackCursors own;
            const TrackSample shared = EvaluateBoneTrack(own, tracks[k], x, true);
            const TrackSample want = ChannelByChannel(alone[k], tracks[k], x);
            EXPECT_TRUE(SameBits(got[k], want));
            EXPECT_TRUE(SameBits(shared, want));
            // The position and scale channels against the hull of their keys, widened by its
            // own width for the curve's overshoot.
            const float values[] = {got[k].position.x, got[k].position.y, got[k].position.z,
                                    got[k].scale.x,    got[k].scale.y,    got[k].scale.z};
            for (int c = 0; c < 6; ++c) {
                float lo = 1e9f, hi = -1e9f;
                for (const MotionKey& key : tracks[k].channels[c]) {
                    lo = std::min(lo, key.value);
                    hi = std::max(hi, key.value);
                }
                EXPECT_GE(values[c], lo - (hi - lo)) << "channel " << c;
                EXPECT_LE(values[c], hi + (hi - lo)) << "channel " << c;
            }
        }
    }
}

// A state that plays on after its motion's keys change evaluates the new keys once told, as a
// state made after the change does.
TEST(TrackLayout, FollowsKeysChangedUnderAPlayingState) {
    SkeletalMesh mesh;
    mesh.bones = {kx::test::NamedBone("root"), kx::test::NamedBone("arm")};
    kx::test::LinkBones(mesh.bones, {-1, 0});
    SkeletalModel model;
    model.AddMesh(&mesh);
    auto motion = kx::test::NamedMotion("walk", 2.0f, CYCLE);
    for (const char* bone : {"root", "arm"}) {
        motion->boneTracks.push_back(kx::test::KeyedTrack(bone, 2.0f, 9, [](int k, int c) {
            return std::cos(0.4f * static_cast<float>(k + c));
        }));
    }
    model.AddMotion(motion.get());
    auto play = [&](SkeletalModelState& state, int frames) {
        for (int f = 0; f < frames; ++f) state.Update(0.1f);
        return static_cast<const SkeletalMeshState*>(state.Update(0.1f))->boneNodes[1].matrix;
    };
    SkeletalModelState before(&model), told(&model);
    for (SkeletalModelState* s : {&before, &told})
        ASSERT_TRUE(s->AddTrack(TrackData(motion->id, CYCLE)));
    const kx::math::Mat44 unchanged = play(before, 3);
    play(told, 2);
    for (MotionKey& key : motion->boneTracks[1].channels[ROTATION_X]) key.value += 0.5f;
    motion->KeysChanged();
    const kx::math::Mat44 after = play(told, 0);
    SkeletalModelState fresh(&model);
    ASSERT_TRUE(fresh.AddTrack(TrackData(motion->id, CYCLE)));
    const kx::math::Mat44 made = play(fresh, 3);
    EXPECT_NE(std::memcmp(&after, &unchanged, sizeof after), 0) << "the change moves the arm";
    EXPECT_EQ(std::memcmp(&after, &made, sizeof after), 0);
}

// A two-track walk built in code.
std::unique_ptr<SkeletalMotion> TwoTrackWalk() {
    auto motion = kx::test::NamedMotion("walk", 2.0f, CYCLE);
    for (const char* bone : {"root", "arm"}) {
        motion->boneTracks.push_back(kx::test::KeyedTrack(bone, 2.0f, 9, [](int k, int c) {
            return std::sin(0.3f * static_cast<float>(k + 2 * c));
        }));
    }
    return motion;
}

// Loading lays the keys out: the layout is there, with its bytes counted, before anything asks
// for it, and every later call answers that same layout.
TEST(MotionLayout, ALoadedMotionIsLaidOutByItsLoad) {
    kx::test::TestFolder folder;
    const std::string path = folder.Path("walk.km2");
    ASSERT_EQ(SkeletalMotion::Save(path, TwoTrackWalk().get()), 1);
    std::unique_ptr<SkeletalMotion> loaded(SkeletalMotion::Load(path));
    ASSERT_TRUE(loaded);
    const size_t bytes = loaded->Bytes();
    const std::shared_ptr<const MotionLayout> layout = loaded->Layout();
    ASSERT_TRUE(layout);
    EXPECT_EQ(loaded->Bytes(), bytes);
    EXPECT_GT(bytes, layout->Bytes());
    EXPECT_EQ(layout->keysVersion, loaded->KeysVersion());
    EXPECT_EQ(layout->tracks.size(), loaded->boneTracks.size());
    EXPECT_EQ(loaded->Layout(), layout);
}

// A motion built in code is laid out by its first use; KeysChanged lays it out again at once,
// at the new version, while a layout taken before stays whole for whoever still holds it.
TEST(MotionLayout, KeysChangedLaysTheKeysOutAgainAtOnce) {
    std::unique_ptr<SkeletalMotion> motion = TwoTrackWalk();
    const size_t unlaid = motion->Bytes();
    const std::shared_ptr<const MotionLayout> first = motion->Layout();
    ASSERT_TRUE(first);
    EXPECT_EQ(motion->Bytes(), unlaid + first->Bytes());
    EXPECT_EQ(motion->Layout(), first);
    const size_t firstTracks = first->tracks.size();

    motion->boneTracks.pop_back();
    motion->KeysChanged();
    const size_t bytes = motion->Bytes();
    const std::shared_ptr<const MotionLayout> again = motion->Layout();
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(motion->Bytes(), bytes);
    EXPECT_EQ(again->keysVersion, motion->KeysVersion());
    EXPECT_EQ(again->tracks.size(), motion->boneTracks.size());
    EXPECT_EQ(first->tracks.size(), firstTracks);
    EXPECT_LT(first->keysVersion, again->keysVersion);
}

}  // namespace
