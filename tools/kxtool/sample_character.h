// The built-in sample character: a small humanoid made of tapered tubes, each carried rigidly by
// one bone, with a painted skin and four actions. The vertex frames and the skeletal keys are
// both computed from the same poses with the engine's own bone arithmetic, so the MD2, kv1 and
// km1 + km2 versions show the same character doing the same thing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math.h"

namespace kxtool::sample {

// One corner of a strip or fan: a vertex and where it sits in the skin, v measured from the top
// of the picture (the MD2 convention).
struct Corner {
    int32_t vertex = 0;
    float u = 0.0f;
    float v = 0.0f;
};

struct Strip {
    bool fan = false;  // false: a triangle strip
    int32_t material = 0;
    std::vector<Corner> corners;
};

// A triangle of a strip or fan, its corners turned to face outwards.
struct Triangle {
    Corner corner[3];
    int32_t material = 0;
};

struct BoneRig {
    std::string name;
    int32_t parent = -1;  // -1 for the root
    kx::math::V3 origin;
    kx::math::V3 target;
    kx::math::V3 upPoint;
};

// Material 0 is the painted skin; the others are plain colours drawn without it.
struct MaterialEntry {
    std::string name;
    kx::math::V3 color;
    bool textured = false;
};

struct Character {
    std::vector<kx::math::V3> positions;  // bind pose, y up, facing +Z, feet on y = 0
    std::vector<kx::math::V3> normals;    // one per position, of its own part
    std::vector<int32_t> boneOf;          // per position: the bone that carries it
    std::vector<Strip> strips;
    std::vector<BoneRig> bones;  // parents before children; bone 0 is the root
    std::vector<MaterialEntry> materials;

    std::vector<Triangle> Triangles() const;
};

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
inline constexpr int kSkinSize = 128;

const Character& Hero();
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
// The bind pose moved by the pose, the way the engine skins a skeletal mesh.
void Posed(const Character& c, const Pose& pose, std::vector<kx::math::V3>& positions,
           std::vector<kx::math::V3>& normals);
// The skin as RGBA rows, bottom row first (the row order BMP files keep).
std::vector<uint8_t> PaintSkin();

}  // namespace kxtool::sample
