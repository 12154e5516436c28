#include "graphics/model_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "graphics_doubles.h"

namespace kx::test {
namespace {

using math::Infinity;

constexpr uint32_t kIdle = 11, kWalk = 12, kRun = 13, kWave = 14, kNod = 15;

// A model with an idle (2 s), a walk (1 s) and a run (3 s) cycle and two overlays, the wave
// (2 s) and the nod (1 s).
class TrackModelState : public testing::Test {
  protected:
    TrackModelState() {
        model.Add(kIdle, 2.0f);
        model.Add(kWalk, 1.0f);
        model.Add(kRun, 3.0f);
        TestMotion* wave = model.Add(kWave, 2.0f, OVERLAY);
        wave->attackLength = 0.2f;
        wave->decayLength = 0.3f;
        model.Add(kNod, 1.0f, OVERLAY);
        state = std::make_unique<TestModelState>(&model);
    }

    static TrackData Play(uint32_t id, float attack = 1.0f, float decay = 1.0f,
                          float decayStart = Infinity, uint32_t appendedID = 0) {
        return TrackData(id, DEFAULT, 1.0f, 1.0f, attack, decay, 0.0f, decayStart, appendedID);
    }

    TestVertexModel model;
    std::unique_ptr<TestModelState> state;
};

TEST_F(TrackModelState, AddTrackRules) {
    EXPECT_FALSE(state->AddTrack(Play(0)));
    EXPECT_FALSE(state->AddTrack(Play(99)));
    EXPECT_TRUE(state->AddTrack(Play(kWalk, 0.5f)));
    // Already playing: accepted, nothing changes.
    EXPECT_TRUE(state->AddTrack(Play(kWalk, 0.25f)));
    EXPECT_EQ(state->cycleTracks.size(), 1u);
    EXPECT_EQ(state->GetTrack(kWalk)->GetAttack(), 0.5f);
    // A type outside the enumeration plays nothing but is not refused.
    TrackData odd = Play(kRun);
    odd.motionType = static_cast<MotionEnum>(7);
    EXPECT_TRUE(state->AddTrack(odd));
    EXPECT_FALSE(state->IsTrackAdded(kRun));
}

TEST_F(TrackModelState, AddTrackFillsDefaultsFromTheMotion) {
    ASSERT_TRUE(state->AddTrack(TrackData(kWave, DEFAULT)));
    ASSERT_EQ(state->overlayTracks.size(), 1u);
    const Track& wave = state->overlayTracks.front();
    EXPECT_EQ(wave.GetAttack(), 0.2f);
    EXPECT_EQ(wave.GetDecay(), 0.3f);
    EXPECT_EQ(wave.data.motionType, OVERLAY);
    // The caller's type wins over the motion's.
    ASSERT_TRUE(state->AddTrack(TrackData(kNod, CYCLE)));
    EXPECT_EQ(state->cycleTracks.size(), 1u);
    EXPECT_EQ(state->GetTrack(kNod), &state->cycleTracks.front());
}

TEST_F(TrackModelState, SetIdleTrackKeepsZeroRamps) {
    EXPECT_FALSE(state->SetIdleTrack(TrackData(99, CYCLE)));
    EXPECT_EQ(state->idleTrack, nullptr);
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kWave, OVERLAY)));
    EXPECT_EQ(state->GetIdleTrackID(), kWave);
    EXPECT_NE(dynamic_cast<CycleTrack*>(state->idleTrack.get()), nullptr);
    EXPECT_EQ(state->idleTrack->GetAttack(), 0.0f);
    EXPECT_EQ(state->idleTrack->phase, SUSTAIN);
    // The idle track is not one of the playing tracks.
    EXPECT_FALSE(state->IsTrackAdded(kWave));
}

struct CycleLengthCase {
    const char* name;
    float walkWeight;  // walk (1 s) attack progress after the update
    bool withRun;      // run (3 s) at the same weight
    bool withIdle;     // idle (2 s) fills the missing weight
    float cycleLength;
};

