// Bone masks and root motion through the C ABI, on states built in memory: building a mask by
// names, attaching and taking it off, root motion on and off with its displacement, and what a
// refused call answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "facade/kx_api.h"
#include "graphics/track_data.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;

// Takes the base class by reference, so a SkeletalModelState is first converted to its ModelState
// part and the cast starts from that address. Casting a pointer to the derived object directly
// would skip that conversion. The handle owns nothing: the state stays with the test that built
// it.
kx_model_state* Handle(ModelState& state) {
    return reinterpret_cast<kx_model_state*>(&state);
}

// Looks for a fragment rather than the whole message, so the rest of the wording may change. Ask
// right after the refused call, before another call can replace the message.
bool HasCause(const char* part) {
    return std::string(kx_last_error()).find(part) != std::string::npos;
}

// root (0) with arm (1) and hand (2) below it, and leg (3) beside the arm; a wave that moves
// every bone.
struct Body {
    // The model is given the addresses of mesh and wave, and the state that of the model, so a
    // Body must stay where it was built. Members are destroyed in reverse order: state is declared
    // last so that it goes first, while everything it refers to still exists.
    SkeletalMesh mesh;
    SkeletalModel model;
    std::unique_ptr<SkeletalMotion> wave = NamedMotion("wave", 1, OVERLAY);
    std::unique_ptr<SkeletalModelState> state;

    Body() {
        mesh.bones = {NamedBone("root"), NamedBone("arm"), NamedBone("hand"), NamedBone("leg")};
        // Each entry is the parent's index, -1 for none: hand, at index 2, has parent 1.
        LinkBones(mesh.bones, {-1, 0, 1, 0});
        for (const Bone& bone : mesh.bones)
            wave->boneTracks.push_back(
                KeyedTrack(bone.name, 1, 3, [](int k, int c) { return 0.1f * (k + c); }));
        model.AddMesh(&mesh);
        model.AddMotion(wave.get());
        // Built last, once the model has both its mesh and its motion.
        state = std::make_unique<SkeletalModelState>(&model);
    }
};

TEST(BoneMaskApi, BuildsByNamesAndAttachesToATrack) {
    Body body;
    kx_model_state* state = Handle(*body.state);
    kx_bone_mask* mask = kx_bone_mask_create(state);
    ASSERT_NE(mask, nullptr) << kx_last_error();
    EXPECT_EQ(kx_bone_mask_num_bones(mask), 4);
    // The answer is 1 for success, not a count of bones: this call sets two, arm and hand.
    EXPECT_EQ(kx_bone_mask_set_subtree(mask, "arm", 1.0f), 1);
    const char* legs[] = {"leg"};
    EXPECT_EQ(kx_bone_mask_set_bones(mask, legs, 1, 0.5f), 1);
    // Root lies outside both calls and keeps the 0 of a new mask; arm and hand have the subtree's
    // 1, leg the list's 0.5.
    const float expected[] = {0, 1, 1, 0.5f};
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(kx_bone_mask_get_weight(mask, b), expected[b]);
    EXPECT_EQ(kx_bone_mask_set_weight(mask, 0, 0.25f), 1);
    EXPECT_EQ(kx_bone_mask_get_weight(mask, 0), 0.25f);

    // The motion's id names the track. No track was added to this state, so a mask can be attached
    // ahead of its track.
    EXPECT_EQ(kx_skeletal_model_state_set_track_mask(state, body.wave->id, mask), 1);
    // The state holds a copy: later changes to the mask do not reach it.
    kx_bone_mask_fill(mask, 0.0f);
    const BoneMask* attached = body.state->GetTrackMask(body.wave->id);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->Weight(1), 1.0f);
    // A null mask takes the attached one off. It succeeds because there is one; with none attached
    // the same call is refused, as the next test checks.
    EXPECT_EQ(kx_skeletal_model_state_set_track_mask(state, body.wave->id, nullptr), 1);
    EXPECT_EQ(body.state->GetTrackMask(body.wave->id), nullptr);
    kx_bone_mask_destroy(mask);
}

