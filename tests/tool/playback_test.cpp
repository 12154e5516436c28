// The viewer's playback without a window: Left and Right through the motions with wrapping at
// both ends, pause and single steps, the timeline's scrub, and tracks added once, on both
// versions of the built-in sample.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "sample/sample_files.h"
#include "server/server.h"
#include "server/view.h"
#include "skeletal/bone_mask.h"
#include "skeletal/skeletal_model_state.h"
#include "support/scratch_dir.h"
#include "view/playback.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;

constexpr int kMotions = 4;  // idle, walk, run, wave
constexpr float kStep = 1.0f / 30.0f;

class PlaybackTest : public ::testing::TestWithParam<const char*> {
  protected:
    kx::test::TestFolder folder;  // the current directory: textures and manifest lines resolve here
    std::ostringstream log;
    std::unique_ptr<Playback> playback;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sample::WriteSample(folder.Root(), error)) << error;
        ASSERT_TRUE(gfx::Server::Initialize());
        gfx::Model* model = gfx::Server::GetModel(gfx::Server::Load(GetParam()));
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->motions.size(), size_t(kMotions));
        const gfx::MeshState* mesh = nullptr;
        std::unique_ptr<gfx::ModelState> state = gfx::PoseModel(*model, -1, 0.0f, mesh);
        ASSERT_NE(state, nullptr);
        playback = std::make_unique<Playback>(*model, std::move(state), mesh, log);
    }
    void TearDown() override {
        playback.reset();
        gfx::Server::Destroy();
    }

    float BaseTime() const {
        const gfx::Track* base = playback->BaseTrack();
        return base ? base->motionTime : -1.0f;
    }
};

