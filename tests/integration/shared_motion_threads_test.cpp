// Skeletal states of one model on several threads at once: the motions' shared layout made by
// whichever thread poses first, taken again on the workers after the keys change, released on
// threads other than the one that made it, and the pose's working arrays of each worker reused
// by states of skeletons of different sizes. Every state gives the bits that the same state
// updated alone on this thread gives. The ThreadSanitizer tree of ./kx test runs these.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/last_error.h"
#include "graphics/track_data.h"
#include "graphics/update_all.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::V3;

constexpr const char* kClipNames[] = {"idle", "walk", "run", "wave"};

// A skeleton of `bones` bones (each the child of bone (b - 1) / 2), two vertices per bone and
// four clips that move every bone; the last clip is an overlay. Nothing has posed it yet, so
// its motions have no layout until a state first plays them.
struct Skeleton {
    SkeletalMesh mesh;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    SkeletalModel model;

    explicit Skeleton(int bones) {
        std::vector<int32_t> parents;
        for (int b = 0; b < bones; ++b) {
            mesh.bones.push_back(NamedBone("bone" + std::to_string(b)));
            parents.push_back(b == 0 ? -1 : (b - 1) / 2);
        }
        LinkBones(mesh.bones, parents);
        for (int v = 0; v < 2 * bones; ++v)
            AddVertex(mesh, V3(0.1f * v, 1, -0.05f * v), V3(0, 1, 0.01f * v), v / 2);
        model.AddMesh(&mesh);
        for (int m = 0; m < 4; ++m) {
            const float length = 0.8f + 0.3f * m;
            auto motion = NamedMotion(kClipNames[m], length, m == 3 ? OVERLAY : CYCLE);
            motion->SetDefaultLengths();
            for (const Bone& bone : mesh.bones) {
                motion->boneTracks.push_back(KeyedTrack(bone.name, length, 5, [&](int k, int c) {
                    return c == ROTATION_W ? 1.0f : 0.05f * std::sin(float(k * 3 + c) + length);
                }));
            }
            model.AddMotion(motion.get());
            motions.push_back(std::move(motion));
        }
    }

    // Nudges every key of the walk, as an editor would, and says so.
    void ChangeWalk() {
        SkeletalMotion& walk = *motions[1];
        for (BoneTrack& track : walk.boneTracks)
            for (MotionKey& key : track.channels[ROTATION_X]) key.value += 0.125f;
        walk.KeysChanged();
    }
};

// A state of `skeleton` playing the idle and, by its index, some of the other clips, so that
// states hold different numbers of tracks.
std::unique_ptr<SkeletalModelState> StartState(Skeleton& skeleton, int index) {
    auto state = std::make_unique<SkeletalModelState>(&skeleton.model);
    const auto id = [&](int clip) { return skeleton.motions[clip]->id; };
    state->SetIdleTrack(TrackData(id(0), CYCLE));
    if (index % 2 == 0)
        state->AddTrack(TrackData(id(1), CYCLE, 1, 1, 0.3f, 0.2f));
    if (index % 3 != 1)
        state->AddTrack(TrackData(id(2), CYCLE, 1, 1.25f, 0.2f, 0.2f, 0, 1.5f));
    if (index % 4 != 3)
        state->AddTrack(TrackData(id(3), DEFAULT, 1, 1, 0.2f, 0.2f, 0.05f * (index % 5)));
    return state;
}

float FrameTime(int frame) {
    return 1.0f / 60.0f + 0.002f * static_cast<float>(frame % 5);
}

// What one update showed: the skinned positions and normals and the bones' world matrices.
struct Shown {
    std::vector<V3> positions, normals;
    std::vector<kx::math::Mat44> worlds;
};

