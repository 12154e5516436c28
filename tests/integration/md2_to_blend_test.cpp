// A real MD2 model travels the whole road: read, converted, saved as kv1 with its texture,
// loaded by the server and played by a vertex state with an idle, a cycle and an overlay track.
// The blended positions are recomputed here from the converted frames, the track weights and
// the blend rule, and must agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "image/texture.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "server/server.h"
#include "support/scratch_dir.h"
#include "support/testdata.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace {

using kx::graphics::FrameVertices;
using kx::graphics::Server;
using kx::graphics::TrackData;
using kx::graphics::VertexModel;
using kx::graphics::VertexMotion;
using kx::math::V3;

// One track's clock as the engine keeps it: track time, wrapped by the motion length.
struct Clock {
    float length;
    float motionTime = 0.0f;
    void Step(float s) {
        motionTime += s;
        if (length <= motionTime)
            motionTime = std::fmod(motionTime, length);
    }
};

struct Sample {
    int a, b;
    float f;
};

Sample FramesAt(const VertexMotion& motion, float time, bool overlay) {
    const float length = motion.GetLength();
    const float p = std::fmod(time, length) * motion.GetFps();
    const auto e = static_cast<uint32_t>(p);
    const auto n = static_cast<uint32_t>(motion.frameIndices.size());
    Sample s{static_cast<int>(motion.frameIndices[e % n]),
             static_cast<int>(motion.frameIndices[(e + 1) % n]), p - static_cast<float>(e)};
    if (overlay && s.b < s.a)
        s = {s.a, s.a, 0.0f};
    return s;
}

// The running weighted mean over (sample, weight) contributions, component by component.
std::vector<V3> Blend(const VertexModel& model,
                      const std::vector<std::pair<Sample, float>>& parts) {
    std::vector<V3> out(static_cast<size_t>(model.vertexCount));
    float total = 0.0f;
    for (const auto& [s, w] : parts) {
        const FrameVertices& pa = model.frames[s.a].vertices;
        const FrameVertices& pb = model.frames[s.b].vertices;
        const bool first = total == 0.0f;
        total = first ? w : total + w;
        const float k = w / total;
        for (size_t i = 0; i < out.size(); ++i) {
            const V3 l{pa[i].position.x + s.f * (pb[i].position.x - pa[i].position.x),
                       pa[i].position.y + s.f * (pb[i].position.y - pa[i].position.y),
                       pa[i].position.z + s.f * (pb[i].position.z - pa[i].position.z)};
            if (first) {
                out[i] = l;
            } else {
                out[i].x += k * (l.x - out[i].x);
                out[i].y += k * (l.y - out[i].y);
                out[i].z += k * (l.z - out[i].z);
            }
        }
    }
    return out;
}

const VertexMotion& MotionNamed(const VertexModel& model, const std::string& name) {
    for (auto* motion : model.motions) {
        if (motion->name == name)
            return *static_cast<const VertexMotion*>(motion);
    }
    ADD_FAILURE() << "no motion " << name;
    return *static_cast<const VertexMotion*>(model.motions.front());
}

