#include "graphics/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "graphics_doubles.h"

namespace kx::test {
namespace {

using math::Infinity;

enum class Kind { kCycle, kOverlay };

// The track belongs to keep, and the returned pointer is valid as long as keep holds it. Later
// calls may grow the vector, but that moves the owning pointers and not the tracks.
Track* Make(Kind kind, MotionInstance* instance, const TrackData& data,
            std::vector<std::unique_ptr<Track>>& keep) {
    if (kind == Kind::kCycle) {
        keep.push_back(std::make_unique<CycleTrack>(instance, data));
    } else {
        keep.push_back(std::make_unique<OverlayTrack>(instance, data));
    }
    return keep.back().get();
}

// TrackData(id, type, weightfactor, timefactor, attack, decay, delayStart, decayStart).
TrackData Timing(float attack, float decay, float delayStart, float decayStart,
                 float timefactor = 1.0f) {
    // The id 7 is the one the test motions carry. With a weight factor of 1 the expected weights
    // are plain ramp values between 0 and 1.
    return TrackData(7, DEFAULT, 1.0f, timefactor, attack, decay, delayStart, decayStart);
}

struct PhaseCase {
    // Becomes the name of the generated test, so it must be unique in the table and made of
    // letters, digits and underscores.
    std::string name;
    Kind kind;
    float motionLength;
    TrackData data;
    // Real seconds, before the time factor: 0.05 at factor 2 advances the track by 0.1.
    float realTime;  // one Update of this many seconds from the start
    TrackPhase phase;
    float weight;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PhaseCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackPhaseTable : public testing::TestWithParam<PhaseCase> {};

// One Update from the start walks through as many phases as the elapsed time covers.
TEST_P(TrackPhaseTable, OneUpdateReachesPhaseAndWeight) {
    const PhaseCase& c = GetParam();
    TestMotion motion(7, c.motionLength);
    TestMotionInstance instance(&motion);
    std::vector<std::unique_ptr<Track>> keep;
    Track* track = Make(c.kind, &instance, c.data, keep);
    track->Update(c.realTime);
    EXPECT_EQ(track->phase, c.phase);
    EXPECT_EQ(track->GetWeight(), c.weight);
}

// The 2 s overlay with attack 0.2 and decay 0.3 decays from 2 - 0.3 and ends with its pass.
const float kOverlayDecayStart = 2.0f - 0.3f;

// Weights are the covered part of a ramp. For OverlayDecay the decay starts at 2 - 0.3 = 1.7, so
// at 1.85 it has run 0.15 of 0.3 and the weight is 0.5. For DelayThenAttack the attack starts at
// 1.0, so at 1.25 it has run 0.25 of 0.5, again 0.5. Infinity as decay start lets an overlay end
// with its motion, while a cycle then stays in SUSTAIN.
INSTANTIATE_TEST_SUITE_P(
    Track, TrackPhaseTable,
    testing::Values(PhaseCase{"OverlayAttack", Kind::kOverlay, 2, Timing(0.2f, 0.3f, 0, Infinity),
                              0.1f, ATTACK, 0.1f / 0.2f},
                    PhaseCase{"OverlayAttackEnds", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, Infinity), 0.2f, SUSTAIN, 1},
                    PhaseCase{"OverlaySustain", Kind::kOverlay, 2, Timing(0.2f, 0.3f, 0, Infinity),
                              1.6f, SUSTAIN, 1},
                    PhaseCase{"OverlayDecay", Kind::kOverlay, 2, Timing(0.2f, 0.3f, 0, Infinity),
                              1.85f, DECAY, (0.3f - (1.85f - kOverlayDecayStart)) / 0.3f},
                    PhaseCase{"OverlayEndsWithPass", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, Infinity), 2.0f, FINISHED, 0},
                    PhaseCase{"OverlayEarlyDecay", Kind::kOverlay, 2, Timing(0.2f, 0.3f, 0, 1.0f),
                              1.15f, DECAY, (0.3f - (1.15f - 1.0f)) / 0.3f},
                    PhaseCase{"OverlayEarlyDecayEnds", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, 1.0f), 1.0f + 0.3f, FINISHED, 0},
                    PhaseCase{"OverlayEarlyDecayNotYet", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, 1.0f), 0.99f, SUSTAIN, 1},
                    // Time factor 2: the same overlay is over after one real second.
                    PhaseCase{"TimeFactorTwoEnds", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, Infinity, 2), 1.0f, FINISHED, 0},
                    PhaseCase{"TimeFactorTwoAttack", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, Infinity, 2), 0.05f, ATTACK, 0.1f / 0.2f},
                    PhaseCase{"TimeFactorTwoSustain", Kind::kOverlay, 2,
                              Timing(0.2f, 0.3f, 0, Infinity, 2), 0.8f, SUSTAIN, 1},
                    // The attack of a delayed track counts from the end of its delay.
                    PhaseCase{"DelayWaits", Kind::kCycle, 1, Timing(0.5f, 0.5f, 1.0f, Infinity),
                              0.75f, DELAY, 0},
                    PhaseCase{"DelayThenAttack", Kind::kCycle, 1,
                              Timing(0.5f, 0.5f, 1.0f, Infinity), 1.25f, ATTACK, 0.5f},
                    PhaseCase{"CycleNeverDecaysByItself", Kind::kCycle, 1,
                              Timing(0.5f, 0.5f, 0, Infinity), 1000.0f, SUSTAIN, 1},
                    PhaseCase{"CycleDecaysWhenTold", Kind::kCycle, 1, Timing(0.5f, 0.5f, 0, 1.0f),
                              1.25f, DECAY, 0.5f},
                    PhaseCase{"CycleDecayEnds", Kind::kCycle, 1, Timing(0.5f, 0.5f, 0, 1.0f), 1.5f,
                              FINISHED, 0},
                    PhaseCase{"ZeroAttackStartsInSustain", Kind::kCycle, 1,
                              Timing(0, 0.5f, 0, Infinity), 0.0f, SUSTAIN, 1},
                    PhaseCase{"ZeroDecayEndsAtOnce", Kind::kCycle, 1, Timing(0, 0, 0, 1.0f), 1.0f,
                              FINISHED, 0}),
    [](const testing::TestParamInfo<PhaseCase>& info) { return info.param.name; });

