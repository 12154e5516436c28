// Models that load but carry nonsense in their motions, played with nonsense track data and
// time steps: every update must return the mesh with its full vertex count (no crash, no hang,
// nothing undefined under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "foundation/last_error.h"
#include "graphics/track_data.h"
#include "support/byte_writer.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// One motion of the file: its type, its ramps and its frame rate.
struct HostileMotion {
    int32_t type;
    float attack, decay, ramp, fps;
    std::vector<uint32_t> frames;
};

const HostileMotion kMotions[] = {
    {1, 0, 0, 0.15f, 15, {}},              // no frames: length 0
    {1, 0, 0, 0.15f, kNaN, {0, 1}},        // NaN rate
    {2, 0, 0, 0.15f, kInf, {0, 1, 2}},     // infinite rate: length 0
    {1, 0, 0, 0.15f, -15, {2, 1}},         // negative rate
    {2, 0, 0, 0.15f, kTiny, {0, 2}},       // the smallest rate: an infinite length
    {1, 0, 0, 0.15f, kMax, {1}},           // the largest rate: a length near zero
    {1, kNaN, kInf, kNaN, 15, {0, 1, 2}},  // ramps that are not numbers
    {2, -1, -1, -1, 15, {2, 0}},           // negative ramps
    {7, 0, 0, 0.15f, 15, {0}},             // a type that is neither cycle nor overlay
    {-1, kMax, kMax, kMax, 15, {0, 1}},
};

// Scales of the track clock and steps of the real one.
const float kTimefactors[] = {1, 0, -1, 1e30f, -1e30f, kMax, kInf, kNaN, kTiny};
const float kSteps[] = {0.07f, 0, -0.07f, 1e30f, -kMax, kInf, -kInf, kNaN};

Kv1Fields HostileModel() {
    Kv1Fields fields = SmallKv1();
    fields.motions.clear();
    int n = 0;
    for (const HostileMotion& m : kMotions) {
        fields.motions.push_back(
            {"m" + std::to_string(n++), m.type, m.attack, m.decay, m.ramp, m.fps, m.frames});
    }
    return fields;
}

class HostilePlayback : public testing::TestWithParam<float> {
  protected:
    TestFolder folder;
    std::unique_ptr<VertexModel> model;

    void SetUp() override {
        ASSERT_TRUE(ByteWriter{BuildKv1(HostileModel())}.Save("hostile.kv1"));
        ASSERT_TRUE(WriteTinyBmp("hostile.bmp"));
        model.reset(VertexModel::Load("hostile.kv1", 0));
        ASSERT_TRUE(model) << kx::io::LastError();
        ASSERT_EQ(model->motions.size(), std::size(kMotions));
    }

    // Every motion as idle, cycle and overlay track at once, with hostile ramps of its own.
    void AddEveryTrack(VertexModelState& state, float timefactor) {
        for (const Motion* motion : model->motions) {
            state.SetIdleTrack(TrackData(motion->id, CYCLE, 1, timefactor));
            for (MotionEnum type : {DEFAULT, CYCLE, OVERLAY})
                state.AddTrack(TrackData(motion->id, type, 1, timefactor, kNaN, kInf, -kMax));
        }
    }
};

TEST_P(HostilePlayback, EveryUpdateGivesTheWholeMesh) {
    const float timefactor = GetParam();
    for (float step : kSteps) {
        VertexModelState state(model.get(), 15.0f);
        AddEveryTrack(state, timefactor);
        for (int i = 0; i < 4; ++i) {
            const auto* mesh = static_cast<const VertexMeshState*>(state.Update(step));
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->positions.size(), 2u)
                << "timefactor " << timefactor << " step " << step;
        }
        for (float fps : {kNaN, -1.0f, 0.0f, kTiny, kMax}) {
            state.SetFps(fps);
            state.Update(0.07f);
        }
        state.DecayAllTracks();
        state.Update(step);
        state.RemoveAllTracks();
        state.Update(step);
    }
}

INSTANTIATE_TEST_SUITE_P(Timefactors, HostilePlayback, testing::ValuesIn(kTimefactors));

}  // namespace
