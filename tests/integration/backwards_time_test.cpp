// Time that runs backwards, and track times at both ends of the float range: whatever finite
// steps and track fields a state is given, every frame it shows is finite, every weight lies in
// [0, 1], every clock stays finite, and once the bad tracks are gone it plays sane tracks again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::io::functions::ComputeID;
using kx::math::V3;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kFrame = 1.0f / 60.0f;

const uint32_t kIdle = ComputeID("idle"), kWalk = ComputeID("walk"), kWave = ComputeID("wave"),
               kStill = ComputeID("still");
const uint32_t kMotions[] = {kIdle, kWalk, kWave, kStill};

// A small state of either kind, made in memory: an idle cycle (2 s), a walk cycle (1 s), a wave
// overlay (0.5 s), each with the usual ramps (the length times the ramp factor), and a cycle
// without length.
class Subject {
  public:
    virtual ~Subject() = default;
    virtual ModelState& State() = 0;
    virtual const std::vector<V3>& Positions(const MeshState& out) const = 0;
};

class SkeletalSubject : public Subject {
  public:
    SkeletalSubject() {
        mesh.bones = {NamedBone("root"), NamedBone("arm")};
        LinkBones(mesh.bones, {-1, 0});
        for (int32_t b = 0; b < 2; ++b) {
            AddVertex(mesh, V3(1.0f + b, 0, 0), V3(0, 1, 0), b);
            AddVertex(mesh, V3(0, 1.0f + b, 0.5f), V3(1, 0, 0), b);
        }
        model.AddMesh(&mesh);
        const struct {
            const char* name;
            float length;
            MotionEnum type;
        } kinds[] = {{"idle", 2.0f, CYCLE},
                     {"walk", 1.0f, CYCLE},
                     {"wave", 0.5f, OVERLAY},
                     {"still", 0.0f, CYCLE}};
        for (const auto& kind : kinds) {
            auto motion = NamedMotion(kind.name, kind.length, kind.type);
            for (const char* bone : {"root", "arm"}) {
                motion->boneTracks.push_back(KeyedTrack(bone, kind.length, 5, [](int k, int c) {
                    return c == ROTATION_W ? 1.0f
                                           : 0.4f * std::sin(1.3f * static_cast<float>(k + c));
                }));
            }
            motion->SetDefaultLengths();
            model.AddMotion(motion.get());
            motions.push_back(std::move(motion));
        }
        state = std::make_unique<SkeletalModelState>(&model);
    }
    ModelState& State() override { return *state; }
    const std::vector<V3>& Positions(const MeshState& out) const override {
        return static_cast<const SkeletalMeshState&>(out).positions;
    }

  private:
    SkeletalMesh mesh;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    SkeletalModel model;
    std::unique_ptr<SkeletalModelState> state;
};

class VertexSubject : public Subject {
  public:
    VertexSubject() {
        model.vertexCount = 3;
        for (int k = 0; k < 6; ++k) {
            ModelFrame frame;
            for (int i = 0; i < 3; ++i) {
                const auto x = static_cast<float>(k);
                frame.vertices.push_back({{x, x * x + i, 1}, {0, 1, x}});
            }
            model.frames.push_back(frame);
        }
        const struct {
            const char* name;
            std::vector<uint32_t> frames;
            float fps;
            MotionEnum type;
        } kinds[] = {{"idle", {0, 1}, 1, CYCLE},
                     {"walk", {2, 3, 4}, 3, CYCLE},
                     {"wave", {5, 0, 1}, 6, OVERLAY},
                     {"still", {}, 15, CYCLE}};
        for (const auto& kind : kinds) {
            auto* motion = new VertexMotion(kind.name);
            motion->motionType = kind.type;
            motion->frameIndices = kind.frames;
            motion->SetFps(kind.fps);
            motion->SetDefaultLengths();
            model.AddMotion(motion);
        }
        state = std::make_unique<VertexModelState>(&model, 15.0f);
    }
    ModelState& State() override { return *state; }
    const std::vector<V3>& Positions(const MeshState& out) const override {
        return static_cast<const VertexMeshState&>(out).positions;
    }

  private:
    VertexModel model;
    std::unique_ptr<VertexModelState> state;
};

