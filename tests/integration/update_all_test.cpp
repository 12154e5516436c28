// The batch update of a crowd: vertex and skeletal states of shared models, updated across the
// cores, give the very bits that updating the same states one after the other gives, frame after
// frame, also under a rounding mode the caller chose; a batch it cannot run safely is refused
// before any state moves.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "graphics/track_data.h"
#include "graphics/update_all.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::V3;

constexpr const char* kClipNames[] = {"idle", "walk", "run", "wave"};

// A vertex model of 300 vertices, 12 frames and the four clips; the wave is an overlay.
std::unique_ptr<VertexModel> CrowdVertexModel() {
    auto model = std::make_unique<VertexModel>();
    model->vertexCount = 300;
    model->frames.resize(12);
    for (size_t f = 0; f < model->frames.size(); ++f) {
        for (int v = 0; v < model->vertexCount; ++v) {
            const float x = std::sin(0.37f * static_cast<float>(v) + static_cast<float>(f));
            model->frames[f].vertices.push_back({{x, 0.1f * f, -x}, {0.6f, x * 0.8f, 0.1f}});
        }
    }
    for (int m = 0; m < 4; ++m) {
        auto* motion = new VertexMotion(kClipNames[m]);
        for (uint32_t i = 0; i < 5u + m; ++i) motion->AddFrame((i * (m + 1)) % 12);
        motion->motionType = m == 3 ? OVERLAY : CYCLE;
        motion->SetFps(10.0f + m);
        motion->SetDefaultLengths();
        model->AddMotion(motion);
    }
    return model;
}

// A skeletal character: a chain of three bones, 30 vertices, the four clips moving every bone.
struct CrowdSkeleton {
    SkeletalMesh mesh;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    SkeletalModel model;

    CrowdSkeleton() {
        for (int b = 0; b < 3; ++b) mesh.bones.push_back(NamedBone("bone" + std::to_string(b)));
        LinkBones(mesh.bones, {-1, 0, 1});
        for (int v = 0; v < 30; ++v)
            AddVertex(mesh, V3(0.1f * v, 1, 0.05f * v), V3(0, 1, 0.01f * v), v % 3);
        model.AddMesh(&mesh);
        for (int m = 0; m < 4; ++m) {
            motions.push_back(Clip(kClipNames[m], 1.0f + 0.4f * m, m == 3 ? OVERLAY : CYCLE));
            model.AddMotion(motions.back().get());
        }
    }

    std::unique_ptr<SkeletalMotion> Clip(const char* name, float length, MotionEnum type) {
        auto motion = NamedMotion(name, length, type);
        motion->SetDefaultLengths();
        for (const Bone& bone : mesh.bones) {
            motion->boneTracks.push_back(KeyedTrack(bone.name, length, 6, [&](int k, int c) {
                return c == ROTATION_W ? 1.0f : 0.07f * std::sin(float(k + c + length));
            }));
        }
        return motion;
    }
};

// Every state plays an idle and one of a few mixes of cycles and the overlay, each a little
// ahead of the one before, so the crowd covers attacks, sustains, decays and finished overlays.
void StartTracks(ModelState& state, int index) {
    const auto id = [&](int clip) { return state.model->motions[clip]->id; };
    state.SetIdleTrack(TrackData(id(0), CYCLE));
    if (index % 2 == 0)
        state.AddTrack(TrackData(id(1), CYCLE, 1, 1, 0.4f, 0.3f));
    if (index % 3 != 1)
        state.AddTrack(TrackData(id(2), CYCLE, 1, 1.5f, 0.2f, 0.2f, 0, 2.0f));
    if (index % 4 != 3)
        state.AddTrack(TrackData(id(3), DEFAULT, 1, 1, 0.3f, 0.3f, 0.1f * (index % 5)));
    state.Update(0.013f * static_cast<float>(index));
}

// Twin crowds of vertex and skeletal states, interleaved, to update serially and in a batch.
class UpdateAllCrowd : public ::testing::Test {
  protected:
    static constexpr int kStates = 48;
    std::unique_ptr<VertexModel> vertexModel = CrowdVertexModel();
    CrowdSkeleton skeleton;
    std::vector<std::unique_ptr<ModelState>> serial, batch;