// Named by the file's kind: kv1, km3.
INSTANTIATE_TEST_SUITE_P(BothVersions, PlaybackTest, ::testing::Values("hero.kv1", "hero.km3"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

TEST_P(PlaybackTest, LeftAndRightWrapAroundTheMotions) {
    struct Row {
        int from;
        bool next;
        int to;
        const char* said;
    };
    for (const Row& row :
         {Row{0, false, 3, "idle: motion 3 'wave'\n"}, Row{3, true, 0, "idle: motion 0 'idle'\n"},
          Row{1, true, 2, "idle: motion 2 'run'\n"}, Row{2, false, 1, "idle: motion 1 'walk'\n"}}) {
        playback->PlayIdle(row.from);
        log.str("");
        row.next ? playback->PlayNext() : playback->PlayPrevious();
        EXPECT_EQ(playback->idleMotion, row.to) << row.from;
        EXPECT_EQ(playback->selectedMotion, row.to) << row.from;
        EXPECT_EQ(playback->state->GetIdleTrackID(), playback->state->GetMotionID(row.to));
        EXPECT_EQ(log.str(), row.said);
    }
}

TEST_P(PlaybackTest, TheIdleMotionAgainOrNoMotionChangesNothing) {
    playback->PlayIdle(1);
    log.str("");
    for (int index : {1, -1, kMotions}) playback->PlayIdle(index);
    EXPECT_EQ(playback->idleMotion, 1);
    EXPECT_EQ(log.str(), "");
}

TEST_P(PlaybackTest, PauseHoldsTheTimeAndAStepStillMoves) {
    playback->PlayIdle(1);
    playback->Frame(0.1f);
    const float played = BaseTime();
    EXPECT_GT(played, 0.0f);
    playback->paused = true;
    playback->Frame(0.5f);
    EXPECT_EQ(BaseTime(), played);
    // A step is a thirtieth of the motion's own time whatever the time factor.
    playback->timeFactor = 2.0f;
    playback->Step();
    EXPECT_NEAR(BaseTime() - played, kStep, 1e-5f);
    EXPECT_TRUE(playback->paused);
}

TEST_P(PlaybackTest, ScrubPausesAndPlacesTheIdleMotion) {
    playback->PlayIdle(2);
    const float length = playback->BaseTrack()->GetLength();
    ASSERT_GT(length, 0.0f);
    struct Row {
        float fraction;
        float placed;  // the fraction of the length the track is at after the scrub
    };
    for (const Row& row : {Row{0.5f, 0.5f}, Row{1.0f, 0.9999f}, Row{-1.0f, 0.0f}}) {
        playback->paused = false;
        playback->Scrub(row.fraction);
        EXPECT_TRUE(playback->paused) << row.fraction;
        EXPECT_NEAR(BaseTime(), row.placed * length, 1e-5f) << row.fraction;
    }
}

TEST_P(PlaybackTest, TracksAreAddedOnce) {
    playback->PlayIdle(0);
    playback->AddOverlay(3);
    playback->AddOverlay(3);
    EXPECT_EQ(playback->state->overlayTracks.size(), 1u);
    const size_t cycles = playback->state->cycleTracks.size();
    playback->AddCycle(0);
    EXPECT_EQ(playback->state->cycleTracks.size(), cycles);
    // With the idle motion's cycle removed the timeline follows the idle track.
    playback->RemoveMotion(0);
    EXPECT_EQ(playback->BaseTrack(), playback->state->idleTrack.get());
}

TEST_P(PlaybackTest, UpperBodyMasksTheOverlaysFromTheChosenBone) {
    playback->PlayIdle(1);  // the walk, as a cycle
    playback->AddOverlay(3);
    playback->SetUpperBody(true);
    auto* skeletal = dynamic_cast<gfx::SkeletalModelState*>(playback->state.get());
    if (!skeletal) {
        EXPECT_EQ(playback->BoneCount(), 0);  // a vertex model has no bones to mask
        return;
    }
    EXPECT_STREQ(playback->BoneName(playback->maskBone), "torso");
    const uint32_t wave = playback->state->GetMotionID(3), walk = playback->state->GetMotionID(1);
    const gfx::BoneMask* mask = skeletal->GetTrackMask(wave);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(skeletal->GetTrackMask(walk), nullptr);  // cycles are never masked
    for (int b = 0; b < playback->BoneCount(); ++b) {
        const std::string name = playback->BoneName(b);
        const bool upper = name == "torso" || name == "head" || name.find("arm") == 0 ||
                           name.find("forearm") == 0 || name.find("hand") == 0 ||
                           name.find("upperarm") == 0;
        EXPECT_EQ(mask->Weight(b), upper ? 1.0f : 0.0f) << name;
    }
    // Another bone, then off.
    playback->SetMaskBone(0);
    ASSERT_NE(skeletal->GetTrackMask(wave), nullptr);
    EXPECT_EQ(skeletal->GetTrackMask(wave)->Weight(0), 1.0f);
    playback->SetMaskBone(playback->BoneCount());  // out of range: kept
    EXPECT_EQ(playback->maskBone, 0);
    playback->SetUpperBody(false);
    EXPECT_EQ(skeletal->GetTrackMask(wave), nullptr);
    // Overlays added while it is on get it.
    playback->SetUpperBody(true);
    playback->RemoveMotion(3);
    EXPECT_TRUE(skeletal->ClearTrackMask(wave));
    playback->AddOverlay(3);
    EXPECT_NE(skeletal->GetTrackMask(wave), nullptr);
}

TEST_P(PlaybackTest, RootMotionMovesTheCharacterByWhatTheStateReports) {
    playback->PlayIdle(1);  // the walk
    playback->SetRootMotion(true);
    auto* skeletal = dynamic_cast<gfx::SkeletalModelState*>(playback->state.get());
    if (!skeletal) {
        EXPECT_FALSE(playback->rootMotion);  // a vertex model has no root bone
        return;
    }
    EXPECT_TRUE(skeletal->IsRootMotionOn());
    kx::math::V3 sum;
    for (int i = 0; i < 20; ++i) {
        playback->Advance(kStep);
        sum = sum + skeletal->GetRootDisplacement().translation;
    }
    // The sample walks in place, swaying: the character sways with it.
    EXPECT_NE(sum, kx::math::V3());
    EXPECT_EQ(playback->place, sum);
    EXPECT_EQ(playback->heading, 0.0f);
    playback->SetRootMotion(false);
    EXPECT_FALSE(skeletal->IsRootMotionOn());
    EXPECT_EQ(playback->place, kx::math::V3());
}

}  // namespace
}  // namespace kxtool