std::unique_ptr<Subject> Make(ModelEnum kind) {
    if (kind == SKELETAL)
        return std::make_unique<SkeletalSubject>();
    return std::make_unique<VertexSubject>();
}

testing::AssertionResult SoundTrack(const Track& track) {
    const float weight = track.GetWeight();
    if (!(weight >= 0.0f && weight <= 1.0f))
        return testing::AssertionFailure() << "track " << track.data.id << " weighs " << weight;
    for (float clock : {track.elapsedTime, track.motionTime, track.rampTime}) {
        if (!std::isfinite(clock))
            return testing::AssertionFailure()
                   << "track " << track.data.id << " has a clock at " << clock;
    }
    return testing::AssertionSuccess();
}

// Every position of the frame finite, every weight in [0, 1], every clock finite.
testing::AssertionResult Sound(Subject& subject, const MeshState* out) {
    if (!out)
        return testing::AssertionFailure() << "no mesh state";
    for (const V3& p : subject.Positions(*out)) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return testing::AssertionFailure()
                   << "a position at (" << p.x << ", " << p.y << ", " << p.z << ")";
    }
    const ModelState& state = subject.State();
    if (!std::isfinite(state.cycleClock) || !std::isfinite(state.cycleLength))
        return testing::AssertionFailure()
               << "cycle clock " << state.cycleClock << ", length " << state.cycleLength;
    for (const Track& track : state.cycleTracks) {
        if (testing::AssertionResult sound = SoundTrack(track); !sound)
            return sound;
    }
    for (const Track& track : state.overlayTracks) {
        if (testing::AssertionResult sound = SoundTrack(track); !sound)
            return sound;
    }
    if (state.idleTrack)
        return SoundTrack(*state.idleTrack);
    return testing::AssertionSuccess();
}

// After the bad tracks are removed, sane ones play: every frame sound, the walk through its
// attack to full weight.
void ExpectRecovers(Subject& subject) {
    ModelState& state = subject.State();
    for (uint32_t id : kMotions) {
        while (state.IsTrackAdded(id)) state.RemoveTrack(id);
    }
    ASSERT_TRUE(state.SetIdleTrack(TrackData(kIdle, CYCLE)));
    ASSERT_TRUE(state.AddTrack(TrackData(kWalk, CYCLE)));
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE(Sound(subject, state.Update(kFrame))) << "sane frame " << frame;
    ASSERT_NE(state.GetTrack(kWalk), nullptr);
    EXPECT_EQ(state.GetTrack(kWalk)->phase, SUSTAIN);
    EXPECT_EQ(state.GetTrack(kWalk)->GetWeight(), 1.0f);
}

class BackwardsTime : public testing::TestWithParam<ModelEnum> {};

// One operation of a reproduced case on the walk or the wave: add a track with these fields,
// decay it, or make `times` updates of `dtime`.
struct Op {
    enum { kAdd, kDecay, kSteps } what;
    MotionEnum type = DEFAULT;
    float weightfactor = 1, timefactor = 1, attack = 0, decay = 0, delayStart = 0,
          decayStart = kInf;
    float dtime = 0;
    int times = 1;
};

Op Add(MotionEnum type, float weightfactor, float timefactor, float attack, float decay,
       float delayStart, float decayStart) {
    return {Op::kAdd, type, weightfactor, timefactor, attack, decay, delayStart, decayStart};
}
Op Steps(float dtime, int times = 1) {
    Op op{Op::kSteps};
    op.dtime = dtime;
    op.times = times;
    return op;
}
const Op kDecayIt{Op::kDecay};

struct Reproduced {
    const char* name;
    uint32_t motion;
    std::vector<Op> ops;
    float weight;  // of the track after the ops: where the formula overflowed, the clamp
};

