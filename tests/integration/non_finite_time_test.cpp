// A time step or a track time that is not a finite number must not poison a state: the step is
// refused (no time passes) and the track is refused when it is added, so the frames after such a
// call are exactly the frames the state shows without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/track_data.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model_state.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::io::functions::ComputeID;
using kx::math::V3;

// Positive infinity is a valid decay start, the default in Timed below, yet is refused as a time
// factor or a step, so the bad calls spoil the decay start with NaN.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kStep = 1.0f / 30.0f;

// Returns a copy, so a result kept from one update stays as it was when the state later writes its
// mesh state again. A null mesh gives an empty vector. The casts are unchecked: kind must be the
// kind of the state that made the mesh.
std::vector<V3> Positions(const MeshState* mesh, ModelEnum kind) {
    if (!mesh)
        return {};
    if (kind == SKELETAL)
        return static_cast<const SkeletalMeshState*>(mesh)->positions;
    return static_cast<const VertexMeshState*>(mesh)->positions;
}

// The mesh state a state answers from, as the state made it.
const MeshState* OwnMeshState(ModelState& state, ModelEnum kind) {
    // The fixture's skeletal model lists one mesh, so the front mesh state is the one Update
    // answers; front() needs the list to be non-empty.
    if (kind == SKELETAL)
        return static_cast<SkeletalModelState&>(state).meshStates.front().get();
    return static_cast<VertexModelState&>(state).meshState.get();
}

// An empty vector counts as finite, so callers check separately that there are points.
bool Finite(const std::vector<V3>& points) {
    for (const V3& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    }
    return true;
}

// Compares bytes, not values: 0.0 and -0.0 differ, while two NaNs with equal bits match. The empty
// case is settled by size alone, so memcmp is not handed the data pointer of an empty vector.
bool SameBits(const std::vector<V3>& a, const std::vector<V3>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(),
                                                             a.size() * sizeof(V3)) == 0);
}

// A call that must change nothing; it answers whether the state accepted it.
struct BadCall {
    const char* name;
    // The step entries return true only when Update answers null, so a refused step that still
    // answers its mesh gives false, just as a refused track does.
    std::function<bool(ModelState&, uint32_t cycle, uint32_t overlay)> call;
    const char* cause;  // part of the cause it leaves
};

// The order differs from TrackData's, where the weight comes before the time factor. Here the
// weight is last, so a call lists arguments only up to the one it spoils: Timed(o, OVERLAY, 1,
// kNaN) has a bad attack and good defaults after it.
TrackData Timed(uint32_t id, MotionEnum type, float timefactor, float attack = 0.1f,
                float decay = 0.1f, float delay = 0.0f, float decayStart = kInf,
                float weight = 1.0f) {
    return TrackData(id, type, weight, timefactor, attack, decay, delay, decayStart);
}

