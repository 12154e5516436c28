// A skeletal model from real files, end to end through the graphics server: a km1 mesh and a
// km2 motion named by a km3 manifest, played on the state the server makes for it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/functions.h"
#include "graphics/track_data.h"
#include "server/server.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::io::functions::ComputeID;
using kx::math::V3;

class SkeletalPlayback : public testing::Test {
  protected:
    TestFolder folder;

    void SetUp() override {
        Km1Fields body = SmallKm1();
        for (Km1Bone& bone : body.bones) bone.boneID = ComputeID(bone.name);
        ASSERT_TRUE(ByteWriter{BuildKm1(body)}.Save("body.km1"));
        // The root moves along its own x from 0 to 2 over the 2 s of the cycle.
        Km2Fields walk;
        walk.length = 2.0f;
        Km2Track root;
        root.name = "root";
        root.channels[0] = Km2Curve({{0, 0}, {2, 2}}, kKm2Linear);
        walk.tracks = {root};
        ASSERT_TRUE(ByteWriter{BuildKm2(walk)}.Save("walk.km2"));
        ASSERT_TRUE(WriteKm3("hero.km3", {"body.km1", "walk.km2"}));
        ASSERT_TRUE(Server::Initialize());
    }
    void TearDown() override { Server::Destroy(); }
};

TEST_F(SkeletalPlayback, TheServerLoadsMotionsByName) {
    const uint32_t id = Server::Load("walk.km2");
    EXPECT_EQ(id, ComputeID("walk"));
    SkeletalMotion* walk = Server::GetSkeletalMotion(id);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->name, "walk");
    EXPECT_EQ(walk->boneTracks.size(), 1u);
    EXPECT_EQ(Server::Load("missing.km2"), 0u);
}

TEST_F(SkeletalPlayback, APlayingCycleCarriesTheWholeTreeWithItsRoot) {
    const uint32_t hero = Server::Load("hero.km3");
    ASSERT_NE(hero, 0u);
    std::unique_ptr<ModelState> state(Server::GetModelState(hero));
    ASSERT_TRUE(state);
    ASSERT_EQ(state->GetModelType(), SKELETAL);
    ASSERT_TRUE(state->AddTrack(TrackData(ComputeID("walk"), CYCLE)));
    // One cycle at full weight: the clock at 0.5 of a 2 s cycle shows the motion at 0.5 s.
    const auto* mesh = static_cast<const SkeletalMeshState*>(state->Update(0.5f));
    ASSERT_TRUE(mesh);
    const SkeletalMesh& bind = *mesh->mesh;
    ASSERT_EQ(mesh->positions.size(), bind.positions.size());
    // Only the root is animated, by a move: every vertex of the tree moves by the same half
    // unit, children's included, and no normal turns.
    const V3 moved = mesh->positions[0] - bind.positions[0];
    EXPECT_NEAR(moved.Length(), 0.5f, 1e-6f);
    for (size_t v = 1; v < bind.positions.size(); ++v) {
        const V3 d = mesh->positions[v] - bind.positions[v];
        EXPECT_NEAR(d.x, moved.x, 1e-6f) << "vertex " << v;
        EXPECT_NEAR(d.y, moved.y, 1e-6f) << "vertex " << v;
        EXPECT_NEAR(d.z, moved.z, 1e-6f) << "vertex " << v;
    }
    for (size_t n = 0; n < bind.normals.size(); ++n) {
        EXPECT_NEAR((mesh->normals[n] - bind.normals[n]).Length(), 0.0f, 1e-6f) << "normal " << n;
    }
}

// A bone answers to the identifier its file stores: here the root stores the hash of "pelvis",
// so the track named "pelvis" (a move along the bone's own y) drives it and the track named
// "root" (along x) drives nothing.
TEST_F(SkeletalPlayback, BonesAnswerToTheirStoredIdentifierNotTheirName) {
    Km1Fields body = SmallKm1();
    for (Km1Bone& bone : body.bones) bone.boneID = ComputeID(bone.name);
    body.bones[0].boneID = ComputeID("pelvis");
    ASSERT_TRUE(ByteWriter{BuildKm1(body)}.Save("renamed.km1"));
    Km2Fields sway;
    sway.length = 2.0f;
    Km2Track byName, byID;
    byName.name = "root";
    byName.channels[0] = Km2Curve({{0, 0}, {2, 2}}, kKm2Linear);
    byID.name = "pelvis";
    byID.channels[1] = Km2Curve({{0, 0}, {2, 2}}, kKm2Linear);
    sway.tracks = {byName, byID};
    ASSERT_TRUE(ByteWriter{BuildKm2(sway)}.Save("sway.km2"));
    ASSERT_TRUE(WriteKm3("renamed.km3", {"renamed.km1", "sway.km2"}));

    std::unique_ptr<ModelState> state(Server::GetModelState(Server::Load("renamed.km3")));
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->AddTrack(TrackData(ComputeID("sway"), CYCLE)));
    const auto* mesh = static_cast<const SkeletalMeshState*>(state->Update(0.5f));
    ASSERT_TRUE(mesh);
    const V3 moved = mesh->positions[0] - mesh->mesh->positions[0];
    const V3 alongY = mesh->mesh->bones[0].fromBoneSpace.GetRow(1) * 0.5f;
    EXPECT_NEAR(moved.x, alongY.x, 1e-6f);
    EXPECT_NEAR(moved.y, alongY.y, 1e-6f);
    EXPECT_NEAR(moved.z, alongY.z, 1e-6f);
}

}  // namespace