void PrintTo(const CycleLengthCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackCycleLength : public TrackModelState,
                         public testing::WithParamInterface<CycleLengthCase> {};

// Tracks with attack 1 reach weight t after an update of t seconds.
TEST_P(TrackCycleLength, WeightedMeanOfPlayingLengths) {
    const CycleLengthCase& c = GetParam();
    if (c.withIdle) {
        ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    }
    ASSERT_TRUE(state->AddTrack(Play(kWalk)));
    if (c.withRun) {
        ASSERT_TRUE(state->AddTrack(Play(kRun)));
    }
    EXPECT_TRUE(state->UpdateTracks(c.walkWeight));
    EXPECT_EQ(state->GetTrack(kWalk)->GetWeight(), c.walkWeight);
    EXPECT_EQ(state->cycleLength, c.cycleLength);
}

INSTANTIATE_TEST_SUITE_P(
    Track, TrackCycleLength,
    testing::Values(CycleLengthCase{"TwoHalves", 0.5f, true, true, 2.0f},
                    CycleLengthCase{"IdleFillsQuarter", 0.25f, false, true, 0.25f + 1.5f},
                    // Without an idle track the mean is over the cycle motions alone.
                    CycleLengthCase{"NoIdleTwoHalves", 0.5f, true, false, 2.0f},
                    CycleLengthCase{"NoIdleQuarter", 0.25f, false, false, 1.0f}),
    [](const testing::TestParamInfo<CycleLengthCase>& info) { return info.param.name; });

TEST_F(TrackModelState, IdleAloneGivesItsLengthAtItsSpeed) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE, 1.0f, 4.0f, 0, 0, 0, Infinity, 0)));
    state->UpdateTracks(0.125f);
    EXPECT_EQ(state->cycleLength, 2.0f / 4.0f);
}

TEST_F(TrackModelState, NoTracksAndNoIdleLeaveLengthZero) {
    state->UpdateTracks(0.25f);
    EXPECT_EQ(state->cycleLength, 0.0f);
    EXPECT_EQ(state->cycleClock, 0.25f);
    state->UpdateTracks(0.5f);
    EXPECT_EQ(state->cycleClock, 0.5f);  // with no length the clock restarts at each dtime
}

TEST_F(TrackModelState, CycleClockRunsUnscaledAndWraps) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE, 1.0f, 2.0f, 0, 0, 0, Infinity, 0)));
    state->UpdateTracks(0.25f);  // cycleLength 0 before: the clock is set to dtime
    ASSERT_EQ(state->cycleLength, 1.0f);
    EXPECT_EQ(state->cycleClock, 0.25f);
    state->UpdateTracks(0.5f);
    EXPECT_EQ(state->cycleClock, 0.75f);
    state->UpdateTracks(0.5f);
    EXPECT_EQ(state->cycleClock, 0.25f);
    state->UpdateTracks(0.75f);  // reaching the length exactly is a full cycle
    EXPECT_EQ(state->cycleClock, 0.0f);
}

// Full weight or more divides by the weight sum, each length counted at its track's speed; the
// idle motion then adds nothing.
TEST_F(TrackModelState, FullWeightGivesMeanAtPlayingSpeeds) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state->AddTrack(TrackData(kWalk, CYCLE, 1.0f, 2.0f)));
    ASSERT_TRUE(state->AddTrack(TrackData(kRun, CYCLE, 1.0f, 0.5f)));
    state->UpdateTracks(0.25f);
    EXPECT_EQ(state->cycleLength, (1.0f * (1.0f / 2.0f) + 3.0f * (1.0f / 0.5f)) / 2.0f);
}

// A paused track (timefactor 0) that has no weight yet must not turn the length into 0/0.
TEST_F(TrackModelState, PausedWeightlessTrackKeepsLengthFinite) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state->AddTrack(TrackData(kWalk, CYCLE, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f)));
    state->UpdateTracks(0.25f);
    EXPECT_EQ(state->GetTrack(kWalk)->phase, DELAY);
    EXPECT_EQ(state->cycleLength, 2.0f);
}