    void SetUp() override {
        for (auto* crowd : {&serial, &batch}) {
            for (int i = 0; i < kStates; ++i) {
                if (i % 2 == 0)
                    crowd->push_back(std::make_unique<VertexModelState>(vertexModel.get(), 15.0f));
                else
                    crowd->push_back(std::make_unique<SkeletalModelState>(&skeleton.model));
                StartTracks(*crowd->back(), i);
            }
        }
    }

    std::vector<ModelState*> Pointers(const std::vector<std::unique_ptr<ModelState>>& crowd) {
        std::vector<ModelState*> states;
        for (const auto& state : crowd) states.push_back(state.get());
        return states;
    }

    // Runs frames of both crowds and checks each batch result against its serial twin.
    void ExpectTwinsAgree(int frames) {
        std::vector<ModelState*> states = Pointers(batch);
        std::vector<const MeshState*> meshes(states.size());
        for (int frame = 0; frame < frames; ++frame) {
            SCOPED_TRACE(frame);
            const float dtime = 1.0f / 60.0f + 0.001f * static_cast<float>(frame % 7);
            ASSERT_TRUE(UpdateAll(states, dtime, meshes)) << kx::io::LastError();
            for (int i = 0; i < kStates; ++i) {
                SCOPED_TRACE(i);
                const MeshState* expected = serial[i]->Update(dtime);
                ExpectSameMesh(*expected, *meshes[i]);
                EXPECT_EQ(meshes[i], OwnMesh(*batch[i]));
            }
        }
    }

    static const MeshState* OwnMesh(const ModelState& state) {
        if (state.GetModelType() == VERTEX)
            return static_cast<const VertexModelState&>(state).meshState.get();
        return static_cast<const SkeletalModelState&>(state).meshStates[0].get();
    }

    static void ExpectSameMesh(const MeshState& expected, const MeshState& actual) {
        ASSERT_EQ(expected.GetModelType(), actual.GetModelType());
        if (expected.GetModelType() == VERTEX) {
            const auto& e = static_cast<const VertexMeshState&>(expected);
            const auto& a = static_cast<const VertexMeshState&>(actual);
            ExpectSameBits(e.positions, a.positions);
            ExpectSameBits(e.normals, a.normals);
        } else {
            const auto& e = static_cast<const SkeletalMeshState&>(expected);
            const auto& a = static_cast<const SkeletalMeshState&>(actual);
            ExpectSameBits(e.positions, a.positions);
            ExpectSameBits(e.normals, a.normals);
        }
    }

    static void ExpectSameBits(const std::vector<V3>& expected, const std::vector<V3>& actual) {
        ASSERT_EQ(expected.size(), actual.size());
        EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(V3)), 0);
    }
};

TEST_F(UpdateAllCrowd, GivesTheBitsOfSerialUpdates) {
    ExpectTwinsAgree(150);
}

// The workers take the caller's floating-point environment: under rounding towards zero the
// batch still matches serial updates made under the same mode.
TEST_F(UpdateAllCrowd, KeepsTheCallersRoundingMode) {
    const int previous = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    ExpectTwinsAgree(40);
    std::fesetround(previous);
}

TEST_F(UpdateAllCrowd, RefusesAnUnsafeBatchBeforeMovingAnyState) {
    struct Case {
        const char* name;
        std::vector<ModelState*> states;
        size_t meshSlots;
        const char* cause;
        float dtime = 0.5f;
    };
    ModelState* a = batch[0].get();
    ModelState* b = batch[1].get();
    const Case cases[] = {
        {"repeated state",
         {a, b, batch[2].get(), b},
         4,
         "model state 1 of the batch appears again at 3"},
        {"null state", {a, nullptr, b}, 3, "model state 1 of the batch is null"},
        {"too few slots", {a, b}, 1, "2 model states need as many mesh state slots, not 1"},
        {"step not a number",
         {a, b},
         2,
         "the time step nan is not a finite number of seconds; no state moved",
         std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const MeshState*> meshes(c.meshSlots);
        EXPECT_FALSE(UpdateAll(c.states, c.dtime, meshes));
        EXPECT_STREQ(kx::io::LastError(), c.cause);
        EXPECT_EQ(meshes, std::vector<const MeshState*>(c.meshSlots));
    }
    // Nothing moved: the twins still agree.
    ExpectTwinsAgree(2);
}

TEST_F(UpdateAllCrowd, AnEmptyBatchSucceeds) {
    EXPECT_TRUE(UpdateAll({}, 0.1f, {}));
}

}  // namespace