// The hostile campaign's cases (fields as hex floats where they were found so). Ten seconds of
// frames of 0.016 s are 626 updates.
const Reproduced kReproduced[] = {
    // A cycle decayed at weight 0 with a denormal decay, then run backwards: the decay's
    // weight is an overflow towards +inf.
    {"min_12",
     kWalk,
     {Add(CYCLE, 0x1.1a9c0cp-1f, -0x1.b98962p-3f, 0x1.9e764p-1f, 0x1.65p-140f, 0, kInf), kDecayIt,
      Steps(0x1.55546cp-5f),
      Add(DEFAULT, 0x1.ea75c2p-1f, -0x1.403f08p-3f, 0x1.65p-140f, 0x1.c2b4dep-3f, -0x1.ce0812p-1f,
          kInf),
      Steps(0x1.e848p+19f)},
     1.0f},
    // A denormal attack, time running backwards from a head start: the attack's weight is an
    // overflow towards -inf.
    {"min_13",
     kWalk,
     {Add(DEFAULT, 0x1.ea75c2p-1f, -0x1.403f08p-3f, 0x1.65p-140f, 0x1.c2b4dep-3f, -0x1.ce0812p-1f,
          kInf),
      Steps(0x1.e848p+19f)},
     0.0f},
    {"time factor -1, attack 1e-30",
     kWalk,
     {Add(CYCLE, 1, -1, 1e-30f, 0, 0, kInf), Steps(0.016f, 626)},
     0.0f},
    {"time factor -0.5, attack 1e-42",
     kWalk,
     {Add(CYCLE, 1, -0.5f, 1e-42f, 0, 0, kInf), Steps(0.016f, 626)},
     0.0f},
    {"step -0.016, attack 1e-42",
     kWalk,
     {Add(CYCLE, 1, 1, 1e-42f, 0, 0, kInf), Steps(-0.016f, 626)},
     0.0f},
    {"one step of -1e38, cycle",
     kWalk,
     {Add(CYCLE, 1, 1, 0, 0, 0, kInf), Steps(0.016f), Steps(-1e38f), Steps(0.016f, 1000)},
     0.0f},
    {"one step of -1e38, overlay",
     kWave,
     {Add(OVERLAY, 1, 1, 0, 0, 0, kInf), Steps(0.016f), Steps(-1e38f), Steps(0.016f, 1000)},
     0.0f},
    // The step times the time factor is beyond the float range: the clocks stop at its end.
    {"a step past the largest time",
     kWalk,
     {Add(CYCLE, 1, 1e30f, 0, 0, 0, kInf), Steps(1e30f, 3)},
     1.0f},
};

void Replay(ModelEnum kind, const Reproduced& c, bool withIdle) {
    std::unique_ptr<Subject> subject = Make(kind);
    ModelState& state = subject->State();
    if (withIdle) {
        ASSERT_TRUE(state.SetIdleTrack(TrackData(kIdle, CYCLE)));
    }
    int update = 0;
    for (const Op& op : c.ops) {
        if (op.what == Op::kAdd) {
            ASSERT_TRUE(
                state.AddTrack(TrackData(c.motion, op.type, op.weightfactor, op.timefactor,
                                         op.attack, op.decay, op.delayStart, op.decayStart)));
        } else if (op.what == Op::kDecay) {
            state.DecayTrack(c.motion);
        } else {
            for (int i = 0; i < op.times; ++i, ++update)
                ASSERT_TRUE(Sound(*subject, state.Update(op.dtime))) << "update " << update;
        }
    }
    ASSERT_NE(state.GetTrack(c.motion), nullptr);
    EXPECT_EQ(state.GetTrack(c.motion)->GetWeight(), c.weight);
    ExpectRecovers(*subject);
}

TEST_P(BackwardsTime, ReproducedCasesStayFiniteAndRecover) {
    for (const Reproduced& c : kReproduced) {
        for (bool withIdle : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withIdle ? ", with an idle track" : ""));
            Replay(GetParam(), c, withIdle);
        }
    }
}

// A float over signs and magnitudes: zeros, denormals, the largest ones, infinities and NaN
// (which the state refuses), everything between on a logarithmic scale, and as often one of the
// everyday size of times, so that hostile fields meet sane ones.
float AnyFloat(std::mt19937& random) {
    const int pick = std::uniform_int_distribution<int>(0, 19)(random);
    const float sign = random() % 2 ? -1.0f : 1.0f;
    if (pick == 0)
        return sign * 0.0f;
    if (pick == 1)
        return sign * std::numeric_limits<float>::denorm_min() *
               static_cast<float>(1 + random() % 0x7fffff);
    if (pick == 2)
        return sign * (random() % 2 ? kMax : 1e38f);
    if (pick == 3)
        return random() % 4 ? sign * kInf : std::numeric_limits<float>::quiet_NaN();
    if (pick < 12)
        return sign * std::pow(10.0f, std::uniform_real_distribution<float>(-45.0f, 38.5f)(random));
    return sign * std::uniform_real_distribution<float>(0.0f, 3.0f)(random);
}

