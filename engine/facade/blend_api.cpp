// Bone masks and root motion of skeletal states.
#include <string_view>
#include <vector>

#include "facade/handles.h"
#include "skeletal/bone_mask.h"
#include "skeletal/skeletal_model_state.h"

namespace {

using kx::facade::AsState;
using kx::facade::Both;
using kx::facade::Guard;
using kx::facade::NeedObject;
using kx::facade::NeedState;
using kx::graphics::BoneMask;
using kx::graphics::ModelState;
using kx::graphics::SkeletalModelState;

// This is a plain reinterpretation, exact only because a mask handle is made straight from a
// BoneMask pointer in kx_bone_mask_create. A handle made from any other type would break it. Null
// passes through as null.
BoneMask* AsMask(kx_bone_mask* mask) {
    return reinterpret_cast<BoneMask*>(mask);
}
const BoneMask* AsMask(const kx_bone_mask* mask) {
    return reinterpret_cast<const BoneMask*>(mask);
}
kx::facade::Need NeedMask(const kx_bone_mask* mask) {
    return NeedObject(mask, "no bone mask (null pointer)");
}

// Null for a state of another kind, with the cause.
SkeletalModelState* AsSkeletalState(ModelState* state) {
    // The type tag must be tested first: static_cast checks nothing at run time, so a state of
    // another kind would be read as a skeletal one.
    if (state->GetModelType() == kx::graphics::SKELETAL)
        return static_cast<SkeletalModelState*>(state);
    kx::io::SetLastError("not a skeletal model state");
    return nullptr;
}
const SkeletalModelState* AsSkeletalState(const ModelState* state) {
    // The const is dropped only to share the check above; the result becomes const again on
    // return.
    return AsSkeletalState(const_cast<ModelState*>(state));
}

}  // namespace

