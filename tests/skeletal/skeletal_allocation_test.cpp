// Once running, a skeletal state's update (tracks, pose walk, skinning) allocates nothing. Every
// operator new of this test program is counted to show it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Every plain form of new and delete goes through malloc and free, so that whichever form a
// piece of code pairs (nothrow new with plain delete, say) they match.
namespace {

void* Counted(std::size_t n) noexcept {
    ++allocations;
    return std::malloc(n ? n : 1);
}

void* CountedOrThrow(std::size_t n) {
    if (void* p = Counted(n))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
    return CountedOrThrow(n);
}
void* operator new[](std::size_t n) {
    return CountedOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::V3;

std::unique_ptr<SkeletalMotion> Clip(const char* name, float length, MotionEnum type) {
    auto motion = NamedMotion(name, length, type);
    for (const char* bone : {"root", "arm"}) {
        motion->boneTracks.push_back(KeyedTrack(bone, length, 5, [](int k, int c) {
            return c == ROTATION_W ? 1.0f : 0.1f * static_cast<float>(k + c);
        }));
    }
    return motion;
}

TEST(SkeletalUpdate, AllocatesNothingOnceRunning) {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root"), NamedBone("arm")};
    LinkBones(mesh.bones, {-1, 0});
    for (int v = 0; v < 12; ++v)
        AddVertex(mesh, V3(static_cast<float>(v), 1, 0), V3(0, 1, 0), v % 2);
    // Weights too: even vertices rigid, odd ones blended by both bones.
    for (int v = 0; v < 12; ++v) {
        VertexInfluences in;
        in.count = v % 2 ? 2 : 1;
        in.bone[0] = v % 2, in.weight[0] = v % 2 ? 0.75f : 1.0f;
        in.bone[1] = 0, in.weight[1] = 0.25f;
        mesh.influences.push_back(in);
    }
    SkeletalModel model;
    model.AddMesh(&mesh);
    std::unique_ptr<SkeletalMotion> clips[] = {Clip("idle", 2, CYCLE), Clip("walk", 1, CYCLE),
                                               Clip("run", 0.7f, CYCLE), Clip("wave", 5, OVERLAY)};
    for (auto& clip : clips) model.AddMotion(clip.get());
    SkeletalModelState state(&model);
    ASSERT_TRUE(state.SetIdleTrack(TrackData(clips[0]->id, CYCLE)));
    for (int c = 1; c < 4; ++c)
        ASSERT_TRUE(state.AddTrack(TrackData(clips[c]->id, DEFAULT, 1, 1, 0.3f, 0.3f)));
    ASSERT_TRUE(state.Update(0.01f));  // the first skinning sizes the mesh state's arrays
    long before = allocations.load();
    ASSERT_TRUE(state.SetIdleTrack(TrackData(clips[0]->id, CYCLE)));
    EXPECT_GT(allocations.load() - before, 0) << "the count sees a new idle track";
    before = allocations.load();
    for (int frame = 0; frame < 120; ++frame) state.Update(1.0f / 60.0f);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(state.overlayTracks.size(), 1u);
    EXPECT_EQ(state.cycleTracks.size(), 2u);
}

}  // namespace