// Mostly a frame forwards, so that tracks get through their phases; else any float.
float AnyStep(std::mt19937& random) {
    return random() % 2 ? kFrame : AnyFloat(random);
}

TrackData AnyTrack(std::mt19937& random, uint32_t id) {
    static const MotionEnum kTypes[] = {DEFAULT, CYCLE, OVERLAY};
    // Drawn one after the other: the order of a call's arguments is the compiler's.
    const MotionEnum type = kTypes[random() % 3];
    float fields[6];
    for (float& field : fields) field = AnyFloat(random);
    const uint32_t after = kMotions[random() % std::size(kMotions)];
    return TrackData(id, type, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                     after);
}

std::string Describe(const char* what, const TrackData& d) {
    std::ostringstream out;
    out << what << " " << d.id << " type " << d.motionType << " weight factor " << d.weightfactor
        << " time factor " << d.timefactor << " attack " << d.attack << " decay " << d.decay
        << " delay " << d.delayStart << " decay start " << d.decayStart << " after "
        << d.appendedID;
    return out.str();
}

int SearchUpdates() {
    const char* asked = std::getenv("KX_BACKWARDS_TIME_UPDATES");
    return asked ? std::atoi(asked) : 3000;
}

// Every track operation, with every field drawn over signs and magnitudes, between updates of
// any step; every frame must be sound, and every 400 updates the bad tracks are removed and
// sane ones must play. KX_BACKWARDS_TIME_UPDATES sets the number of updates, and
// KX_BACKWARDS_TIME_SEED the seed.
TEST_P(BackwardsTime, ARandomSearchKeepsEveryFrameSound) {
    const char* seed = std::getenv("KX_BACKWARDS_TIME_SEED");
    std::mt19937 random(seed ? static_cast<uint32_t>(std::atol(seed)) : 29u);
    std::unique_ptr<Subject> subject = Make(GetParam());
    ModelState& state = subject->State();
    std::deque<std::string> recent;  // the last operations, shown when a frame goes bad
    const auto note = [&recent](std::string what) {
        recent.push_back(std::move(what));
        if (recent.size() > 12)
            recent.pop_front();
    };
    const int updates = SearchUpdates();
    for (int update = 0; update < updates;) {
        const uint32_t id = kMotions[random() % std::size(kMotions)];
        const uint32_t op = random() % 100;
        if (op < 25) {
            const TrackData data = AnyTrack(random, id);
            note(Describe("add", data));
            state.AddTrack(data);
        } else if (op < 32) {
            const TrackData data = AnyTrack(random, id);
            note(Describe("append", data));
            state.AppendTrack(data);
        } else if (op < 37) {
            const TrackData data = AnyTrack(random, id);
            note(Describe("idle", data));
            state.SetIdleTrack(data);
        } else if (op < 42) {
            note("decay " + std::to_string(id));
            state.DecayTrack(id);
        } else if (op < 44) {
            note("decay all");
            state.DecayAllTracks();
        } else if (op < 50) {
            note("remove " + std::to_string(id));
            state.RemoveTrack(id);
        } else if (op < 51) {
            note("remove all");
            state.RemoveAllTracks();
        } else {
            const float dtime = AnyStep(random);
            note("step " + std::to_string(dtime));
            const testing::AssertionResult sound = Sound(*subject, state.Update(dtime));
            if (!sound) {
                std::string log;
                for (const std::string& line : recent) log += "\n  " + line;
                FAIL() << "update " << update << ": " << sound.message() << log;
            }
            if (++update % 400 == 0) {
                ExpectRecovers(*subject);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackwardsTime, testing::Values(SKELETAL, VERTEX),
                         [](const auto& info) {
                             return std::string(info.param == SKELETAL ? "Skeletal" : "Vertex");
                         });

}  // namespace
