/*
 * Checks motion files and the evaluation of their key curves. The file tests build KM2 bytes,
 * write them to disk, and load, save or damage them, reading the cause of each refusal from
 * LastError. The curve tests skip the files: keys are built in memory, ComputeTangents fills in
 * their tangents, and EvaluateChannel or EvaluateBoneTrack samples them at a time. That order
 * matters, because cubic segments use the tangents. Cursors carry state from one sample to the
 * next, so several tests compare a reused cursor with a fresh one, or two ways of evaluating a
 * track with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "skeletal/skeletal_motion.h"
#include "support/file_size_limit.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::V2;

// Each triple is time, value and mode, where 0 is step, 1 linear and 2 cubic. The mode is shifted
// into its place in the flags and the other flag bits stay 0. Tangents are left at their defaults,
// so callers with cubic keys run ComputeTangents next.
std::vector<MotionKey> Keys(const std::vector<std::array<float, 3>>& timeValueMode) {
    std::vector<MotionKey> keys;
    for (const auto& [t, v, mode] : timeValueMode) {
        MotionKey key;
        key.time = t;
        key.value = v;
        key.flags = static_cast<uint8_t>(static_cast<int>(mode) << kKeyModeShift);
        keys.push_back(key);
    }
    return keys;
}

class SkeletalMotionFile : public testing::Test {
  protected:
    TestFolder folder;

    // Writes the bytes first, so each test goes through a real file. The result is null when the
    // loader refuses the file, and calls without a path reuse the same walk.km2.
    std::unique_ptr<SkeletalMotion> Load(const std::vector<uint8_t>& bytes,
                                         const std::string& path = "walk.km2") {
        EXPECT_TRUE(ByteWriter{bytes}.Save(path));
        return std::unique_ptr<SkeletalMotion>(SkeletalMotion::Load(path));
    }
};

TEST_F(SkeletalMotionFile, LoadsHeaderTracksAndKeys) {
    // The folder shows that name and id come from the file name alone: "anims/walk.km2" gives
    // "walk", without folder or extension.
    std::filesystem::create_directory("anims");
    auto motion = Load(BuildKm2(SmallKm2()), "anims/walk.km2");
    ASSERT_TRUE(motion) << kx::io::LastError();
    EXPECT_EQ(motion->GetModelType(), SKELETAL);
    EXPECT_EQ(motion->name, "walk");
    EXPECT_EQ(motion->id, kx::io::functions::ComputeID("walk"));
    EXPECT_EQ(motion->motionType, CYCLE);
    EXPECT_EQ(motion->attackLength, 0.25f);
    EXPECT_EQ(motion->decayLength, 0.5f);
    EXPECT_EQ(motion->length, 2.0f);
    EXPECT_EQ(motion->rampFactor, 0.15f);
    ASSERT_EQ(motion->boneTracks.size(), 2u);
    const BoneTrack& arm = motion->boneTracks[1];
    EXPECT_EQ(arm.name, "arm");
    EXPECT_EQ(arm.boneID, kx::io::functions::ComputeID("arm"));
    EXPECT_EQ(arm.trackMatrix(0, 1), 0.5f);
    EXPECT_EQ(arm.trackMatrix(2, 2), 1.0f);
    ASSERT_EQ(arm.channels[9].size(), 3u);
    EXPECT_EQ(arm.channels[9][1].time, 1.0f);
    EXPECT_EQ(arm.channels[9][1].value, 0.7071068f);
    EXPECT_EQ(arm.channels[9][1].flags, kKm2Cubic | kKm2NoTangents);
    EXPECT_TRUE(arm.channels[0].empty());
    // The file's tangent is replaced by the tangent pass: half the chord to the next key.
    const MotionKey& first = motion->boneTracks[0].channels[0][0];
    // Tangents point from the later key back to the earlier one. Half the chord being (-1, -1)
    // means the next key lies 2 later and 2 higher.
    EXPECT_EQ(first.outTangent, V2(-1.0f, -1.0f));
    EXPECT_EQ(first.inTangent, V2(-1.0f, -1.0f));
}

TEST_F(SkeletalMotionFile, SaveWritesKeysWithoutTangentsShortAndLoadsBack) {
    auto motion = Load(BuildKm2(SmallKm2()));
    ASSERT_TRUE(motion);
    ASSERT_EQ(SkeletalMotion::Save("copy.km2", motion.get()), 1);
    // Same layout as the built file: keys with bit 0 set take 9 bytes, the others 25.
    EXPECT_EQ(ReadFileBytes("copy.km2").size(), BuildKm2(SmallKm2()).size());
    // The name is taken from the new file name, so it is the one property here that differs from
    // the source motion.
    std::unique_ptr<SkeletalMotion> copy(SkeletalMotion::Load("copy.km2"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "copy");
    EXPECT_EQ(copy->motionType, motion->motionType);
    EXPECT_EQ(copy->attackLength, motion->attackLength);
    EXPECT_EQ(copy->decayLength, motion->decayLength);
    EXPECT_EQ(copy->length, motion->length);
    ASSERT_EQ(copy->boneTracks.size(), motion->boneTracks.size());
    for (size_t t = 0; t < copy->boneTracks.size(); ++t) {
        const BoneTrack &a = motion->boneTracks[t], &b = copy->boneTracks[t];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.trackMatrix, b.trackMatrix);
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            ASSERT_EQ(a.channels[c].size(), b.channels[c].size());
            for (size_t k = 0; k < a.channels[c].size(); ++k) {
                const MotionKey &x = a.channels[c][k], &y = b.channels[c][k];
                // Comparing the bytes demands the same bit pattern, which is stricter than ==: 0.0
                // and -0.0 would differ.
                EXPECT_EQ(std::memcmp(&x.time, &y.time, 4), 0);
                EXPECT_EQ(x.value, y.value);
                EXPECT_EQ(x.flags, y.flags);
                // Tangents match even for keys saved without them, because loading runs the
                // tangent pass again over the same times and values.
                EXPECT_EQ(x.outTangent, y.outTangent);
                EXPECT_EQ(x.inTangent, y.inTangent);
            }
        }
    }
}

TEST_F(SkeletalMotionFile, SaveOnAFullDiskGivesZeroAndLeavesNoFile) {
    auto motion = Load(BuildKm2(SmallKm2()));
    ASSERT_TRUE(motion);
    {
        // The limit lets the save begin and then fail: the header takes 24 bytes and the name
        // "root" 5, so 40 falls inside the first matrix. The inner scope lifts the limit before
        // the test goes on. The partial file must be gone by then.
        const FileSizeLimit full(40);
        EXPECT_EQ(SkeletalMotion::Save("full.km2", motion.get()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists("full.km2"));
    EXPECT_EQ(SkeletalMotion::Save(folder.Path("no/such/folder.km2"), motion.get()), 0);
}

// A name holding a 0 byte would end early on reading and take the rest of the record with it,
// so such a motion is not written at all rather than written as a file that reads back wrong.
TEST_F(SkeletalMotionFile, SaveRefusesANameThatWouldNotReadBack) {
    auto motion = Load(BuildKm2(SmallKm2()));
    ASSERT_TRUE(motion);
    // The explicit length keeps the 0 byte and the "m" after it; without it the string would end
    // at "ar".
    motion->boneTracks[1].name = std::string("ar\0m", 4);
    EXPECT_EQ(SkeletalMotion::Save("zero.km2", motion.get()), 0);
    EXPECT_FALSE(std::filesystem::exists("zero.km2"));
    EXPECT_NE(std::string(kx::io::LastError()).find("0 byte"), std::string::npos)
        << kx::io::LastError();
    // A null motion is refused like any other bad input, with a cause set and no file created.
    EXPECT_EQ(SkeletalMotion::Save("none.km2", nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists("none.km2"));
    EXPECT_STRNE(kx::io::LastError(), "");
    // A motion that can be written starts with a clear cause.
    EXPECT_EQ(SkeletalMotion::Save("good.km2", Load(BuildKm2(SmallKm2())).get()), 1);
    EXPECT_STREQ(kx::io::LastError(), "");
}

// Each refused save names its cause and leaves no file behind.
TEST_F(SkeletalMotionFile, RefusedSavesSayWhyAndWriteNothing) {
    auto motion = Load(BuildKm2(SmallKm2()));
    ASSERT_TRUE(motion);
    auto zeroInName = Load(BuildKm2(SmallKm2()));
    ASSERT_TRUE(zeroInName);
    // Five characters including the 0 byte. The expected message shows the name only up to that
    // byte, as "ro".
    zeroInName->boneTracks[0].name = std::string("ro\0ot", 5);
    const struct {
        const SkeletalMotion* motion;
        std::string path;
        const char* cause;
    } cases[] = {
        {nullptr, "none.km2", "no motion to save to none.km2"},
        {zeroInName.get(), "zero.km2", "zero.km2: bone track name \"ro\" holds a 0 byte"},
        {motion.get(), folder.Path("no/such/folder.km2"), "cannot open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkeletalMotion::Save(c.path, c.motion), 0) << c.path;
        // The cause is looked for as a part of the message, so the text around it may vary.
        EXPECT_NE(std::string(kx::io::LastError()).find(c.cause), std::string::npos)
            << kx::io::LastError();
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
    }
}

// One damaged file and a fragment that LastError must contain after the loader refuses it.
struct BadMotion {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* cause;
};

// Works on its own copy, so the good bytes can be cut several times. keep must not exceed the
// size, since resize would then add zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Each entry spoils one thing in a file that otherwise loads, so the cause can be tied to that
// change. Counts are checked against the bytes left before records are read, at the smallest key
// size of 9 bytes: 100000 keys need 900000 bytes, and 3 keys need 27.
std::vector<BadMotion> BadMotions() {
    const std::vector<uint8_t> good = BuildKm2(SmallKm2());
    Km2Fields magic = SmallKm2();
    magic.magic = "KXM1";
    Km2Fields negativeTracks = SmallKm2();
    // Setting a count by itself leaves the records as they were, so the file claims a number that
    // does not match its content.
    negativeTracks.trackCount = -1;
    Km2Fields hugeTracks = SmallKm2();
    hugeTracks.trackCount = 2000000000;
    Km2Fields negativeKeys = SmallKm2();
    negativeKeys.tracks[1].channels[4].keyCount = -3;
    Km2Fields hugeKeys = SmallKm2();
    hugeKeys.tracks[0].channels[0].keyCount = 100000;
    // Counts that the bytes left could still back, but whose records the file cuts short: a
    // long name, and the tangents of the second key of "root" (header 24 bytes, "root\0", the
    // matrix, the key count, one key of 25 bytes, then 20 of the next 25).
    Km2Fields longName = SmallKm2();
    longName.tracks.resize(1);
    // The cut at 24 + 80 keeps the header and 80 of these 100 characters, so the end of the file
    // comes before the end of the name.
    longName.tracks[0].name = std::string(100, 'x');
    Km2Fields rootOnly = SmallKm2();
    rootOnly.tracks.resize(1);
    // This adds up to 114 bytes. The last 20 hold the 9 bytes that every key has and 11 of the 16
    // bytes of tangents.
    const size_t insideTangents = 24 + 5 + 36 + 4 + 25 + 20;
    return {
        {"wrong magic", BuildKm2(magic), "no KXM2 magic"},
        {"empty file", {}, "no KXM2 magic"},
        {"negative track count", BuildKm2(negativeTracks), "bone track count -1 is negative"},
        {"track count beyond the file", BuildKm2(hugeTracks), "bone track count 2000000000 needs"},
        {"negative key count", BuildKm2(negativeKeys), "bone track arm: key count -3 is negative"},
        {"key count beyond the file", BuildKm2(hugeKeys), "key count 100000 needs 900000 bytes"},
        {"ends inside the header", Cut(good, 14), "ends early"},
        {"ends inside a name", Cut(BuildKm2(longName), 24 + 80), "ends early, after 104 bytes"},
        {"ends inside a key", Cut(BuildKm2(rootOnly), insideTangents), "ends early"},
        {"ends before the keys", Cut(good, good.size() - 4), "key count 3 needs 27 bytes"},
    };
}

TEST_F(SkeletalMotionFile, RefusesBadFilesWithACause) {
    for (const BadMotion& bad : BadMotions()) {
        SCOPED_TRACE(bad.name);
        // No motion may come back, not even one holding the tracks read before the damage.
        EXPECT_FALSE(Load(bad.bytes));
        EXPECT_NE(std::string(kx::io::LastError()).find(bad.cause), std::string::npos)
            << kx::io::LastError();
    }
    // The next load starts with a clear cause.
    EXPECT_TRUE(Load(BuildKm2(SmallKm2())));
    EXPECT_STREQ(kx::io::LastError(), "");
    EXPECT_FALSE(SkeletalMotion::Load("missing.km2"));
    EXPECT_NE(std::string(kx::io::LastError()).find("cannot open"), std::string::npos);
}

struct TangentCase {
    const char* name;
    std::vector<std::array<float, 3>> keys;      // time, value, mode
    std::vector<std::array<float, 4>> tangents;  // out time, out value, in time, in value
};

// An inner key takes the chord from its next to its previous neighbour and splits it by time. For
// (0, 0), (1, 2), (4, 8) the chord is (-4, -8); the interval after the key is 3 of 4, giving out
// (-3, -6), and the one before it is 1 of 4, giving in (-1, -2). End keys use half the chord to
// their one neighbour for both tangents.
TEST(TangentPass, ReplacesTangentsFromNeighbours) {
    const TangentCase cases[] = {
        {"peak",
         {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}},
         {{-0.5f, -0.5f, -0.5f, -0.5f}, {-1, 0, -1, 0}, {-0.5f, 0.5f, -0.5f, 0.5f}}},
        {"uneven spacing",
         {{0, 0, 1}, {1, 2, 1}, {4, 8, 1}},
         {{-0.5f, -1, -0.5f, -1}, {-3, -6, -1, -2}, {-1.5f, -3, -1.5f, -3}}},
        // The neighbours of key 2 share a time: its tangents become zero and the pass stops,
        // so the keys after it keep what they had (9 here).
        {"equal neighbour times",
         {{0, 0, 2}, {1, 1, 2}, {1.5f, 3, 2}, {1, 5, 2}, {4, 6, 2}},
         {{-0.5f, -0.5f, -0.5f, -0.5f},
          {-0.5f, -1, -1, -2},
          {0, 0, 0, 0},
          {9, 9, 9, 9},
          {9, 9, 9, 9}}},
        // A single key: the in tangent copies the out tangent it had.
        {"single key", {{1, 3, 2}}, {{9, 9, 9, 9}}},
    };
    for (const TangentCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MotionKey> keys = Keys(c.keys);
        // The value 9 marks tangents the pass never wrote, which the equal-times and single-key
        // cases depend on.
        for (MotionKey& key : keys) key.outTangent = key.inTangent = V2(9, 9);
        ComputeTangents(keys);
        ASSERT_EQ(keys.size(), c.tangents.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].outTangent, V2(c.tangents[i][0], c.tangents[i][1])) << "key " << i;
            EXPECT_EQ(keys[i].inTangent, V2(c.tangents[i][2], c.tangents[i][3])) << "key " << i;
        }
    }
}

// The value of the Hermite segment from (0, 0) to (1, 1) of the peak channel at time x, solved
// in double precision by bisection: an independent reference for the Newton solve.
double PeakSegmentAt(double x) {
    // Both polynomials are the Hermite form with the stored tangents negated: (0.5, 0.5) at the
    // start and (1, 0) at the end. Time rises steadily for s from 0 to 1, so bisection finds the
    // one solution for an x in that range.
    auto time = [](double s) { return -0.5 * s * s * s + s * s + 0.5 * s; };
    double lo = 0, hi = 1;
    // The conditional picks which bound to move: lo goes up to the middle when its time is below
    // x, otherwise hi comes down. After 60 halvings the bracket is narrower than the tests can
    // notice.
    for (int i = 0; i < 60; ++i) (time((lo + hi) / 2) < x ? lo : hi) = (lo + hi) / 2;
    const double s = (lo + hi) / 2;
    return -1.5 * s * s * s + 2 * s * s + 0.5 * s;
}

struct CurveCase {
    const char* name;
    std::vector<std::array<float, 3>> keys;
    float time;
    float value;
    float tolerance;  // 0: exact
};

TEST(ChannelEvaluation, GivesTheCurveValues) {
    const std::vector<std::array<float, 3>> peak = {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}};
    const std::vector<std::array<float, 3>> step = {{0, 5, 0}, {1, 9, 0}, {2, 3, 0}};
    const CurveCase cases[] = {
        {"linear segment", {{0, 0, 1}, {2, 4, 1}}, 0.5f, 1.0f, 0},
        {"linear segment, later", {{0, 0, 1}, {2, 4, 1}, {3, 0, 1}}, 1.5f, 3.0f, 0},
        {"step holds", step, 0.5f, 5.0f, 0},
        {"step holds until the next key", step, 0.9999f, 5.0f, 0},
        {"step reaches the next key", step, 1.0f, 9.0f, 0},
        {"step past the next key", step, 1.5f, 9.0f, 0},
        {"cubic at its first key", peak, 0.0f, 0.0f, 0},
        {"cubic at its middle key", peak, 1.0f, 1.0f, 0},
        {"cubic at its last key", peak, 2.0f, 0.0f, 0},
        {"cubic between keys", peak, 0.5f, static_cast<float>(PeakSegmentAt(0.5)), 2e-4f},
        {"cubic mirrored", peak, 1.5f, static_cast<float>(PeakSegmentAt(0.5)), 2e-4f},
        {"cubic near a key", peak, 0.9f, static_cast<float>(PeakSegmentAt(0.9)), 2e-4f},
        {"before the first key", {{1, 7, 1}, {2, 8, 1}}, 0.25f, 7.0f, 0},
        {"after the last key", {{1, 7, 1}, {2, 8, 1}}, 5.0f, 8.0f, 0},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MotionKey> keys = Keys(c.keys);
        ComputeTangents(keys);
        // A new cursor for each case keeps an earlier position or answer from affecting the
        // result.
        ChannelCursor cursor;
        const float value = EvaluateChannel(cursor, keys, c.time);
        // Only the cubic samples between keys need a tolerance, as they come from an iterative
        // solve; the other results must match exactly.
        if (c.tolerance == 0)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_NEAR(value, c.value, c.tolerance);
    }
}

TEST(ChannelEvaluation, CursorCachesPositionsButNotResults) {
    std::vector<MotionKey> keys = Keys({{0, 0, 2}, {1, 1, 1}, {2, 0, 2}, {3, 2, 0}, {4, 1, 1}});
    ComputeTangents(keys);
    // The times repeat, jump forwards and backwards, and land exactly on keys, so the walking
    // cursor has to find its segment from wherever it stopped.
    const float times[] = {0.5f, 0.5f, 3.5f, 1.25f, 2.5f, 0.1f, 3.0f, 2.0f, 1.0f, 3.9f};
    ChannelCursor walking;
    for (float t : times) {
        ChannelCursor fresh;
        EXPECT_EQ(EvaluateChannel(walking, keys, t), EvaluateChannel(fresh, keys, t)) << t;
    }
    // The ends of the curve leave the cursor where it was.
    const ChannelCursor before = walking;
    EXPECT_EQ(EvaluateChannel(walking, keys, 4.0f), 1.0f);
    EXPECT_EQ(EvaluateChannel(walking, keys, -1.0f), 0.0f);
    EXPECT_EQ(walking.index, before.index);
    EXPECT_EQ(walking.time, before.time);
    // The same time twice in a row answers from the cursor without a search.
    walking.value = 42.0f;
    EXPECT_EQ(EvaluateChannel(walking, keys, before.time), 42.0f);
}

// A channel without keys falls back to its own default: 0 for position, 1 for scale and the
// identity for rotation.
TEST(BoneTrackEvaluation, EmptyChannelsGiveTheRestPoseAndRotationsAreNormalised) {
    BoneTrack track;
    TrackCursors cursors;
    TrackSample rest = EvaluateBoneTrack(cursors, track, 0.5f);
    EXPECT_EQ(rest.position, kx::math::V3(0, 0, 0));
    EXPECT_EQ(rest.scale, kx::math::V3(1, 1, 1));
    EXPECT_EQ(rest.rotation, kx::math::QuatIdentity);

    track.channels[POSITION_X + 1] = Keys({{0, 3, 1}, {1, 5, 1}});
    track.channels[SCALE_X + 2] = Keys({{0, 2, 0}});
    // Rotation z and w are both 2, a length of sqrt(8), so normalising gives 2 / sqrt(8) =
    // sqrt(0.5) for each.
    track.channels[ROTATION_X + 2] = Keys({{0, 2, 0}});
    track.channels[ROTATION_W] = Keys({{0, 2, 0}});
    // The same cursors already served time 0.5 while the channels were empty. Getting 4, halfway
    // from 3 to 5, shows that an empty channel leaves no stale answer behind.
    const TrackSample s = EvaluateBoneTrack(cursors, track, 0.5f);
    EXPECT_EQ(s.position, kx::math::V3(0, 4, 0));
    EXPECT_EQ(s.scale, kx::math::V3(1, 1, 2));
    EXPECT_FLOAT_EQ(s.rotation.z, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(s.rotation.w, std::sqrt(0.5f));
}

}  // namespace

namespace {

// Ten channels keyed at the same times, in every mode (or the mode `mode` gives key k of channel
// c), with values of their own.
BoneTrack KeyedTogether(int (*mode)(int c, int k) = [](int c, int k) { return (c + k) % 4; }) {
    BoneTrack track;
    const float times[] = {0.0f, 0.1f, 0.35f, 0.4f, 0.9f, 1.5f};
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        for (int k = 0; k < 6; ++k) {
            MotionKey key;
            key.time = times[k];
            // The factor c + 1 gives the channels different curves, so a result taken from the
            // wrong channel would show. Key 0 is 0 in all of them.
            key.value = std::sin(0.7f * static_cast<float>(k * (c + 1)));
            key.flags = static_cast<uint8_t>(mode(c, k) << kKeyModeShift);
            track.channels[c].push_back(key);
        }
        // The time part of a tangent depends on the key times alone, so it comes out the same in
        // every channel even though the values differ. That is what lets the channels share work.
        ComputeTangents(track.channels[c]);
    }
    return track;
}

TEST(BoneTrackEvaluation, ChannelsSharingKeyTimesShareTheirWorkNotTheirResults) {
    // Mixed modes in every segment; every channel cubic (both cubic modes), where the channels
    // are evaluated side by side; cubic everywhere but one channel's one segment.
    const BoneTrack tracks[] = {
        KeyedTogether(),
        KeyedTogether([](int c, int k) { return 2 + (c + k) % 2; }),
        KeyedTogether([](int c, int k) -> int { return c == 7 && k == 2 ? LINEAR : CUBIC; }),
    };
    for (const BoneTrack& track : tracks) {
        // Evaluating with the shared path, the true argument below, presumes a track that passes
        // this check.
        ASSERT_TRUE(SharesKeyTimes(track));
        TrackCursors shared, alone;
        // Includes repeats, steps backwards, exact key times, -1 before the first key and 2 after
        // the last one at 1.5.
        const float times[] = {0.05f, 0.05f, 0.1f, 0.2f, 0.37f, 0.35f, 1.2f,  0.02f,
                               -1.0f, 0.4f,  2.0f, 0.6f, 0.6f,  0.0f,  1.49f, 0.3f};
        for (float t : times) {
            const TrackSample a = EvaluateBoneTrack(shared, track, t, true);
            const TrackSample b = EvaluateBoneTrack(alone, track, t, false);
            // Both paths must agree bit for bit, not just closely.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "at " << t;
            // The cursors must match as well, so a later sample starts from the same state
            // whichever path ran before.
            EXPECT_EQ(std::memcmp(&shared, &alone, sizeof shared), 0) << "cursors at " << t;
        }
    }
}

// Each variant changes one thing in a copy of a track that shares its times. Modes may differ
// between channels, as they do in this track.
TEST(BoneTrackEvaluation, KeyTimesAreSharedOnlyWhenEqualBitForBit) {
    BoneTrack track = KeyedTogether();
    track.channels[3].clear();  // channels without keys take no part
    EXPECT_TRUE(SharesKeyTimes(track));
    BoneTrack otherTime = track;
    otherTime.channels[7][2].time = 0.36f;
    EXPECT_FALSE(SharesKeyTimes(otherTime));
    BoneTrack otherTangent = track;
    // The key times still agree here; a different tangent time alone is enough to end the sharing,
    // since it changes the time curve of a cubic segment.
    otherTangent.channels[9][4].inTangent.x += 0.01f;
    EXPECT_FALSE(SharesKeyTimes(otherTangent));
    BoneTrack fewer = track;
    // Five keys against six: the times left over are equal, but the counts have to match too.
    fewer.channels[0].pop_back();
    EXPECT_FALSE(SharesKeyTimes(fewer));
}

}  // namespace
