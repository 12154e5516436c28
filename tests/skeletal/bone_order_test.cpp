// The bone order made once per mesh visits what the walk of the links visits, in its order, and
// steps aside for the walk once a link has changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "skeletal/bone_order.h"
#include "skeletal/skeletal_mesh.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;

using Visits = std::vector<std::pair<int32_t, int32_t>>;

// parents[b] is the index of bone b's parent, -1 for a root. With {-1, 0, 0, 1, 1}, bones 1 and 2
// are children of 0, and 3 and 4 are children of 1.
std::vector<Bone> Linked(const std::vector<int32_t>& parents) {
    std::vector<Bone> bones(parents.size());
    LinkBones(bones, parents);
    return bones;
}

// What WalkBones visits from `first`, and whether it got through.
std::pair<Visits, bool> Walked(const std::vector<Bone>& bones, int32_t first) {
    std::vector<int32_t> stack(bones.size());
    Visits visits;
    // Visits made before a failure stay in the list, so comparing two results also compares how
    // far each got.
    const bool ok =
        WalkBones(bones, first, stack, [&](int32_t b, int32_t up) { visits.emplace_back(b, up); });
    return {visits, ok};
}

// The same pair as Walked returns, but reached through the order, so the two can be compared
// directly.
std::pair<Visits, bool> Visited(const BoneOrder& order, const std::vector<Bone>& bones,
                                int32_t first) {
    std::vector<int32_t> stack(bones.size());
    Visits visits;
    const bool ok = VisitBones(order, bones, first, stack,
                               [&](int32_t b, int32_t up) { visits.emplace_back(b, up); });
    return {visits, ok};
}

TEST(BoneOrder, VisitsAsTheWalkDoes) {
    // In the last tree bones 6 and 7 hang under 1 while 3 to 5 hang under 2, so visiting by index
    // would give the wrong sequence.
    const std::vector<std::vector<int32_t>> trees = {
        {},
        {-1},
        {-1, 0, 1, 2, 3},           // a chain
        {-1, 0, 0, 0, 1, 1, 3},     // siblings at two depths
        {-1, 0, 0, 1, 3, -1, 5},    // bones 5 and 6 out of reach
        {-1, 0, 0, 2, 2, 4, 1, 6},  // bones listed out of walk order
    };
    for (const std::vector<int32_t>& parents : trees) {
        SCOPED_TRACE(::testing::PrintToString(parents));
        const std::vector<Bone> bones = Linked(parents);
        const BoneOrder order(bones);
        // Without this check the comparison below could pass on the fallback walk alone, with the
        // order never used.
        EXPECT_TRUE(order.Holds(bones));
        const auto [walked, walkedOk] = Walked(bones, 0);
        // This covers the empty tree too: starting at 0 with no bones counts as success.
        ASSERT_TRUE(walkedOk);
        EXPECT_EQ(Visited(order, bones, 0), std::make_pair(walked, true));
        // From another bone the links are walked.
        if (bones.size() > 1) {
            EXPECT_EQ(Visited(order, bones, 1), Walked(bones, 1));
        }
    }
}

TEST(BoneOrder, ALinkChangedLaterIsWalkedAsItStands) {
    const std::vector<std::pair<const char*, void (*)(std::vector<Bone>&)>> changes = {
        {"a subtree moved",
         [](std::vector<Bone>& b) {
             // Bone 4 is reached through bone 3's nextSibling, so moving the one firstChild link
             // takes both from bone 1 to bone 2.
             b[1].firstChild = -1;
             b[2].firstChild = 3;
         }},
        {"a bone cut off", [](std::vector<Bone>& b) { b[3].nextSibling = -1; }},
        {"a cycle", [](std::vector<Bone>& b) { b[4].firstChild = 0; }},
        {"a child past the bones", [](std::vector<Bone>& b) { b[2].firstChild = 9; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::vector<Bone> bones = Linked({-1, 0, 0, 1, 1});
        // The order has to be built before the change, or it would describe the new links and
        // still hold.
        const BoneOrder order(bones);
        change(bones);
        EXPECT_FALSE(order.Holds(bones));
        // The success flag is compared as well, so links that stop the walk must stop this visit
        // at the same point.
        EXPECT_EQ(Visited(order, bones, 0), Walked(bones, 0));
    }
}

TEST(BoneOrder, LinksThatFormNoTreeGiveNoOrder) {
    std::vector<Bone> bones = Linked({-1, 0, 1});
    // Bones 1 and 2 now lead to each other, a loop reachable from the root.
    bones[2].firstChild = 1;
    const BoneOrder order(bones);
    EXPECT_FALSE(order.Holds(bones));
    EXPECT_TRUE(order.Bones().empty());
    const auto [visits, ok] = Visited(order, bones, 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::make_pair(visits, ok), Walked(bones, 0));
}

TEST(BoneOrder, HoldsOnlyForAsManyBones) {
    std::vector<Bone> bones = Linked({-1, 0});
    const BoneOrder order(bones);
    // The links of the first two bones are untouched; the larger count alone must end the match.
    bones.push_back(Bone{});
    EXPECT_FALSE(order.Holds(bones));
}

}  // namespace
