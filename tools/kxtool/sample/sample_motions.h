// The sample character's four actions: the pose of every bone at every moment of each, and the
// same poses as the keys a skeletal motion holds. The MD2 and km2 versions are both made from
// these keys, so they show the character doing the same thing.
#pragma once

#include <string>
#include <vector>

#include "foundation/math.h"
#include "sample_geometry.h"

namespace kxtool::sample {

// What one frame shows: per bone a turn about its bind-pose origin, in the parent's frame and
// the bind pose's axes, plus a shift of the whole body.
struct Pose {
    kx::math::V3 shift;
    std::vector<kx::math::Mat33> turns;  // one per bone
};

struct Action {
    std::string name;
    int frames = 0;  // key frames per pass at 15 frames per second
    bool loops = true;
    // The bones this action moves; the others keep whatever plays beneath it (all when empty).
    std::vector<std::string> bones;
};

inline constexpr float kFramesPerSecond = 15.0f;

const std::vector<Action>& Actions();
// The pose of `action` at `frame` (0 .. frames; frames is the end of the pass).
Pose PoseAt(const Action& action, float frame);
// Each bone's rotation and translation in its own frame (the engine's bone space): what a
// skeletal motion key holds for this pose.
struct BoneKey {
    kx::math::Quat rotation;
    kx::math::V3 position;
};
std::vector<BoneKey> BoneKeys(const Character& c, const Pose& pose);

}  // namespace kxtool::sample
