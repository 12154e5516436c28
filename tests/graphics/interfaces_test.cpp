#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "graphics/track.h"
#include "graphics/track_data.h"
#include "graphics_doubles.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_motion.h"

namespace kx::test {
namespace {

TEST(GraphicsInterfaces, TrackDataStoresArgumentsInItsOwnOrder) {
    const TrackData full(7, OVERLAY, 0.5f, 2.0f, 0.25f, 0.75f, -1.0f, 3.0f, 9);
    EXPECT_EQ(full.attack, 0.25f);
    EXPECT_EQ(full.decay, 0.75f);
    EXPECT_EQ(full.delayStart, -1.0f);
    EXPECT_EQ(full.decayStart, 3.0f);
    EXPECT_EQ(full.weightfactor, 0.5f);
    EXPECT_EQ(full.timefactor, 2.0f);
    EXPECT_EQ(full.id, 7u);
    EXPECT_EQ(full.motionType, OVERLAY);
    EXPECT_EQ(full.appendedID, 9u);
    EXPECT_FALSE(full.hasAppended);

    const TrackData brief(7, CYCLE);
    EXPECT_EQ(brief.weightfactor, 1.0f);
    EXPECT_EQ(brief.timefactor, 1.0f);
    EXPECT_EQ(brief.attack, 0.0f);
    EXPECT_EQ(brief.decay, 0.0f);
    EXPECT_EQ(brief.delayStart, 0.0f);
    EXPECT_EQ(brief.decayStart, math::Infinity);
    EXPECT_EQ(brief.appendedID, 0u);
    EXPECT_EQ(TrackData().id, 0u);
    EXPECT_EQ(TrackData().motionType, DEFAULT);
}

TEST(GraphicsInterfaces, MotionDefaultsAndRampLengths) {
    SkeletalMotion motion;
    EXPECT_EQ(motion.GetModelType(), SKELETAL);
    EXPECT_EQ(motion.GetMotionType(), CYCLE);
    EXPECT_EQ(motion.GetRampFactor(), 0.15f);
    EXPECT_EQ(motion.GetLength(), 0.0f);
    EXPECT_EQ(motion.GetAttackLength(), 0.0f);
    motion.SetLength(2.0f);
    motion.SetDefaultLengths();
    EXPECT_EQ(motion.GetAttackLength(), 2.0f * 0.15f);
    EXPECT_EQ(motion.GetDecayLength(), 0.3f);
}

TEST(GraphicsInterfaces, ModelMotionListTakesFirstMatch) {
    TestVertexModel model;
    TestMotion* first = model.Add(5, 1.0f);
    TestMotion* twin = model.Add(5, 2.0f);
    model.Add(6, 1.0f);
    EXPECT_EQ(model.GetMotion(5), first);
    EXPECT_EQ(model.GetMotion(4), nullptr);
    // The base behaviour: a vertex model itself refuses every removal.
    EXPECT_TRUE(model.Model::RemoveMotion(5));
    EXPECT_EQ(model.GetMotion(5), twin);
    EXPECT_EQ(model.motions.size(), 2u);
    EXPECT_FALSE(model.Model::RemoveMotion(4));
    // Removal does not destroy: the model's owning list still holds the first motion.
    ASSERT_EQ(model.ownedMotions.size(), 3u);
    EXPECT_EQ(model.ownedMotions[0].get(), first);
}

// A motion that counts its destructions.
class CountedMotion : public TestMotion {
  public:
    CountedMotion(uint32_t motionID, int& destroyed_)
        : TestMotion(motionID, 1.0f), destroyed(destroyed_) {}
    ~CountedMotion() override { ++destroyed; }

  private:
    int& destroyed;
};

// Through the shared interface a vertex model takes the motions it is given, each destroyed
// once with the model; a skeletal model only borrows them.
TEST(GraphicsInterfaces, VertexModelsOwnTheirMotionsSkeletalModelsBorrow) {
    int destroyed = 0;
    auto vertex = std::make_unique<TestVertexModel>();
    Model& owner = *vertex;
    owner.AddMotion(new CountedMotion(1, destroyed));
    owner.AddMotion(new CountedMotion(2, destroyed));
    EXPECT_EQ(owner.motions.size(), 2u);
    vertex.reset();
    EXPECT_EQ(destroyed, 2);

    CountedMotion shared(3, destroyed);
    auto skeletal = std::make_unique<SkeletalModel>();
    static_cast<Model&>(*skeletal).AddMotion(&shared);
    skeletal.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(GraphicsInterfaces, SkeletalModelMeshesAndBounds) {
    SkeletalMesh body, arm;
    body.id = 1;
    arm.id = 2;
    body.positions = {{-1, 0, 2}, {3, 4, -2}, {1, 1, 0}};
    SkeletalModel model;
    model.CalculateBounds();  // no meshes: stays zero
    EXPECT_EQ(model.GetSize().x, 0.0f);
    model.AddMesh(&body);
    model.AddMesh(&arm);
    model.AddMesh(&body);
    model.CalculateBounds();
    EXPECT_EQ(model.GetSize().x, 4.0f);
    EXPECT_EQ(model.GetSize().y, 4.0f);
    EXPECT_EQ(model.GetSize().z, 4.0f);
    EXPECT_EQ(model.GetCenter().x, 1.0f);
    EXPECT_EQ(model.GetCenter().y, 2.0f);
    EXPECT_EQ(model.GetCenter().z, 0.0f);
    EXPECT_FALSE(model.RemoveMesh(9));
    EXPECT_EQ(model.meshes.size(), 3u);
    EXPECT_TRUE(model.RemoveMesh(1));
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0], &arm);
    EXPECT_EQ(model.meshes[1], &body);
}

// The table slot of a virtual member function. Under the Itanium C++ ABI (GCC, Clang) a pointer
// to one holds 1 + its byte offset in the table; a destructor takes two slots. MinGW follows it
// on Windows as well.
template <typename F>
std::ptrdiff_t Slot(F f) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// The virtual operations keep their listed order, a destructor first where it is listed first
// and last where it is not listed.
TEST(GraphicsInterfaces, VirtualOperationsInSlotOrder) {
#if (defined(_WIN32) && !defined(__MINGW32__)) || !defined(__GNUC__)
    GTEST_SKIP() << "slot numbers are read the Itanium way";
#endif
    EXPECT_EQ(Slot(&Model::GetModelType), 2);
    EXPECT_EQ(Slot(&Model::RemoveMotion), 9);
    EXPECT_EQ(Slot(&Motion::GetModelType), 0);
    EXPECT_EQ(Slot(&Motion::SetDefaultLengths), 3);
    EXPECT_EQ(Slot(&MotionInstance::GetModelType), 0);
    EXPECT_EQ(Slot(&MotionInstance::GetDecayLength), 6);
    EXPECT_EQ(Slot(&MeshState::GetModelType), 2);
    EXPECT_EQ(Slot(&ModelState::GetModelType), 2);
    EXPECT_EQ(Slot(&ModelState::SetIdleTrack), 4);
    EXPECT_EQ(Slot(&ModelState::GetTrack), 19);
    EXPECT_EQ(Slot(&Track::Restart), 0);
    EXPECT_EQ(Slot(&Track::GetWeight), 4);
    EXPECT_EQ(Slot(&Track::GetDecayStartTime), 9);
}

}  // namespace
}  // namespace kx::test
