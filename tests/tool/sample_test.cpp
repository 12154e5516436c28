// The built-in sample as the engine sees it: every file loads through the graphics server from
// the sample's folder, and the two versions agree. The vertex model's frames come from the MD2
// file through the importer; the skeletal mesh is posed by the km2 keys and skinned by the
// engine. Both must show the same body at every key frame, which holds only if the bone frames,
// the rotation keys, the MD2 axes and the frame naming all line up.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graphics/track_data.h"
#include "sample/sample_files.h"
#include "sample/sample_geometry.h"
#include "sample/sample_motions.h"
#include "sample/sample_skin.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kxtool::sample {
namespace {

namespace gfx = kx::graphics;
using kx::math::V3;

// The MD2 file keeps a byte per axis between each frame's own bounds: half a step of the tallest
// axis (about 1.9 m in 255 steps), with room for the importer's float arithmetic.
constexpr float kMd2Step = 0.0045f;
// A ramp this short has run before the first update.
constexpr float kInstantRamp = 1e-4f;

class SampleTest : public ::testing::Test {
  protected:
    kx::test::TestFolder folder;  // the current directory: textures and manifest lines resolve here
    uint32_t vertexID = 0;
    uint32_t skeletalID = 0;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteSample(folder.Root(), error)) << error;
        ASSERT_TRUE(gfx::Server::Initialize());
        vertexID = gfx::Server::Load(kVertexFile);
        skeletalID = gfx::Server::Load("hero.km3");
        ASSERT_NE(vertexID, 0u);
        ASSERT_NE(skeletalID, 0u);
    }
    void TearDown() override { gfx::Server::Destroy(); }

    // A new state of `modelID` showing `action` alone at `seconds` into it.
    static std::unique_ptr<gfx::ModelState> Showing(uint32_t modelID, const std::string& action,
                                                    float seconds) {
        std::unique_ptr<gfx::ModelState> state(gfx::Server::GetModelState(modelID));
        uint32_t motionID = 0;
        for (int i = 0; i < state->GetNumMotions(); ++i) {
            if (state->GetMotionName(i) == action)
                motionID = state->GetMotionID(i);
        }
        EXPECT_NE(motionID, 0u) << action;
        EXPECT_TRUE(state->AddTrack(gfx::TrackData(motionID, gfx::OVERLAY, 1.0f, 1.0f, kInstantRamp,
                                                   kInstantRamp, -seconds)));
        return state;
    }
};

TEST_F(SampleTest, BothVersionsHoldTheCharacterAndItsFourMotions) {
    auto* vertex = dynamic_cast<gfx::VertexModel*>(gfx::Server::GetModel(vertexID));
    auto* skeletal = dynamic_cast<gfx::SkeletalModel*>(gfx::Server::GetModel(skeletalID));
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(skeletal, nullptr);
    ASSERT_EQ(skeletal->meshes.size(), 1u);
    EXPECT_EQ(vertex->vertexCount, static_cast<int32_t>(Hero().positions.size()));
    EXPECT_EQ(skeletal->meshes[0]->positions.size(), Hero().positions.size());
    EXPECT_EQ(vertex->texture.width, kSkinSize);
    ASSERT_EQ(vertex->motions.size(), Actions().size());
    ASSERT_EQ(skeletal->motions.size(), Actions().size());
    for (size_t i = 0; i < Actions().size(); ++i) {
        const Action& action = Actions()[i];
        const float length = float(action.frames) / kFramesPerSecond;
        EXPECT_EQ(vertex->motions[i]->name, action.name);
        EXPECT_EQ(skeletal->motions[i]->name, action.name);
        EXPECT_FLOAT_EQ(vertex->motions[i]->GetLength(), length) << action.name;
        EXPECT_FLOAT_EQ(skeletal->motions[i]->GetLength(), length) << action.name;
        EXPECT_EQ(skeletal->motions[i]->GetMotionType(), action.loops ? gfx::CYCLE : gfx::OVERLAY);
    }
}

TEST_F(SampleTest, ImportedFramesMatchTheSkinnedSkeletonAtEveryKey) {
    const std::vector<V3>& bind = Hero().positions;
    for (const Action& action : Actions()) {
        float moved = 0.0f;
        for (int frame = 1; frame + 1 < action.frames; ++frame) {
            const float seconds = float(frame) / kFramesPerSecond;
            auto vertexState = Showing(vertexID, action.name, seconds);
            auto skeletalState = Showing(skeletalID, action.name, seconds);
            const auto& framed =
                static_cast<const gfx::VertexMeshState*>(vertexState->Update(0))->positions;
            const auto& skinned =
                static_cast<const gfx::SkeletalMeshState*>(skeletalState->Update(0))->positions;
            ASSERT_EQ(framed.size(), bind.size());
            ASSERT_EQ(skinned.size(), bind.size());
            float worst = 0.0f;
            for (size_t v = 0; v < bind.size(); ++v) {
                for (int k = 0; k < 3; ++k) {
                    worst = std::max(worst, std::fabs(framed[v][k] - skinned[v][k]));
                    moved = std::max(moved, std::fabs(skinned[v][k] - bind[v][k]));
                }
            }
            EXPECT_LE(worst, kMd2Step) << action.name << " frame " << frame;
        }
        // A motion that left the body in its bind pose would match trivially.
        EXPECT_GT(moved, 0.05f) << action.name;
    }
}

}  // namespace
}  // namespace kxtool::sample