// The name is more than a label: entries whose name starts with "step" get an extra check in the
// test, so a new step entry needs that prefix.
const BadCall kBadCalls[] = {
    {"step NaN", [](ModelState& s, uint32_t, uint32_t) { return s.Update(kNaN) == nullptr; },
     "time step nan"},
    {"step +inf", [](ModelState& s, uint32_t, uint32_t) { return s.Update(kInf) == nullptr; },
     "time step inf"},
    {"step -inf", [](ModelState& s, uint32_t, uint32_t) { return s.Update(-kInf) == nullptr; },
     "time step -inf"},
    {"time factor NaN",
     [](ModelState& s, uint32_t, uint32_t o) { return s.AddTrack(Timed(o, OVERLAY, kNaN)); },
     "time factor nan"},
    {"time factor inf",
     [](ModelState& s, uint32_t, uint32_t o) { return s.AddTrack(Timed(o, OVERLAY, kInf)); },
     "time factor inf"},
    {"attack NaN",
     [](ModelState& s, uint32_t, uint32_t o) { return s.AddTrack(Timed(o, OVERLAY, 1, kNaN)); },
     "attack nan"},
    {"decay -inf",
     [](ModelState& s, uint32_t, uint32_t o) {
         return s.AddTrack(Timed(o, OVERLAY, 1, 0.1f, -kInf));
     },
     "decay -inf"},
    {"delay -inf",
     [](ModelState& s, uint32_t, uint32_t o) {
         return s.AddTrack(Timed(o, OVERLAY, 1, 0.1f, 0.1f, -kInf));
     },
     "delay start -inf"},
    {"decay start NaN",
     [](ModelState& s, uint32_t, uint32_t o) {
         return s.AddTrack(Timed(o, OVERLAY, 1, 0.1f, 0.1f, 0, kNaN));
     },
     "decay start nan"},
    {"weight NaN",
     [](ModelState& s, uint32_t, uint32_t o) {
         // The infinite decay start only repeats the default to reach the weight, which is the one
         // bad value here.
         return s.AddTrack(Timed(o, OVERLAY, 1, 0.1f, 0.1f, 0, kInf, kNaN));
     },
     "weight factor nan"},
    {"idle time factor NaN",
     [](ModelState& s, uint32_t c, uint32_t) { return s.SetIdleTrack(Timed(c, CYCLE, kNaN)); },
     "time factor nan"},
    {"appended time factor NaN",
     [](ModelState& s, uint32_t c, uint32_t o) {
         TrackData data = Timed(o, OVERLAY, kNaN);
         // Appends to the cycle that Playing already runs, so the time factor is the only bad
         // value; the expected cause confirms that it is what was refused.
         data.appendedID = c;
         return s.AppendTrack(data);
     },
     "time factor nan"},
};

class NonFiniteTime : public testing::TestWithParam<ModelEnum> {
  protected:
    // As a member, the folder exists before SetUp writes its files and outlasts TearDown.
    TestFolder folder;
    uint32_t modelID = 0, cycle = 0, overlay = 0;

    void SetUp() override {
        if (GetParam() == SKELETAL) {
            Km1Fields body = SmallKm1();
            for (Km1Bone& bone : body.bones) bone.boneID = ComputeID(bone.name);
            ASSERT_TRUE(ByteWriter{BuildKm1(body)}.Save("body.km1"));
            Km2Fields walk = SmallKm2();
            ASSERT_TRUE(ByteWriter{BuildKm2(walk)}.Save("walk.km2"));
            Km2Fields wave = SmallKm2();
            // Walk and wave start from the same fields; only the type and the 0.5 s length set the
            // overlay apart.
            wave.motionType = OVERLAY;
            wave.length = 0.5f;
            ASSERT_TRUE(ByteWriter{BuildKm2(wave)}.Save("wave.km2"));
            ASSERT_TRUE(WriteKm3("body.km3", {"body.km1", "walk.km2", "wave.km2"}));
        } else {
            ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("body.kv1"));
            ASSERT_TRUE(WriteTinyBmp("body.bmp"));
        }
        // The IDs come from the names alone, so both kinds of model must offer motions called walk
        // and wave.
        cycle = ComputeID("walk");
        overlay = ComputeID("wave");
        ASSERT_TRUE(Server::Initialize());
        modelID = Server::Load(GetParam() == SKELETAL ? "body.km3" : "body.kv1");
        ASSERT_NE(modelID, 0u) << kx::io::LastError();
    }
    // Runs after the test body, whose unique_ptrs have by then released their states.
    void TearDown() override { Server::Destroy(); }

    // A state playing an idle cycle, a second cycle at another speed and an overlay that comes
    // and goes, moved 10 frames in.
    std::unique_ptr<ModelState> Playing() {
        std::unique_ptr<ModelState> state(Server::GetModelState(modelID));
        // ASSERT macros need a void function, so this one records the failure and returns null,
        // which callers must check.
        EXPECT_TRUE(state);
        if (!state)
            return state;
        EXPECT_TRUE(state->SetIdleTrack(Timed(cycle, CYCLE, 1)));
        // Plays the idle's own motion at 1.5 times the speed. The decay start of 4.0 falls within
        // the 300 compared frames, which span 10 s, so its fade-out is compared too.
        EXPECT_TRUE(state->AddTrack(Timed(cycle, CYCLE, 1.5f, 0.2f, 0.3f, 0, 4.0f)));
        for (int i = 0; i < 10; ++i) state->Update(kStep);
        // Added after the ten steps, so the overlay is still inside its 0.1 s attack when the bad
        // call comes one step of 1/30 s later.
        EXPECT_TRUE(state->AddTrack(Timed(overlay, OVERLAY, 0.8f)));
        return state;
    }
};

