// The viewer's rig without a window, on the built-in sample: the arm that reaches for the
// marker, the head that looks at it and the sword held at the other hand's socket.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "sample/sample_files.h"
#include "server/server.h"
#include "server/view.h"
#include "skeletal/sockets.h"
#include "support/scratch_dir.h"
#include "view/playback.h"
#include "view/rig.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;
using kx::math::Mat44;
using kx::math::V3;

// The graphics server is shared by the whole process, so each test brings it up in SetUp and takes
// it down in TearDown. The playbacks are locals of the test bodies and are gone before TearDown
// destroys the server and the models they refer to.
class RigTest : public ::testing::Test {
  protected:
    kx::test::TestFolder folder;
    std::ostringstream log;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sample::WriteSample(folder.Root(), error)) << error;
        ASSERT_TRUE(gfx::Server::Initialize());
    }
    void TearDown() override { gfx::Server::Destroy(); }

    // Every call makes a ModelState of its own, so two playbacks of one file run independently.
    // The null check is an EXPECT because ASSERT macros need a function that returns void.
    std::unique_ptr<Playback> Play(const char* file) {
        gfx::Model* model = gfx::Server::GetModel(gfx::Server::Load(file));
        EXPECT_NE(model, nullptr);
        const gfx::MeshState* mesh = nullptr;
        std::unique_ptr<gfx::ModelState> state = gfx::PoseModel(*model, -1, 0.0f, mesh);
        auto playback = std::make_unique<Playback>(*model, std::move(state), mesh, log);
        playback->PlayIdle(1);  // the walk
        return playback;
    }
};

TEST_F(RigTest, OnlyASkeletalModelWithAnArmGetsOne) {
    std::unique_ptr<Playback> vertex = Play("hero.kv1");
    EXPECT_FALSE(Rig::For(*vertex->state));
    std::unique_ptr<Playback> skeletal = Play("hero.km3");
    const std::optional<Rig> rig = Rig::For(*skeletal->state);
    ASSERT_TRUE(rig);
    const gfx::SkeletalMesh& mesh = *rig->state.meshStates[0]->mesh;
    // The arm's indices run from the shoulder outwards: upper arm, forearm, hand.
    EXPECT_EQ(mesh.bones[size_t(rig->arm[0])].name, "upperarm_r");
    EXPECT_EQ(mesh.bones[size_t(rig->arm[1])].name, "forearm_r");
    EXPECT_EQ(mesh.bones[size_t(rig->arm[2])].name, "hand_r");
    EXPECT_EQ(rig->head, gfx::FindBone(mesh, "head"));
    EXPECT_EQ(rig->propBone, gfx::FindBone(mesh, "hand_l"));
}

TEST_F(RigTest, TheArmFollowsTheMarkerAndLetsGoWhenTurnedOff) {
    // Two playbacks of the same walk: plain is the control without a rig, and played has one. Both
    // get the same time steps, so any difference between them comes from the rig.
    std::unique_ptr<Playback> plain = Play("hero.km3"), played = Play("hero.km3");
    std::optional<Rig> made = Rig::For(*played->state);
    ASSERT_TRUE(made);
    Rig& rig = *made;
    rig.reach = rig.look = true;
    const V3 start = rig.marker;
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        // The marker dragged a little each frame while the walk goes on.
        rig.marker = start + V3(0.01f, -0.005f, 0.004f) * float(frame);
        // Apply runs after the marker has moved and before Advance, so the pose that Advance
        // computes is checked against this frame's marker and not the previous one.
        rig.Apply();
        played->Advance(1.0f / 30.0f);
        plain->Advance(1.0f / 30.0f);
        // The tolerance grows with the rig's size, so the check doesn't depend on the model's
        // units.
        EXPECT_LT((rig.Reached() - rig.marker).Length(), 1e-4f * rig.size);
    }
    rig.reach = rig.look = false;
    // Clearing the flags is followed by one more Apply before the next step. Both walks then stand
    // at 13 steps of 1/30 s and are compared without tolerance, so a trace of the twelve reaching
    // frames left in the pose would show.
    rig.Apply();
    played->Advance(1.0f / 30.0f);
    plain->Advance(1.0f / 30.0f);
    const auto* a = static_cast<const gfx::SkeletalMeshState*>(plain->mesh);
    const auto* b = static_cast<const gfx::SkeletalMeshState*>(played->mesh);
    EXPECT_EQ(a->positions, b->positions) << "turned off, the rig leaves the walk's bits";
}

TEST_F(RigTest, TheSwordsGripSitsAtTheHoldingHand) {
    std::unique_ptr<Playback> playback = Play("hero.km3");
    std::optional<Rig> rig = Rig::For(*playback->state);
    ASSERT_TRUE(rig);
    rig->prop = true;
    playback->Advance(0.4f);
    Mat44 placement, socket;
    ASSERT_TRUE(rig->PropPlacement(placement));
    const gfx::SkeletalMeshState& meshState = *rig->state.meshStates[0];
    ASSERT_TRUE(gfx::SocketMatrix(meshState, rig->propBone, socket));
    // Points are row vectors, multiplied from the left. The bone's origin in the bind pose, taken
    // through the socket matrix, gives the wrist in the current pose.
    const V3 wrist = meshState.mesh->bones[size_t(rig->propBone)].origin * socket;
    // The grip is the sword's own origin, so its placement must carry (0, 0, 0) to the wrist.
    EXPECT_LT((V3(0, 0, 0) * placement - wrist).Length(), 1e-5f);
    // The hand's own vertices move with the same matrix.
    for (int32_t v : meshState.mesh->bones[size_t(rig->propBone)].vertices) {
        // This holds for vertices moved by the hand bone alone; one that shared its weight with
        // the forearm would end up elsewhere.
        const V3 bind = meshState.mesh->positions[size_t(v)];
        EXPECT_LT((bind * socket - meshState.positions[size_t(v)]).Length(), 1e-5f);
    }
}

}  // namespace
}  // namespace kxtool