// A time factor of 0 or a denormal one overflows a track's share of the cycle length, and
// shares at speeds of both signs would add up to inf - inf: the shares, their sum and its mean
// stop at the largest float. A track's weight is 1 (no attack) unless an attack is given.
TEST_F(TrackModelState, CycleLengthStaysFiniteAtExtremeSpeeds) {
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Playing {
        uint32_t id;
        float timefactor, attack;
    };
    struct Case {
        const char* name;
        bool idle;
        std::vector<Playing> tracks;
        float cycleLength;
    } const cases[] = {
        {"a denormal speed", true, {{kWalk, 1e-42f, 0}}, kMax},
        {"denormal speeds of both signs", true, {{kWalk, 1e-42f, 0}, {kRun, -1e-42f, 0}}, 0},
        {"a paused track at full weight", true, {{kWalk, 0, 0}}, kMax},
        // After 0.25 s at this speed the weight is about 0.0025: the mean overflows as well.
        {"no idle, a denormal speed just started", false, {{kWalk, 1e-42f, 1e-40f}}, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModelState fresh(&model);
        if (c.idle) {
            ASSERT_TRUE(fresh.SetIdleTrack(TrackData(kIdle, CYCLE)));
        }
        for (const Playing& p : c.tracks)
            ASSERT_TRUE(fresh.AddTrack(TrackData(p.id, CYCLE, 1, p.timefactor, p.attack)));
        fresh.UpdateTracks(0.25f);
        EXPECT_EQ(fresh.cycleLength, c.cycleLength);
    }
}

// Steps of the largest magnitude take the cycle clock to the end of the float range, not past it.
TEST_F(TrackModelState, CycleClockStopsAtTheLargestTime) {
    constexpr float kMax = std::numeric_limits<float>::max();
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    state->UpdateTracks(1.0f);
    state->UpdateTracks(-kMax);
    EXPECT_EQ(state->cycleClock, 1.0f - kMax);
    state->UpdateTracks(-kMax);
    EXPECT_EQ(state->cycleClock, -kMax);
}

// A track appended to a cycle restarts d = decay start - elapsed time into its schedule; when
// that difference of two finite times overflows, the head start stops at the largest float.
TEST_F(TrackModelState, AppendedTrackRestartsWithFiniteClocks) {
    constexpr float kMax = std::numeric_limits<float>::max();
    ASSERT_TRUE(state->AddTrack(Play(kWalk, 1.0f, 1.0f, -3e38f)));
    ASSERT_TRUE(state->AppendTrack(Play(kRun, 1.0f, 1.0f, Infinity, kWalk)));
    state->UpdateTracks(3e38f);  // the walk decays and finishes: the run restarts
    ASSERT_FALSE(state->IsTrackAdded(kWalk));
    const Track* run = state->GetTrack(kRun);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->phase, ATTACK);
    EXPECT_EQ(run->GetElapsedTime(), kMax);
    state->UpdateTracks(0.25f);
    EXPECT_EQ(run->GetElapsedTime(), kMax);
    EXPECT_TRUE(std::isfinite(run->motionTime)) << run->motionTime;
    EXPECT_EQ(run->GetWeight(), 1.0f);
}

TEST_F(TrackModelState, FinishedTracksLeave) {
    ASSERT_TRUE(state->AddTrack(TrackData(kNod, DEFAULT, 1, 1, 0.25f, 0.25f)));
    ASSERT_TRUE(state->AddTrack(Play(kWalk, 0.5f, 0.5f, 1.0f)));
    state->UpdateTracks(0.75f);
    EXPECT_TRUE(state->IsTrackAdded(kNod));
    EXPECT_TRUE(state->IsTrackAdded(kWalk));
    state->UpdateTracks(0.75f);
    EXPECT_FALSE(state->IsTrackAdded(kNod));
    EXPECT_FALSE(state->IsTrackAdded(kWalk));
}

TEST_F(TrackModelState, DecayTrackInDelayFinishesAndNextUpdateRemoves) {
    ASSERT_TRUE(state->AddTrack(TrackData(kWalk, CYCLE, 1, 1, 1, 1, 5.0f)));
    state->DecayTrack(kWalk);
    EXPECT_EQ(state->GetTrack(kWalk)->phase, FINISHED);
    state->UpdateTracks(0.0f);
    EXPECT_FALSE(state->IsTrackAdded(kWalk));
}