TEST_P(NonFiniteTime, ABadCallChangesNoLaterFrame) {
    const ModelEnum kind = GetParam();
    for (const BadCall& bad : kBadCalls) {
        SCOPED_TRACE(bad.name);
        // Each bad call gets a fresh pair built by the same calls, so the bad call is the only
        // difference between the two states.
        std::unique_ptr<ModelState> plain = Playing();
        std::unique_ptr<ModelState> hit = Playing();
        ASSERT_TRUE(plain && hit);
        const std::vector<V3> before = Positions(hit->Update(kStep), kind);
        plain->Update(kStep);
        // Cleared so that the cause found below can only come from the bad call.
        kx::io::ClearLastError();
        // A refused step still answers the last result; a refused track answers false.
        const bool accepted = bad.call(*hit, cycle, overlay);
        EXPECT_FALSE(accepted);
        EXPECT_NE(std::string(kx::io::LastError()).find(bad.cause), std::string::npos)
            << kx::io::LastError();
        if (std::string(bad.name).starts_with("step")) {
            // A second refused step, given to hit alone: if it let time pass, the frames below
            // would drift from those of plain.
            EXPECT_TRUE(SameBits(Positions(hit->Update(kNaN), kind), before));
        }
        int moving = 0;
        for (int frame = 0; frame < 300; ++frame) {
            const std::vector<V3> want = Positions(plain->Update(kStep), kind);
            const std::vector<V3> got = Positions(hit->Update(kStep), kind);
            // Comes first because Finite and SameBits both accept empty vectors.
            ASSERT_FALSE(got.empty());
            ASSERT_TRUE(Finite(got)) << "frame " << frame;
            ASSERT_TRUE(SameBits(got, want)) << "frame " << frame;
            // Counts frames that differ from the one before the bad call; a model standing still
            // would otherwise pass without proving anything.
            moving += SameBits(got, before) ? 0 : 1;
        }
        EXPECT_GT(moving, 0) << "the fixture does not move";
    }
}

// Both kinds follow one rule for a step they refuse: they answer their mesh state as the last
// update left it, untouched; a state never updated answers the mesh state its first update
// fills.
TEST_P(NonFiniteTime, ARefusedStepAnswersTheLastResultUntouched) {
    const ModelEnum kind = GetParam();
    std::unique_ptr<ModelState> fresh(Server::GetModelState(modelID));
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->SetIdleTrack(Timed(cycle, CYCLE, 1)));
    // Taken before the first update, so the checks below show that refused and accepted steps
    // alike answer this same object.
    const MeshState* own = OwnMeshState(*fresh, kind);
    EXPECT_EQ(fresh->Update(kNaN), own);
    const std::vector<V3> refused = Positions(own, kind);
    EXPECT_EQ(fresh->Update(-kInf), own);
    EXPECT_TRUE(SameBits(Positions(own, kind), refused));
    EXPECT_EQ(fresh->Update(kStep), own);
    EXPECT_FALSE(Positions(own, kind).empty());

    std::unique_ptr<ModelState> playing = Playing();
    ASSERT_TRUE(playing);
    const MeshState* shown = playing->Update(kStep);
    // The copy is needed because shown points at the mesh state itself, which a step that was not
    // refused would overwrite.
    const std::vector<V3> before = Positions(shown, kind);
    for (float step : {kNaN, kInf, -kInf}) {
        // Cleared on each pass, so each of the three steps must leave its own cause.
        kx::io::ClearLastError();
        EXPECT_EQ(playing->Update(step), shown);
        EXPECT_NE(std::string(kx::io::LastError()).find("no time passed"), std::string::npos);
        EXPECT_TRUE(SameBits(Positions(shown, kind), before));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonFiniteTime, testing::Values(SKELETAL, VERTEX),
                         [](const auto& info) {
                             // The names become part of the test names, so they must be unique and
                             // hold only letters, digits or underscores.
                             return std::string(info.param == SKELETAL ? "Skeletal" : "Vertex");
                         });

}  // namespace
