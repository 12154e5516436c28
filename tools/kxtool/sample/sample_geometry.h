// The built-in sample character's body: a small humanoid made of tapered tubes, each carried
// rigidly by one bone and painted in a region of its own of the skin. The MD2, kv1 and km1 + km2
// versions all start from this one body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math.h"

namespace kxtool::sample {

// The bones, parents before children; each carries the part of the same name.
enum BoneIndex : int32_t {
    PELVIS,
    TORSO,
    HEAD,
    UPPERARM_R,
    FOREARM_R,
    HAND_R,
    UPPERARM_L,
    FOREARM_L,
    HAND_L,
    THIGH_R,
    SHIN_R,
    FOOT_R,
    THIGH_L,
    SHIN_L,
    FOOT_L,
    BONE_COUNT,
};

// Material 0 is the painted skin; the others are plain colours drawn without it.
enum MaterialIndex : int32_t { SKIN, SHOES, GLOVES };

// The plain materials' colours. The skin paints the same colours where those parts lie, for the
// MD2 version, which has no materials.
inline constexpr kx::math::V3 kShoeColor{0.22f, 0.16f, 0.12f};
inline constexpr kx::math::V3 kGloveColor{0.92f, 0.9f, 0.82f};

// Where a part lies in the skin, v from the top: u0 <= u < u1, v0 <= v < v1.
struct Region {
    float u0, v0, u1, v1;

    bool Contains(float u, float v) const { return u >= u0 && u < u1 && v >= v0 && v < v1; }
};

// The region of the part that bone `part` carries.
const Region& SkinRegion(int32_t part);
// The part whose region holds (u, v), or -1 where no part lies.
int32_t PartAt(float u, float v);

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
    std::vector<BoneRig> bones;  // in BoneIndex order; bone 0 is the root
    std::vector<MaterialEntry> materials;

    std::vector<Triangle> Triangles() const;
};

const Character& Hero();

}  // namespace kxtool::sample