TEST(IntegrationMd2, ConvertedModelPlaysTheBlendOfItsTracks) {
    KX_NEEDS_TESTDATA();
    kx::test::TestFolder folder;
    const std::string data = kx::test::TestDataPath("md2/");

    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(data + "sydney.md2"));
    ASSERT_TRUE(md2);
    std::unique_ptr<VertexModel> converted(kx::md2::Export::ToVertexModel(md2.get()));
    ASSERT_TRUE(converted);
    ASSERT_EQ(VertexModel::Save("sydney.kv1", converted.get()), 1);
    kx::graphics::Texture skin;
    ASSERT_TRUE(skin.LoadImage(data + "sydney.bmp"));
    ASSERT_TRUE(skin.SaveImage("sydney.bmp"));

    ASSERT_EQ(Server::Initialize(), 1);
    struct ServerGuard {
        ~ServerGuard() { Server::Destroy(); }
    } guard;
    const uint32_t modelID = Server::Load("sydney.kv1");
    ASSERT_EQ(modelID, kx::io::functions::ComputeID("sydney.kv1"));
    std::unique_ptr<kx::graphics::ModelState> base(Server::GetModelState(modelID));
    auto* state = dynamic_cast<kx::graphics::VertexModelState*>(base.get());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->GetFps(), 15.0f);

    const VertexMotion& stand = MotionNamed(*converted, "stand");
    const VertexMotion& run = MotionNamed(*converted, "run");
    const VertexMotion& wave = MotionNamed(*converted, "wave");

    // Times in steps of 1/16 s stay exact, so every attack weight below is exact too.
    const float dt = 0.0625f;
    ASSERT_TRUE(state->SetIdleTrack(TrackData(stand.id, kx::graphics::CYCLE)));
    ASSERT_TRUE(state->AddTrack(TrackData(run.id, kx::graphics::CYCLE, 1.0f, 1.0f, 0.5f, 0.5f)));
    // The wave waits 0.25 s, fades in over 0.125 s and fades out over the last 0.25 s of the
    // pass it starts in (its clock runs during the wait as well).
    const float waveDelay = 0.25f, waveAttack = 0.125f, waveDecay = 0.25f;
    ASSERT_TRUE(state->AddTrack(TrackData(wave.id, kx::graphics::OVERLAY, 1.0f, 1.0f, waveAttack,
                                          waveDecay, waveDelay, kx::math::Infinity)));
    const float waveDecayStart = wave.GetLength() + waveDelay - waveDecay;
    const float waveEnd = waveDecayStart + waveDecay;

    Clock standClock{stand.GetLength()}, runClock{run.GetLength()}, waveClock{wave.GetLength()};
    float waveRamp = -1.0f;  // time into the wave's fade-out once it has begun

    // 0.125 s: wave waiting, run fading in, idle fills; 0.3125 s: wave and run fading in, together
    // over 1, so no idle; 0.5 s: wave alone; 0.6875 s: wave alone on its last frame, held;
    // 0.75 s and 0.875 s: wave fading out over the running run; 2 s: run alone.
    const int checks[] = {2, 5, 8, 11, 12, 14, 32};
    size_t next = 0;
    for (int step = 1; next < std::size(checks); ++step) {
        const auto* mesh = static_cast<const kx::graphics::VertexMeshState*>(state->Update(dt));
        standClock.Step(dt);
        runClock.Step(dt);
        waveClock.Step(dt);
        const float t = static_cast<float>(step) * dt;
        if (waveRamp >= 0.0f)
            waveRamp += dt;
        else if (t >= waveDecayStart)
            waveRamp = t - waveDecayStart;
        if (step != checks[next])
            continue;
        ++next;

        const float runWeight = t < 0.5f ? t / 0.5f : 1.0f;
        float waveWeight = 0.0f;
        if (waveRamp >= 0.0f)
            waveWeight = (waveDecay - waveRamp) / waveDecay;
        else if (t >= waveDelay + waveAttack)
            waveWeight = 1.0f;
        else if (t >= waveDelay)
            waveWeight = (t - waveDelay) / waveAttack;

        std::vector<std::pair<Sample, float>> parts;
        float total = 0.0f;
        if (t < waveEnd) {  // a finished overlay is dropped
            parts.push_back({FramesAt(wave, waveClock.motionTime, true), waveWeight});
            total = waveWeight;
        }
        if (step == 11) {
            ASSERT_LT(FramesAt(wave, waveClock.motionTime, false).b, parts[0].first.a);
        }
        if (total < 1.0f) {
            parts.push_back({FramesAt(run, runClock.motionTime, false), runWeight});
            total += runWeight;
        }
        if (total < 1.0f)
            parts.push_back({FramesAt(stand, standClock.motionTime, false), 1.0f - total});

        const std::vector<V3> expected = Blend(*converted, parts);
        ASSERT_EQ(mesh->positions.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(mesh->positions[i].x, expected[i].x) << "t " << t << " vertex " << i;
            ASSERT_EQ(mesh->positions[i].y, expected[i].y) << "t " << t << " vertex " << i;
            ASSERT_EQ(mesh->positions[i].z, expected[i].z) << "t " << t << " vertex " << i;
        }
    }
    EXPECT_LT(waveEnd, 2.0f);
}

}  // namespace