TEST_F(TrackModelState, DecayAndRemoveTakeOverlaysFirst) {
    ASSERT_TRUE(state->AddTrack(TrackData(kWalk, CYCLE)));
    ASSERT_TRUE(state->AddTrack(TrackData(kWave, OVERLAY)));
    state->UpdateTracks(1.0f);
    state->DecayTrack(kWave);
    EXPECT_EQ(state->overlayTracks.front().phase, DECAY);
    EXPECT_EQ(state->cycleTracks.front().phase, SUSTAIN);
    state->RemoveTrack(kWave);
    EXPECT_TRUE(state->overlayTracks.empty());
    EXPECT_EQ(state->cycleTracks.size(), 1u);
    state->DecayAllTracks();
    EXPECT_EQ(state->cycleTracks.front().phase, DECAY);
}

TEST_F(TrackModelState, RemoveAllTracksPlaysTheIdleMotionAgain) {
    ASSERT_TRUE(state->AddTrack(TrackData(kWalk, CYCLE)));
    state->RemoveAllTracks();
    EXPECT_TRUE(state->cycleTracks.empty());
    EXPECT_TRUE(state->overlayTracks.empty());

    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state->AddTrack(TrackData(kWave, OVERLAY)));
    state->RemoveAllTracks();
    EXPECT_TRUE(state->overlayTracks.empty());
    ASSERT_EQ(state->cycleTracks.size(), 1u);
    EXPECT_EQ(state->cycleTracks.front().data.id, kIdle);
}

TEST_F(TrackModelState, AppendToUnknownTrackAddsNothing) {
    EXPECT_FALSE(state->AppendTrack(Play(kNod, 1, 1, Infinity, kWave)));
    EXPECT_FALSE(state->IsTrackAdded(kNod));
    // Once the track to follow plays, the append succeeds even when there is nothing to add.
    ASSERT_TRUE(state->AddTrack(Play(kWalk)));
    EXPECT_TRUE(state->AppendTrack(Play(99, 1, 1, Infinity, kWalk)));
    EXPECT_FALSE(state->IsTrackAdded(99));
}

// The appended track waits for the overlay's fixed decay: 2 - 0.3 after the overlay's start.
TEST_F(TrackModelState, AppendToOverlayStartsAtItsDecay) {
    ASSERT_TRUE(state->AddTrack(TrackData(kWave, DEFAULT)));
    state->UpdateTracks(0.5f);
    TrackData nod = Play(kNod, 0.25f, 0.25f, Infinity, kWave);
    nod.delayStart = 99.0f;  // ignored
    ASSERT_TRUE(state->AppendTrack(nod));
    Track* appended = state->GetTrack(kNod);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->GetDelayStart(), (2.0f - 0.3f) - 0.5f);
    EXPECT_EQ(appended->phase, DELAY);
    EXPECT_FALSE(state->overlayTracks.front().data.hasAppended);
}

// A track appended to a cycle track whose decay lies at Infinity waits until that track is
// told to decay, then starts already as far into its schedule as the decay has run; it is
// restarted once, not on every update of the decay.
TEST_F(TrackModelState, AppendToCycleWaitsForItsDecay) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state->AddTrack(Play(kWalk, 0.25f, 1.0f)));
    ASSERT_TRUE(state->AppendTrack(Play(kRun, 0.2f, 0.5f, Infinity, kWalk)));
    EXPECT_TRUE(state->GetTrack(kWalk)->data.hasAppended);
    Track* run = state->GetTrack(kRun);
    EXPECT_EQ(run->GetDelayStart(), Infinity);

    state->UpdateTracks(0.5f);
    EXPECT_EQ(run->phase, DELAY);
    state->DecayTrack(kWalk);
    state->UpdateTracks(0.25f);
    EXPECT_FALSE(state->GetTrack(kWalk)->data.hasAppended);
    EXPECT_EQ(run->phase, ATTACK);
    EXPECT_EQ(run->GetDelayStart(), 0.0f);
    EXPECT_EQ(run->GetElapsedTime(), 0.25f);

    state->UpdateTracks(0.25f);
    EXPECT_EQ(run->GetElapsedTime(), 0.5f);
    EXPECT_EQ(run->phase, SUSTAIN);
    EXPECT_EQ(run->GetWeight(), 1.0f);
}