TEST(BoneMaskApi, RefusalsAnswerZeroWithTheCause) {
    Body body;
    kx_model_state* state = Handle(*body.state);
    kx_bone_mask* mask = kx_bone_mask_create(state);
    ASSERT_NE(mask, nullptr);
    Body other;
    // The other body has the same bone names and count, so only the identity of its mesh can get
    // this mask refused.
    kx_bone_mask* foreign = kx_bone_mask_create(Handle(*other.state));
    // A good name comes before the bad one in both lists. Since arm must still weigh 0 at the end,
    // a list has to be refused before its first weight is written.
    const char* names[] = {"arm", "tail"};
    const char* holes[] = {"arm", nullptr};
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        // The lambdas capture by reference and run in the loop below, so both masks must live
        // until it ends.
        const char* cause;
    } cases[] = {
        {"unknown subtree", [&] { return kx_bone_mask_set_subtree(mask, "tail", 1); }, "tail"},
        {"null name", [&] { return kx_bone_mask_set_subtree(mask, nullptr, 1); }, "null pointer"},
        {"unknown name in a list", [&] { return kx_bone_mask_set_bones(mask, names, 2, 1); },
         "names no bone"},
        {"null name in a list", [&] { return kx_bone_mask_set_bones(mask, holes, 2, 1); },
         "null pointer"},
        {"negative count", [&] { return kx_bone_mask_set_bones(mask, names, -1, 1); }, "-1"},
        {"bone out of range", [&] { return kx_bone_mask_set_weight(mask, 4, 1); }, "outside"},
        {"null mask", [&] { return kx_bone_mask_set_subtree(nullptr, "arm", 1); }, "bone mask"},
        {"another mesh's mask",
         [&] { return kx_skeletal_model_state_set_track_mask(state, 1, foreign); }, "another mesh"},
        {"track 0", [&] { return kx_skeletal_model_state_set_track_mask(state, 0, mask); },
         "identifier 0"},
        {"taking off no mask",
         [&] { return kx_skeletal_model_state_set_track_mask(state, 7, nullptr); }, "no mask"},
        {"null state", [&] { return kx_skeletal_model_state_set_track_mask(nullptr, 1, mask); },
         "model state"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_TRUE(HasCause(c.cause)) << c.what << ": " << kx_last_error();
    }
    // Nothing refused changed the mask.
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(kx_bone_mask_get_weight(mask, b), 0.0f);
    EXPECT_EQ(kx_bone_mask_create(nullptr), nullptr);
    kx_bone_mask_destroy(foreign);
    kx_bone_mask_destroy(mask);
    // Destroying null is allowed and does nothing the test has to check.
    kx_bone_mask_destroy(nullptr);
}

TEST(RootMotionApi, ReportsTheDisplacementOfAnUpdate) {
    // A root that walks 1 along z in its one-second cycle, its bone axes the model's.
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root")};
    SkeletalModel model;
    auto walk = NamedMotion("walk", 1, CYCLE);
    BoneTrack track = NamedTrack("root");
    // The z channel runs linearly from 0 at time 0 to 1 at time 1, so a quarter of a second covers
    // 0.25.
    track.channels[POSITION_X + 2] = Keys({{0, 0}, {1, 1}}, LINEAR);
    walk->boneTracks.push_back(track);
    model.AddMesh(&mesh);
    model.AddMotion(walk.get());
    SkeletalModelState state(&model);
    ASSERT_TRUE(state.SetIdleTrack(TrackData(walk->id, CYCLE)));
    ASSERT_TRUE(state.AddTrack(TrackData(walk->id, CYCLE, 1, 1, 1e-4f, 0.2f, -1e-4f)));
    kx_model_state* handle = Handle(state);

    EXPECT_EQ(kx_skeletal_model_state_get_root_motion(handle), 0);
    // The last argument asks for the root's turn as well, which is read back below through
    // IsRootTurnTaken.
    ASSERT_EQ(kx_skeletal_model_state_set_root_motion(handle, 1, 1), 1);
    EXPECT_EQ(kx_skeletal_model_state_get_root_motion(handle), 1);
    EXPECT_TRUE(state.IsRootTurnTaken());
    ASSERT_NE(kx_model_state_update(handle, 0.25f), nullptr);
    kx_root_displacement d{};
    ASSERT_EQ(kx_skeletal_model_state_get_root_displacement(handle, &d), 1);
    EXPECT_NEAR(d.translation[2], 0.25f, 1e-6f);
    EXPECT_EQ(d.translation[0], 0.0f);
    EXPECT_EQ(d.translation[1], 0.0f);
    EXPECT_EQ(d.turn, 0.0f);

    // With root motion off the query still succeeds, but it has to overwrite the 0.25 left in d
    // with 0, although the walk advanced by another quarter second.
    ASSERT_EQ(kx_skeletal_model_state_set_root_motion(handle, 0, 0), 1);
    ASSERT_NE(kx_model_state_update(handle, 0.25f), nullptr);
    ASSERT_EQ(kx_skeletal_model_state_get_root_displacement(handle, &d), 1);
    EXPECT_EQ(d.translation[2], 0.0f);

    EXPECT_EQ(kx_skeletal_model_state_get_root_displacement(handle, nullptr), 0);
    EXPECT_TRUE(HasCause("displacement")) << kx_last_error();
    EXPECT_EQ(kx_skeletal_model_state_set_root_motion(nullptr, 1, 0), 0);
    EXPECT_TRUE(HasCause("model state")) << kx_last_error();
    // A null state gives the same 0 as root motion switched off, so this answer alone does not
    // tell the two apart.
    EXPECT_EQ(kx_skeletal_model_state_get_root_motion(nullptr), 0);
}

}  // namespace
