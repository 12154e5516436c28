// The viewer's sockets and inverse kinematics on a skeletal model: a marker that the user
// drags, an arm that reaches for it (two-bone IK), the head that looks at it (aim), and a prop
// held in the other hand (a socket). It sets the state's jobs and reads its sockets, nothing
// else (no window, no OpenGL), so that a test can drive it as the panels do.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/math.h"
#include "graphics/model_state.h"
#include "skeletal/skeletal_model_state.h"

namespace kxtool {

class Rig {
  public:
    kx::graphics::SkeletalModelState& state;
    int32_t arm[3] = {-1, -1, -1};  // upper, middle, end of the reaching chain
    int32_t head = -1;              // the bone that looks; -1 when the model has none
    int32_t propBone = -1;          // the bone that holds the prop
    int32_t reachJob = -1, lookJob = -1;
    kx::math::V3 marker;  // the target, in the model's space
    bool reach = false, look = false, prop = false;
    float weight = 1.0f;
    float size = 1.0f;  // the model's height, for the marker and the prop

    // The rig of a skeletal state whose mesh has a chain of three bones to reach with (the
    // right arm by its usual names, else the first leaf with a parent and a grandparent);
    // nothing for other states.
    static std::optional<Rig> For(kx::graphics::ModelState& state);

    // Writes the toggles, the weight and the marker into the state's jobs, for its next update.
    void Apply();
    // The matrix that places the prop's model: its grip at the holding bone's bind-pose
    // origin, then the bone's socket of the latest update. False without a prop bone.
    bool PropPlacement(kx::math::Mat44& placement) const;
    // The end joint of the reaching chain after the latest update.
    kx::math::V3 Reached() const;

    explicit Rig(kx::graphics::SkeletalModelState& state_) : state(state_) {}
};

}  // namespace kxtool