// A cycle track with a finite decay ahead: the appended track's own delay would start it at that
// decay, but it is restarted when the decay has actually begun, as far in as the decay has run.
TEST_F(TrackModelState, AppendToCycleWithDecayAhead) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state->AddTrack(Play(kWalk, 0.25f, 0.5f, 1.0f)));
    state->UpdateTracks(0.25f);
    ASSERT_TRUE(state->AppendTrack(Play(kRun, 0.5f, 0.5f, Infinity, kWalk)));
    Track* run = state->GetTrack(kRun);
    EXPECT_EQ(run->GetDelayStart(), 1.0f - 0.25f);

    state->UpdateTracks(0.5f);
    EXPECT_EQ(run->phase, DELAY);
    state->UpdateTracks(0.5f);  // walk reaches 1.25, a quarter second into its decay
    ASSERT_EQ(state->GetTrack(kWalk)->phase, DECAY);
    EXPECT_FALSE(state->GetTrack(kWalk)->data.hasAppended);
    EXPECT_EQ(run->phase, ATTACK);
    EXPECT_EQ(run->GetDelayStart(), 0.0f);
    EXPECT_EQ(run->GetElapsedTime(), -(1.0f - 1.25f));
    EXPECT_EQ(run->motionTime, 0.25f);
    EXPECT_EQ(run->GetWeight(), 0.25f / 0.5f);

    state->UpdateTracks(0.25f);
    EXPECT_FALSE(state->IsTrackAdded(kWalk));
    EXPECT_EQ(run->phase, SUSTAIN);
}

// A cycle track that passes through its whole decay in one update still hands over.
TEST_F(TrackModelState, AppendToCycleThatFinishesInOneUpdate) {
    ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state->AddTrack(Play(kWalk, 0.25f, 0.5f, 1.0f)));
    ASSERT_TRUE(state->AppendTrack(Play(kRun, 0.5f, 0.5f, Infinity, kWalk)));
    state->UpdateTracks(2.0f);
    EXPECT_FALSE(state->IsTrackAdded(kWalk));
    Track* run = state->GetTrack(kRun);
    EXPECT_EQ(run->phase, ATTACK);
    EXPECT_EQ(run->GetDelayStart(), 0.0f);
    EXPECT_EQ(run->GetElapsedTime(), 1.0f);
}

// When the decay begins, an overlay appended to the cycle track is the only one restarted;
// without one, every cycle track appended to it is.
TEST_F(TrackModelState, RestartTakesTheAppendedOverlayAloneElseEveryCycle) {
    const auto decayWalkWith = [this](std::initializer_list<TrackData> appended) {
        state = std::make_unique<TestModelState>(&model);
        ASSERT_TRUE(state->SetIdleTrack(TrackData(kIdle, CYCLE)));
        ASSERT_TRUE(state->AddTrack(Play(kWalk, 0.25f, 1.0f)));
        for (const TrackData& data : appended) ASSERT_TRUE(state->AppendTrack(data));
        state->UpdateTracks(0.5f);
        state->DecayTrack(kWalk);
        state->UpdateTracks(0.25f);
    };
    const TrackData run = Play(kRun, 0.5f, 0.5f, Infinity, kWalk);
    const TrackData wave(kWave, CYCLE, 1, 1, 0.5f, 0.5f, 0, Infinity, kWalk);
    const TrackData nod = Play(kNod, 0.5f, 0.5f, Infinity, kWalk);

    decayWalkWith({run, nod});
    EXPECT_EQ(state->GetTrack(kNod)->phase, ATTACK);
    EXPECT_EQ(state->GetTrack(kNod)->GetElapsedTime(), 0.25f);
    EXPECT_EQ(state->GetTrack(kRun)->phase, DELAY);
    EXPECT_EQ(state->GetTrack(kRun)->GetDelayStart(), Infinity);

    decayWalkWith({run, wave});
    for (uint32_t id : {kRun, kWave}) {
        EXPECT_EQ(state->GetTrack(id)->phase, ATTACK) << id;
        EXPECT_EQ(state->GetTrack(id)->GetElapsedTime(), 0.25f) << id;
    }
}