class TrackFixture : public testing::Test {
  protected:
    // Must stay above the instance, which takes its address: members are initialised in the order
    // of declaration.
    TestMotion motion{7, 2.0f};
    TestMotionInstance instance{&motion};
};

using TrackBehaviour = TrackFixture;

// The decay schedule each kind lays out when it is made, from a 2 s motion.
TEST_F(TrackBehaviour, DecayScheduleOfEachKind) {
    struct Case {
        const char* name;
        Kind kind;
        TrackData data;
        float decayStartTime, decayEndTime;
    } const cases[] = {
        {"OverlayEndsWithPass", Kind::kOverlay, Timing(0.2f, 0.3f, 0, Infinity), 2.0f - 0.3f,
         (2.0f - 0.3f) + 0.3f},
        {"OverlayEarlyDecay", Kind::kOverlay, Timing(0.2f, 0.3f, 0, 1.0f), 1.0f, 1.0f + 0.3f},
        // A requested decay exactly at the pass end still ends the fade-out with the pass.
        {"OverlayDecayAtPassEnd", Kind::kOverlay, Timing(0.2f, 0.3f, 0, 2.0f), 2.0f - 0.3f,
         (2.0f - 0.3f) + 0.3f},
        {"OverlayDelayedPass", Kind::kOverlay, Timing(0.2f, 0.3f, 0.5f, Infinity),
         (2.0f + 0.5f) - 0.3f, ((2.0f + 0.5f) - 0.3f) + 0.3f},
        {"OverlayDelayedPastDecay", Kind::kOverlay, Timing(0.2f, 0.3f, 0.5f, 2.4f), 2.4f,
         2.4f + 0.3f},
        // The pass is counted from the start the negative delay jumped to, not before it.
        {"OverlayNegativeDelay", Kind::kOverlay, Timing(0.2f, 0.3f, -0.5f, Infinity), 2.0f - 0.3f,
         (2.0f - 0.3f) + 0.3f},
        {"CycleNever", Kind::kCycle, Timing(0.2f, 0.3f, 0, Infinity), Infinity, Infinity},
        {"CycleAtDecayStart", Kind::kCycle, Timing(0.2f, 0.3f, 0.5f, 1.0f), 1.0f, 1.0f + 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Track>> keep;
        const Track* track = Make(c.kind, &instance, c.data, keep);
        EXPECT_EQ(track->GetDecayStartTime(), c.decayStartTime);
        EXPECT_EQ(track->decayEndTime, c.decayEndTime);
    }
}

// The constructor alone applies the head start, with no Update: the delay of -0.5 becomes 0.5 s of
// elapsed, ramp and motion time, and the delay itself is set to 0. The weight is 0.5 / 1.0.
TEST_F(TrackBehaviour, NegativeDelayStartsPartWayIntoAttack) {
    CycleTrack track(&instance, Timing(1.0f, 0.5f, -0.5f, Infinity));
    EXPECT_EQ(track.phase, ATTACK);
    EXPECT_EQ(track.elapsedTime, 0.5f);
    EXPECT_EQ(track.rampTime, 0.5f);
    EXPECT_EQ(track.motionTime, 0.5f);
    EXPECT_EQ(track.GetDelayStart(), 0.0f);
    EXPECT_EQ(track.GetWeight(), 0.5f);
}

// A negative delay enters ATTACK even with a zero attack; the weight there is full, not a
// division by zero, until the next Update moves the track on to SUSTAIN.
TEST_F(TrackBehaviour, ZeroAttackInAttackWeighsOne) {
    CycleTrack track(&instance, Timing(0.0f, 0.5f, -0.5f, Infinity));
    ASSERT_EQ(track.phase, ATTACK);
    EXPECT_EQ(track.GetWeight(), 1.0f);
    // An Update of zero seconds moves no time but still evaluates the phase changes that are due.
    track.Update(0.0f);
    EXPECT_EQ(track.phase, SUSTAIN);
}

// A zero decay cuts the weight to 0 at once instead of dividing by zero.
TEST_F(TrackBehaviour, ZeroDecayInDecayWeighsZero) {
    CycleTrack track(&instance, Timing(0.0f, 0.0f, 0.0f, Infinity));
    // With no attack this brings the track to SUSTAIN, so Decay below starts from full weight.
    track.Update(0.25f);
    track.Decay();
    ASSERT_EQ(track.phase, DECAY);
    EXPECT_EQ(track.GetWeight(), 0.0f);
    track.Update(0.0f);
    EXPECT_EQ(track.phase, FINISHED);
}

// The decay is entered at the point where its ramp has the weight already reached, so the weight
// does not jump. Half weight leaves half of the 0.5 s decay, which puts the end at 0.25 + 0.25 =
// 0.5.
TEST_F(TrackBehaviour, DecayDuringAttackContinuesFromReachedWeight) {
    CycleTrack track(&instance, Timing(0.5f, 0.5f, 0.0f, Infinity));
    track.Update(0.25f);
    ASSERT_EQ(track.GetWeight(), 0.5f);
    track.Decay();
    EXPECT_EQ(track.phase, DECAY);
    EXPECT_EQ(track.GetWeight(), 0.5f);
    EXPECT_EQ(track.GetDecayStartTime(), 0.25f);
    EXPECT_EQ(track.decayEndTime, 0.5f);
    track.Update(0.25f);
    EXPECT_EQ(track.phase, FINISHED);
    EXPECT_EQ(track.GetWeight(), 0.0f);
}

// A delayed track has no weight to fade, so it finishes at once without passing through DECAY. A
// sustained one runs its full decay from the moment of the call: 1.0 + 0.5 = 1.5.
TEST_F(TrackBehaviour, DecayFromEachPhase) {
    CycleTrack delayed(&instance, Timing(0.5f, 0.5f, 1.0f, Infinity));
    delayed.Decay();
    EXPECT_EQ(delayed.phase, FINISHED);

    CycleTrack sustained(&instance, Timing(0.5f, 0.5f, 0.0f, Infinity));
    sustained.Update(1.0f);
    sustained.Decay();
    EXPECT_EQ(sustained.phase, DECAY);
    EXPECT_EQ(sustained.rampTime, 0.0f);
    EXPECT_EQ(sustained.GetDecayStartTime(), 1.0f);
    EXPECT_EQ(sustained.decayEndTime, 1.5f);
    sustained.Decay();  // already decaying: nothing changes
    EXPECT_EQ(sustained.decayEndTime, 1.5f);
}

// Motion time is the position within the 2 s motion, so 1.5 + 1.0 wraps to 0.5. Elapsed time must
// not wrap, because the phase boundaries are measured on it.
TEST_F(TrackBehaviour, MotionTimeWrapsByLength) {
    CycleTrack track(&instance, Timing(0.5f, 0.5f, 0.0f, Infinity));
    track.Update(1.5f);
    EXPECT_EQ(track.motionTime, 1.5f);
    track.Update(1.0f);
    EXPECT_EQ(track.motionTime, 0.5f);
    EXPECT_EQ(track.GetElapsedTime(), 2.5f);
}

// fmod by a zero length would make the motion time NaN.
TEST_F(TrackBehaviour, ZeroLengthMotionStaysAtItsStart) {
    TestMotion still(8, 0.0f);
    TestMotionInstance stillInstance(&still);
    CycleTrack track(&stillInstance, Timing(0.5f, 0.5f, 0.0f, Infinity));
    track.Update(0.25f);
    EXPECT_EQ(track.motionTime, 0.0f);
    // The ramps do not depend on the motion length: 0.25 of the 0.5 s attack still gives half
    // weight.
    EXPECT_EQ(track.GetWeight(), 0.5f);
}

TEST_F(TrackBehaviour, SteppedOverlayWalksEveryPhase) {
    OverlayTrack track(&instance, Timing(0.25f, 0.5f, 0.5f, Infinity));
    // Delay 0.5, attack to 0.75, sustain to 2.5 - 0.5 = 2.0, decay to 2.5.
    // Each boundary belongs to the phase that follows it.
    const TrackPhase expected[] = {DELAY,   ATTACK,  SUSTAIN, SUSTAIN, SUSTAIN,
                                   SUSTAIN, SUSTAIN, DECAY,   DECAY,   FINISHED};
    // Steps of 0.25 add up without rounding, so the boundaries are hit exactly: the second step
    // lands on 0.5 and the tenth on 2.5.
    for (TrackPhase phase : expected) {
        track.Update(0.25f);
        EXPECT_EQ(track.phase, phase) << "at " << track.GetElapsedTime();
    }
    EXPECT_EQ(track.GetDecayStartTime(), 2.0f);
}

// Setting the delay rewinds the track and rebuilds its schedule. The overlay derives its decay
// from the new delay, 1.0 + 2.0 - 0.5 = 2.5, and ends at 3.0. The cycle keeps the decay start of
// 4.0 it was given, and its negative delay turns into 0.25 s already elapsed.
TEST_F(TrackBehaviour, SetDelayStartRestartsWithTheKindsSchedule) {
    OverlayTrack overlay(&instance, Timing(0.25f, 0.5f, 0.0f, Infinity));
    overlay.Update(1.0f);
    overlay.SetDelayStart(1.0f);
    EXPECT_EQ(overlay.phase, DELAY);
    EXPECT_EQ(overlay.GetElapsedTime(), 0.0f);
    EXPECT_EQ(overlay.GetDecayStartTime(), 2.0f + 1.0f - 0.5f);
    EXPECT_EQ(overlay.decayEndTime, 3.0f);

    CycleTrack cycle(&instance, Timing(0.25f, 0.5f, 0.0f, 4.0f));
    cycle.Update(1.0f);
    cycle.SetDelayStart(-0.25f);
    EXPECT_EQ(cycle.phase, ATTACK);
    EXPECT_EQ(cycle.GetElapsedTime(), 0.25f);
    EXPECT_EQ(cycle.GetDecayStartTime(), 4.0f);
    EXPECT_EQ(cycle.decayEndTime, 4.5f);
}

// Time run backwards takes a ramp's time out of the ramp (a denormal ramp makes that an
// overflow), and a step at a high speed overflows the clocks: the weight is clamped into [0, 1]
// and the clocks stop at the largest float of their sign. One Update of a 2 s cycle, some of
// them decayed first at the start (weight 0, the decay ending at once at elapsed time 0).
TEST_F(TrackBehaviour, OutOfRangeTimesKeepTheWeightInRangeAndTheClocksFinite) {
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        TrackData data;
        bool decayFirst;
        float dtime;
        TrackPhase phase;
        float weight, elapsed;
    } const cases[] = {
        {"attack run backwards", Timing(0.5f, 0.5f, 0, Infinity, -1), false, 0.25f, ATTACK, 0,
         -0.25f},
        {"denormal attack run backwards", Timing(1e-42f, 0.5f, 0, Infinity, -0.5f), false, 0.016f,
         ATTACK, 0, -0.008f},
        {"decay run backwards past its start", Timing(0.5f, 0.5f, 0, Infinity, -1), true, 1.0f,
         DECAY, 1, -1},
        {"denormal decay run backwards", Timing(0.5f, 1e-42f, 0, Infinity, -0.25f), true, 0.04f,
         DECAY, 1, -0.01f},
        {"a step past the largest time", Timing(0.5f, 0.5f, 0, Infinity, 1e30f), false, 1e30f,
         SUSTAIN, 1, kMax},
        {"a step back past the largest time", Timing(0.5f, 0.5f, 0, Infinity, -1e30f), false, 1e30f,
         ATTACK, 0, -kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleTrack track(&instance, c.data);
        if (c.decayFirst)
            track.Decay();
        track.Update(c.dtime);
        EXPECT_EQ(track.phase, c.phase);
        EXPECT_EQ(track.GetWeight(), c.weight);
        EXPECT_EQ(track.GetElapsedTime(), c.elapsed);
        EXPECT_TRUE(std::isfinite(track.rampTime)) << track.rampTime;
        EXPECT_TRUE(std::isfinite(track.motionTime)) << track.motionTime;
    }
}

// A copy takes over the progress but not a motion instance of its own, so the instance has to
// outlive the copies as well.
TEST_F(TrackBehaviour, CopiesShareTheMotionInstance) {
    CycleTrack track(&instance, Timing(0.5f, 0.5f, 0.0f, Infinity));
    track.Update(0.25f);
    CycleTrack copy = track;
    EXPECT_EQ(copy.motionInstance, &instance);
    EXPECT_EQ(copy.GetWeight(), 0.5f);
    EXPECT_EQ(copy.GetLength(), 2.0f);
}

}  // namespace
}  // namespace kx::test
