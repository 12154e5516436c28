// Skeletal models that load but carry nonsense in their motions, played through the server with
// nonsense track data and time steps: every update must pose the whole mesh (no crash, no hang,
// nothing undefined under the sanitizers), also after the motions have left the model.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/track_data.h"
#include "server/server.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::io::functions::ComputeID;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// One motion file: its header and the keys of the root's position x and rotation w.
struct HostileMotion {
    const char* name;
    int32_t type;
    float attack, decay, length;
    std::vector<std::array<float, 2>> keys;
    uint8_t flags;
};

const HostileMotion kMotions[] = {
    {"still", 1, 0, 0, 0, {}, kKm2Linear},                                    // no keys, no length
    {"nan", 1, kNaN, kNaN, kNaN, {{0, 1}, {kNaN, 2}, {1, kNaN}}, kKm2Cubic},  // NaN everywhere
    {"inf", 2, kInf, kInf, kInf, {{-kInf, 0}, {kInf, 1}}, kKm2Linear},
    {"backwards", 1, -1, -1, -2, {{2, 0}, {1, 1}, {0, 2}, {1, 3}}, kKm2Cubic},  // unsorted
    {"same_time", 2, 0, 0, 1, {{0.5f, 0}, {0.5f, 1}, {0.5f, 2}}, kKm2Cubic},
    {"huge", 1, kMax, kMax, kMax, {{0, -kMax}, {kTiny, kMax}, {kMax, 0}}, kKm2Cubic},
    {"odd_type", 7, 0, 0, 1, {{0, 0}, {1, 1}}, kKm2Step},
};

const float kTimefactors[] = {1, 0, -1, 1e30f, -1e30f, kMax, kInf, kNaN, kTiny};
const float kSteps[] = {0.07f, 0, -0.07f, 1e30f, -kMax, kInf, -kInf, kNaN};

class SkeletalHostilePlayback : public testing::TestWithParam<float> {
  protected:
    TestFolder folder;
    uint32_t modelID = 0;

    void SetUp() override {
        Km1Fields body = SmallKm1();
        for (Km1Bone& bone : body.bones) bone.boneID = ComputeID(bone.name);
        ASSERT_TRUE(ByteWriter{BuildKm1(body)}.Save("body.km1"));
        std::vector<std::string> manifest = {"body.km1"};
        for (const HostileMotion& m : kMotions) {
            Km2Fields fields;
            fields.motionType = m.type;
            fields.attack = m.attack;
            fields.decay = m.decay;
            fields.length = m.length;
            Km2Track root;
            root.name = "root";
            root.channels[POSITION_X] = Km2Curve(m.keys, m.flags);
            root.channels[ROTATION_W] = Km2Curve(m.keys, m.flags);
            fields.tracks = {root};
            const std::string file = std::string(m.name) + ".km2";
            ASSERT_TRUE(ByteWriter{BuildKm2(fields)}.Save(file));
            manifest.push_back(file);
        }
        ASSERT_TRUE(WriteKm3("hostile.km3", manifest));
        ASSERT_TRUE(Server::Initialize());
        modelID = Server::Load("hostile.km3");
        ASSERT_NE(modelID, 0u) << kx::io::LastError();
    }
    void TearDown() override { Server::Destroy(); }

    std::unique_ptr<ModelState> PlayEverything(float timefactor) {
        std::unique_ptr<ModelState> state(Server::GetModelState(modelID));
        EXPECT_TRUE(state);
        if (!state)
            return state;
        for (const HostileMotion& m : kMotions) {
            const uint32_t id = ComputeID(m.name);
            state->SetIdleTrack(TrackData(id, CYCLE, 1, timefactor));
            for (MotionEnum type : {DEFAULT, CYCLE, OVERLAY})
                state->AddTrack(TrackData(id, type, 1, timefactor, kNaN, kInf, -kMax));
        }
        return state;
    }
};

void ExpectWholeMesh(ModelState& state, float step) {
    const auto* mesh = static_cast<const SkeletalMeshState*>(state.Update(step));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->positions.size(), SmallKm1().positions.size()) << "step " << step;
}

TEST_P(SkeletalHostilePlayback, EveryUpdatePosesTheWholeMesh) {
    for (float step : kSteps) {
        std::unique_ptr<ModelState> state = PlayEverything(GetParam());
        ASSERT_TRUE(state);
        for (int i = 0; i < 4; ++i) ExpectWholeMesh(*state, step);
        state->DecayAllTracks();
        ExpectWholeMesh(*state, step);
        state->RemoveAllTracks();
        ExpectWholeMesh(*state, step);
    }
}

// Motions taken from the model, or unloaded from the server altogether, while a state plays
// them: the state keeps playing what it has without reading a motion that is gone.
TEST_P(SkeletalHostilePlayback, UpdatesAfterTheMotionsLeftTheModel) {
    std::unique_ptr<ModelState> state = PlayEverything(GetParam());
    ASSERT_TRUE(state);
    ExpectWholeMesh(*state, 0.07f);
    Model* model = Server::GetModel(modelID);
    ASSERT_TRUE(model);
    for (const HostileMotion& m : kMotions) model->RemoveMotion(ComputeID(m.name));
    EXPECT_EQ(state->GetNumMotions(), 0);
    ExpectWholeMesh(*state, 0.07f);
    for (const HostileMotion& m : kMotions) EXPECT_FALSE(state->IsTrackAdded(ComputeID(m.name)));
    for (const HostileMotion& m : kMotions) Server::Unload(ComputeID(m.name));
    for (float step : kSteps) ExpectWholeMesh(*state, step);
}

INSTANTIATE_TEST_SUITE_P(Timefactors, SkeletalHostilePlayback, testing::ValuesIn(kTimefactors));

}  // namespace