Shown Copy(const MeshState* shown) {
    const auto& mesh = *static_cast<const SkeletalMeshState*>(shown);
    return {mesh.positions, mesh.normals, {mesh.BoneWorlds().begin(), mesh.BoneWorlds().end()}};
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void ExpectSame(const Shown& expected, const Shown& actual) {
    EXPECT_FALSE(expected.positions.empty());
    EXPECT_TRUE(SameBits(expected.positions, actual.positions));
    EXPECT_TRUE(SameBits(expected.normals, actual.normals));
    EXPECT_TRUE(SameBits(expected.worlds, actual.worlds));
}

// `frames` updates of a state on this thread; what the last one showed.
Shown Play(SkeletalModelState& state, int frames, int firstFrame = 0) {
    const MeshState* shown = nullptr;
    for (int f = firstFrame; f < firstFrame + frames; ++f) shown = state.Update(FrameTime(f));
    return Copy(shown);
}

constexpr int kThreads = 6;
constexpr int kStatesPerThread = 4;
constexpr int kFrames = 12;

// Threads released together pose states of one model that nothing has posed before, so that
// they all ask for the motions' layouts at once.
TEST(SharedMotionOnThreads, FirstPosesAtOnceGiveTheBitsOfOneThread) {
    Skeleton skeleton(15);
    std::vector<std::vector<Shown>> shown(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<SkeletalModelState>> states;
            for (int s = 0; s < kStatesPerThread; ++s)
                states.push_back(StartState(skeleton, t * kStatesPerThread + s));
            start.arrive_and_wait();
            for (auto& state : states) shown[t].push_back(Play(*state, kFrames));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int s = 0; s < kStatesPerThread; ++s) {
            SCOPED_TRACE(t * kStatesPerThread + s);
            auto alone = StartState(skeleton, t * kStatesPerThread + s);
            ExpectSame(Play(*alone, kFrames), shown[t][s]);
        }
    }
}

// The first batch makes the layouts on its workers; after a change of keys between batches,
// every worker takes the new layout and the old one ends on whichever thread lets it go last.
TEST(SharedMotionOnThreads, UpdateAllFollowsKeysChangedBetweenBatches) {
    constexpr int kStates = 32;
    Skeleton skeleton(15);
    std::vector<std::unique_ptr<SkeletalModelState>> batch, serial;
    for (int i = 0; i < kStates; ++i) {
        batch.push_back(StartState(skeleton, i));
        serial.push_back(StartState(skeleton, i));
    }
    std::vector<ModelState*> states;
    for (auto& state : batch) states.push_back(state.get());
    std::vector<const MeshState*> meshes(kStates);
    for (int frame = 0; frame < 2 * kFrames; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == kFrames)
            skeleton.ChangeWalk();
        ASSERT_TRUE(UpdateAll(states, FrameTime(frame), meshes)) << kx::io::LastError();
        for (int i = 0; i < kStates; ++i) {
            SCOPED_TRACE(i);
            ExpectSame(Copy(serial[i]->Update(FrameTime(frame))), Copy(meshes[i]));
        }
    }
}

// States end on a thread other than the one that made them while another thread poses fresh
// states of the same model; the model itself ends on a third thread once both are done.
TEST(SharedMotionOnThreads, StatesEndOnOtherThreadsWhileOthersPlay) {
    auto skeleton = std::make_unique<Skeleton>(15);
    std::vector<std::unique_ptr<SkeletalModelState>> ending, fresh;
    for (int i = 0; i < kStatesPerThread; ++i) {
        ending.push_back(StartState(*skeleton, i));
        Play(*ending.back(), 2);
        fresh.push_back(StartState(*skeleton, i));
    }
    std::vector<Shown> expected;
    for (int i = 0; i < kStatesPerThread; ++i) {
        auto alone = StartState(*skeleton, i);
        expected.push_back(Play(*alone, kFrames));
    }
    std::vector<Shown> shown;
    std::latch start(2);
    std::thread ender([&] {
        start.arrive_and_wait();
        for (auto& state : ending) {
            Play(*state, 1, 2);
            state.reset();
        }
    });
    std::thread player([&] {
        start.arrive_and_wait();
        for (auto& state : fresh) shown.push_back(Play(*state, kFrames));
        fresh.clear();
    });
    ender.join();
    player.join();
    std::thread([&] { skeleton.reset(); }).join();
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(expected[i], shown[i]);
    }
}

// A batch that mixes skeletons of 3 and 40 bones and states of one to four tracks: a worker's
// pose arrays, sized for one state, serve the next of another size, and every state keeps the
// bits of updating it alone.
TEST(SharedMotionOnThreads, WorkersPoseSkeletonsOfDifferentSizesInTurn) {
    constexpr int kStates = 40;
    Skeleton small(3), large(40);
    std::vector<std::unique_ptr<SkeletalModelState>> batch, serial;
    for (int i = 0; i < kStates; ++i) {
        Skeleton& skeleton = i % 3 == 0 ? large : small;
        batch.push_back(StartState(skeleton, i));
        serial.push_back(StartState(skeleton, i));
    }
    std::vector<ModelState*> states;
    for (auto& state : batch) states.push_back(state.get());
    std::vector<const MeshState*> meshes(kStates);
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(UpdateAll(states, FrameTime(frame), meshes)) << kx::io::LastError();
        for (int i = 0; i < kStates; ++i) {
            SCOPED_TRACE(i);
            ExpectSame(Copy(serial[i]->Update(FrameTime(frame))), Copy(meshes[i]));
        }
    }
}

}  // namespace