TEST_F(TrackModelState, PlayMotionRefusesWithoutChangingAnything) {
    ASSERT_TRUE(state->AddTrack(Play(kWalk)));
    const struct {
        uint32_t motion;
        float fade;
        const char* cause;
    } refused[] = {{0, 0.0f, "motion 0 is none"},
                   {99, 0.0f, "motion 99 is none"},
                   {kRun, -1.0f, "the fade -1"},
                   {kRun, std::numeric_limits<float>::quiet_NaN(), "the fade nan"},
                   {kRun, Infinity, "the fade inf"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.cause);
        EXPECT_FALSE(state->PlayMotion(c.motion, c.fade));
        EXPECT_NE(std::string(io::LastError()).find(c.cause), std::string::npos) << io::LastError();
        EXPECT_EQ(state->idleTrack, nullptr);
        ASSERT_EQ(state->cycleTracks.size(), 1u);
        EXPECT_EQ(state->cycleTracks.front().phase, ATTACK);
        EXPECT_EQ(state->cycleTracks.front().GetDecay(), 1.0f);
    }
}

TEST_F(TrackModelState, PlayMotionShowsTheMotionAtFullWeightAtOnce) {
    // A fade with nothing to fade from: at once as well, since the rest of the weight would go
    // to the motion itself on a vertex state and to the rest pose on a skeletal one.
    ASSERT_TRUE(state->AddTrack(Play(kWave)));
    ASSERT_TRUE(state->PlayMotion(kWalk, 0.5f));
    state->Update(0.01f);
    EXPECT_EQ(state->GetIdleTrackID(), kWalk);
    ASSERT_NE(state->GetTrack(kWalk), nullptr);
    EXPECT_EQ(state->GetTrack(kWalk)->GetWeight(), 1.0f);
    EXPECT_EQ(state->cycleLength, 1.0f);
    // Overlays play on; asking again keeps the playing track and its clock.
    EXPECT_TRUE(state->IsTrackAdded(kWave));
    const float elapsed = state->GetTrack(kWalk)->GetElapsedTime();
    ASSERT_TRUE(state->PlayMotion(kWalk));
    EXPECT_EQ(state->cycleTracks.size(), 1u);
    EXPECT_EQ(state->GetTrack(kWalk)->GetElapsedTime(), elapsed);
}

TEST_F(TrackModelState, PlayMotionCrossFadesAndRestartsAMotionFadingOut) {
    // A cycle of the caller's with a decay of its own fades out over the call's fade as well.
    ASSERT_TRUE(state->AddTrack(Play(kWalk, 0.5f, 3.0f)));
    state->Update(0.5f);
    ASSERT_TRUE(state->PlayMotion(kRun, 0.5f));
    state->Update(0.25f);
    EXPECT_EQ(state->GetIdleTrackID(), kRun);
    EXPECT_EQ(state->GetTrack(kWalk)->phase, DECAY);
    EXPECT_NEAR(state->GetTrack(kWalk)->GetWeight() + state->GetTrack(kRun)->GetWeight(), 1.0f,
                1e-6f);
    // The walk, half faded out, fades in again from nothing while the run fades out.
    ASSERT_TRUE(state->PlayMotion(kWalk, 0.5f));
    EXPECT_EQ(state->GetTrack(kWalk)->phase, ATTACK);
    EXPECT_EQ(state->GetTrack(kWalk)->GetWeight(), 0.0f);
    EXPECT_EQ(state->GetTrack(kRun)->phase, DECAY);
    state->Update(0.5f);
    EXPECT_EQ(state->GetTrack(kWalk)->GetWeight(), 1.0f);
    EXPECT_FALSE(state->IsTrackAdded(kRun));
}

TEST_F(TrackModelState, MotionQueriesFollowTheModel) {
    EXPECT_EQ(state->GetNumMotions(), 5);
    EXPECT_EQ(state->GetMotionID(2), kRun);
    EXPECT_EQ(state->GetModelID(), model.id);
    // Outside the list: no read past its end.
    EXPECT_EQ(state->GetMotionID(5), 0u);
    EXPECT_EQ(state->GetMotionID(-1), 0u);
    EXPECT_EQ(state->GetMotionName(9), "");
}

}  // namespace
}  // namespace kx::test