extern "C" {

kx_bone_mask* kx_bone_mask_create(const kx_model_state* state) {
    // The cast gives Guard a pointer type to deduce its result from; a bare nullptr would make
    // that type nullptr_t.
    return Guard(NeedState(state), static_cast<kx_bone_mask*>(nullptr), [=]() -> kx_bone_mask* {
        const SkeletalModelState* s = AsSkeletalState(AsState(state));
        if (!s)
            return nullptr;
        // This must come before the indexing below, which has no element to reach in an empty
        // list.
        if (s->meshStates.empty()) {
            kx::io::SetLastError("the skeletal model has no mesh to mask");
            return nullptr;
        }
        const auto& posed = *s->meshStates[static_cast<size_t>(s->meshIndex)];
        // Ownership passes to the caller until kx_bone_mask_destroy. If new throws, Guard turns it
        // into null with a cause.
        return reinterpret_cast<kx_bone_mask*>(new BoneMask(*posed.mesh));
    });
}
void kx_bone_mask_destroy(kx_bone_mask* mask) {
    // Deleting null is harmless, so a null mask needs no refusal and leaves no error behind.
    Guard(kx::facade::NeedNothing(), [mask] { delete AsMask(mask); });
}
int32_t kx_bone_mask_set_subtree(kx_bone_mask* mask, const char* bone_name, float weight) {
    // When both pointers are null, Both reports the mask, its first unmet need.
    return Guard(Both(NeedMask(mask), NeedObject(bone_name, "no bone name (null pointer)")), 0,
                 [=] {
                     if (AsMask(mask)->SetSubtree(bone_name, weight))
                         return 1;
                     kx::io::SetLastError("no bone named \"%s\"", bone_name);
                     return 0;
                 });
}
int32_t kx_bone_mask_set_bones(kx_bone_mask* mask, const char* const* bone_names, int32_t count,
                               float weight) {
    return Guard(NeedMask(mask), 0, [=] {
        // A null array is accepted with count 0, which is why it is not part of the need: the loop
        // is then skipped and SetBones gets an empty list. A count of -1, or 3 with a null array,
        // is refused.
        if (count < 0 || (count > 0 && !bone_names)) {
            kx::io::SetLastError("a list of %d bone names without names", count);
            return 0;
        }
        // The views borrow the caller's strings, which must stay alive for the length of this
        // call.
        std::vector<std::string_view> names;
        for (int32_t i = 0; i < count; ++i) {
            // A string_view cannot be built from a null pointer. As the names are gathered before
            // SetBones runs, a null at index 2 returns with the mask untouched.
            if (!bone_names[i]) {
                kx::io::SetLastError("bone name %d is a null pointer", i);
                return 0;
            }
            names.emplace_back(bone_names[i]);
        }
        if (AsMask(mask)->SetBones(names, weight))
            return 1;
        kx::io::SetLastError("a bone name of the list names no bone");
        return 0;
    });
}
int32_t kx_bone_mask_set_weight(kx_bone_mask* mask, int32_t bone, float weight) {
    return Guard(NeedMask(mask), 0, [=] {
        if (AsMask(mask)->SetWeight(bone, weight))
            return 1;
        kx::io::SetLastError("bone %d is outside the mask's %d bones", bone,
                             AsMask(mask)->NumBones());
        return 0;
    });
}
void kx_bone_mask_fill(kx_bone_mask* mask, float weight) {
    Guard(NeedMask(mask), [=] { AsMask(mask)->Fill(weight); });
}
float kx_bone_mask_get_weight(const kx_bone_mask* mask, int32_t bone) {
    // The failure value must be a float, since Guard takes its return type from it: with a plain
    // 0, a weight of 0.5 would come back as 0.
    return Guard(NeedMask(mask), 0.0f, [=] { return AsMask(mask)->Weight(bone); });
}
int32_t kx_bone_mask_num_bones(const kx_bone_mask* mask) {
    return Guard(NeedMask(mask), 0, [=] { return AsMask(mask)->NumBones(); });
}
int32_t kx_skeletal_model_state_set_track_mask(kx_model_state* state, uint32_t track_id,
                                               const kx_bone_mask* mask) {
    // A null mask is a valid request here, so only the state is checked.
    return Guard(NeedState(state), 0, [=] {
        SkeletalModelState* s = AsSkeletalState(AsState(state));
        if (!s)
            return 0;
        if (!mask) {
            if (s->ClearTrackMask(track_id))
                return 1;
            kx::io::SetLastError("track %u has no mask", track_id);
            return 0;
        }
        if (s->SetTrackMask(track_id, *AsMask(mask)))
            return 1;
        // SetTrackMask reports only success or failure, so the cause is picked from the
        // identifier: 0 blames the identifier, while 7, say, blames the mask's mesh.
        kx::io::SetLastError(track_id == 0 ? "track identifier 0"
                                           : "the mask was made for another mesh");
        return 0;
    });
}

int32_t kx_skeletal_model_state_set_root_motion(kx_model_state* state, int32_t on,
                                                int32_t take_turn) {
    return Guard(NeedState(state), 0, [=] {
        SkeletalModelState* s = AsSkeletalState(AsState(state));
        if (!s)
            return 0;
        s->SetRootMotion(on != 0, take_turn != 0);
        return 1;
    });
}
int32_t kx_skeletal_model_state_get_root_motion(const kx_model_state* state) {
    return Guard(NeedState(state), 0, [=] {
        const SkeletalModelState* s = AsSkeletalState(AsState(state));
        // A state of another kind also answers 0, but AsSkeletalState has then set the last error;
        // root motion that is merely off sets none.
        return s && s->IsRootMotionOn() ? 1 : 0;
    });
}
int32_t kx_skeletal_model_state_get_root_displacement(const kx_model_state* state,
                                                      kx_root_displacement* displacement) {
    return Guard(Both(NeedState(state), NeedObject(displacement, "no displacement (null pointer)")),
                 0, [=] {
                     const SkeletalModelState* s = AsSkeletalState(AsState(state));
                     if (!s)
                         return 0;
                     // The values are copied out one by one, so the caller keeps no pointer into
                     // the state. On the failing paths the caller's struct is left unwritten.
                     const kx::graphics::RootDisplacement& d = s->GetRootDisplacement();
                     *displacement = {{d.translation.x, d.translation.y, d.translation.z}, d.turn};
                     return 1;
                 });
}

}  // extern "C"
