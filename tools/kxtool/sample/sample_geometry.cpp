/*
 * Builds the sample character from tapered tubes, one for each bone, and turns its strips into
 * outward-facing triangles. Hero builds it on first use through BuildHero: bones first, then the
 * tubes with their vertices, strips and skin coordinates, then the normals. Each vertex belongs to
 * one bone, and that same number picks the part's region of the skin. Strips are stored without
 * care for their winding; Triangles puts it right, and the normals are computed from its result.
 */
#include "sample_geometry.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kxtool::sample {
namespace {

using kx::math::V3;

constexpr float kPi = std::numbers::pi_v<float>;

// The skin's layout: head and body on the top half, the arms below the head, the legs below the
// body, each limb's parts from shoulder or hip down.
constexpr Region kSkinRegions[BONE_COUNT] = {
    {0.5f, 0.375f, 1, 0.5f},       // pelvis
    {0.5f, 0, 1, 0.375f},          // torso
    {0, 0, 0.5f, 0.25f},           // head
    {0, 0.25f, 0.25f, 0.4f},       // upperarm_r
    {0, 0.4f, 0.25f, 0.55f},       // forearm_r
    {0, 0.55f, 0.25f, 0.625f},     // hand_r
    {0.25f, 0.25f, 0.5f, 0.4f},    // upperarm_l
    {0.25f, 0.4f, 0.5f, 0.55f},    // forearm_l
    {0.25f, 0.55f, 0.5f, 0.625f},  // hand_l
    {0.5f, 0.5f, 0.75f, 0.7f},     // thigh_r
    {0.5f, 0.7f, 0.75f, 0.9f},     // shin_r
    {0.5f, 0.9f, 0.75f, 1},        // foot_r
    {0.75f, 0.5f, 1, 0.7f},        // thigh_l
    {0.75f, 0.7f, 1, 0.9f},        // shin_l
    {0.75f, 0.9f, 1, 1},           // foot_l
};

struct Ring {
    float along;  // 0 at the tube's start, 1 at its end
    float side;   // radius along the tube's side axis
    float front;  // radius along its front axis
};

// A tapered tube around the segment start..end; column 0 of each ring lies at -front (the back
// of the body), the middle column at +front, so the middle of a part's region is what faces
// forward.
struct Tube {
    // Serves twice: as the owner recorded for each vertex of the tube and as the number of its
    // skin region.
    int32_t bone;
    V3 start, end;
    V3 side, front;
    std::vector<Ring> rings;
    int sides;
    int32_t material = SKIN;
    float twist = 0.0f;  // turns the columns, so that four sides make a box rather than a diamond
};

// Closes one end with a fan: a new centre vertex, then the ring's vertices with the first
// repeated. Eight sides give 10 corners and so 8 triangles. The rim reuses the tube's own
// vertices, so normals are smoothed across the edge. With v the same at every corner, the cap
// takes its colours from a single row of the region.
void AddCap(Character& c, const Tube& t, int ringIndex, int32_t firstVertex, float v) {
    const Ring& ring = t.rings[static_cast<size_t>(ringIndex)];
    const Region& region = SkinRegion(t.bone);
    const V3 center = t.start + (t.end - t.start) * ring.along;
    const auto centerIndex = static_cast<int32_t>(c.positions.size());
    c.positions.push_back(center);
    c.boneOf.push_back(t.bone);
    Strip fan{true, t.material, {}};
    const float uMid = (region.u0 + region.u1) * 0.5f;
    fan.corners.push_back({centerIndex, uMid, v});
    for (int j = 0; j <= t.sides; ++j) {
        const float u = region.u0 + (region.u1 - region.u0) * float(j) / float(t.sides);
        // The last corner wraps to the ring's first vertex but keeps u at the region's right edge.
        // Position is shared while the skin coordinate is not; with u back at u0, the last side
        // would run backwards across the whole region.
        fan.corners.push_back({firstVertex + j % t.sides, u, v});
    }
    c.strips.push_back(std::move(fan));
}

// Vertices are laid out ring by ring, so column j of ring k is first + k * sides + j. The cap
// centres come after all rings and leave that formula intact. The head, with 5 rings of 8 sides,
// gets 40 ring vertices and 2 centres, joined by 4 bands and 2 fans.
void AddTube(Character& c, const Tube& t) {
    const auto first = static_cast<int32_t>(c.positions.size());
    const Region& region = SkinRegion(t.bone);
    for (const Ring& ring : t.rings) {
        const V3 center = t.start + (t.end - t.start) * ring.along;
        for (int j = 0; j < t.sides; ++j) {
            // With 8 sides and no twist, j = 0 lies at -front, j = 2 at -side and j = 4 at +front.
            // A box with a twist of pi/4 has its corners at about 0.71 of each radius, so its
            // faces lie closer in than the ring's numbers suggest.
            const float a = 2.0f * kPi * float(j) / float(t.sides) + t.twist;
            c.positions.push_back(center + t.side * (-ring.side * std::sin(a)) +
                                  t.front * (-ring.front * std::cos(a)));
            c.boneOf.push_back(t.bone);
        }
    }
    const int ringCount = static_cast<int>(t.rings.size());
    for (int i = 0; i + 1 < ringCount; ++i) {
        Strip band{false, t.material, {}};
        for (int j = 0; j <= t.sides; ++j) {
            const float u = region.u0 + (region.u1 - region.u0) * float(j) / float(t.sides);
            // Taking ring i and then i + 1 in each column gives the zigzag order a triangle strip
            // needs.
            for (int k = i; k <= i + 1; ++k) {
                // v is spaced by ring number, not by the ring's place along the tube: the head's
                // second ring sits at 0.15 of the length but at a quarter of the region, v =
                // 0.0625.
                const float v =
                    region.v0 + (region.v1 - region.v0) * float(k) / float(ringCount - 1);
                band.corners.push_back({first + k * t.sides + j % t.sides, u, v});
            }
        }
        c.strips.push_back(std::move(band));
    }
    AddCap(c, t, 0, first, region.v0);
    AddCap(c, t, ringCount - 1, first + (ringCount - 1) * t.sides, region.v1);
}

V3 Centroid(const Character& c, int32_t bone) {
    V3 sum;
    int n = 0;
    for (size_t i = 0; i < c.positions.size(); ++i) {
        if (c.boneOf[i] == bone) {
            sum += c.positions[i];
            ++n;
        }
    }
    // A bone without vertices returns the sum as it started, which avoids dividing by zero.
    return n ? sum * (1.0f / float(n)) : sum;
}

// Smooth normals within each part: the sum of the normals of the triangles around a vertex.
void ComputeNormals(Character& c) {
    c.normals.assign(c.positions.size(), V3());
    for (const Triangle& t : c.Triangles()) {
        const V3& a = c.positions[static_cast<size_t>(t.corner[0].vertex)];
        const V3& b = c.positions[static_cast<size_t>(t.corner[1].vertex)];
        const V3& d = c.positions[static_cast<size_t>(t.corner[2].vertex)];
        // Left unnormalised on purpose of weight: its length is twice the triangle's area, so
        // larger triangles pull the vertex normal more.
        const V3 n = kx::math::Cross(b - a, d - a);
        for (const Corner& corner : t.corner) c.normals[static_cast<size_t>(corner.vertex)] += n;
    }
    for (V3& n : c.normals) n = kx::math::Normalized(n);
}

// The order of these calls fixes the bone numbers, which parents, boneOf and the skin regions all
// rely on. It has to stay that of kSkinRegions, and a new bone needs its place in both.
void AddBones(Character& c) {
    const V3 fwd(0, 0, 1), up(0, 1, 0);
    auto bone = [&](const char* name, int32_t parent, V3 origin, V3 target, V3 upDir) {
        // The last value is a point, not a direction: the origin moved by upDir.
        c.bones.push_back({name, parent, origin, target, origin + upDir});
    };
    bone("pelvis", -1, {0, 0.95f, 0}, {0, 1.2f, 0}, fwd);
    bone("torso", PELVIS, {0, 1.04f, 0}, {0, 1.45f, 0}, fwd);
    bone("head", TORSO, {0, 1.5f, 0}, {0, 1.8f, 0}, fwd);
    // Negative x is the character's right. It comes first because the right arm's numbers precede
    // the left's; upper + 1 below is then the forearm just added. The legs follow the same
    // pattern.
    for (const float x : {-0.23f, 0.23f}) {
        const bool right = x < 0.0f;
        const int32_t upper = right ? UPPERARM_R : UPPERARM_L;
        bone(right ? "upperarm_r" : "upperarm_l", TORSO, {x, 1.42f, 0}, {x, 1.15f, 0}, fwd);
        bone(right ? "forearm_r" : "forearm_l", upper, {x, 1.15f, 0}, {x, 0.9f, 0}, fwd);
        bone(right ? "hand_r" : "hand_l", upper + 1, {x, 0.9f, 0}, {x, 0.78f, 0}, fwd);
    }
    for (const float x : {-0.09f, 0.09f}) {
        const bool right = x < 0.0f;
        const int32_t thigh = right ? THIGH_R : THIGH_L;
        bone(right ? "thigh_r" : "thigh_l", PELVIS, {x, 0.9f, 0}, {x, 0.5f, 0}, fwd);
        bone(right ? "shin_r" : "shin_l", thigh, {x, 0.5f, 0}, {x, 0.07f, 0}, fwd);
        // The foot points forward, so fwd would run almost along the bone and could not fix its
        // roll; up takes its place.
        bone(right ? "foot_r" : "foot_l", thigh + 1, {x, 0.07f, 0}, {x, 0.04f, 0.17f}, up);
    }
}

// Tubes run from the top down, which puts the top of each region at the top of its part.
// Neighbours overlap instead of sharing vertices: the upper arm ends at 1.14 and the forearm
// starts at 1.16. The parts come to 294 vertices in all.
void AddParts(Character& c) {
    const V3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    AddTube(c, {HEAD,
                {0, 1.83f, 0},
                {0, 1.5f, 0},
                X,
                Z,
                {{0, 0.06f, 0.065f},
                 {0.15f, 0.105f, 0.115f},
                 {0.42f, 0.12f, 0.13f},
                 {0.72f, 0.11f, 0.115f},
                 {1, 0.06f, 0.065f}},
                8});
    AddTube(c, {TORSO,
                {0, 1.49f, 0},
                {0, 1.02f, 0},
                X,
                Z,
                {{0, 0.1f, 0.07f}, {0.12f, 0.2f, 0.11f}, {0.55f, 0.17f, 0.1f}, {1, 0.15f, 0.095f}},
                8});
    AddTube(
        c,
        {PELVIS, {0, 1.05f, 0}, {0, 0.85f, 0}, X, Z, {{0, 0.155f, 0.095f}, {1, 0.15f, 0.09f}}, 8});
    for (const float x : {-0.23f, 0.23f}) {
        const bool right = x < 0.0f;
        const int32_t upper = right ? UPPERARM_R : UPPERARM_L;
        AddTube(c, {upper,
                    {x, 1.44f, 0},
                    {x, 1.14f, 0},
                    X,
                    Z,
                    {{0, 0.05f, 0.05f}, {0.5f, 0.046f, 0.046f}, {1, 0.04f, 0.04f}},
                    6});
        AddTube(c, {upper + 1,
                    {x, 1.16f, 0},
                    {x, 0.9f, 0},
                    X,
                    Z,
                    {{0, 0.04f, 0.04f}, {0.6f, 0.037f, 0.037f}, {1, 0.03f, 0.03f}},
                    6});
        AddTube(c, {upper + 2,
                    {x, 0.91f, 0.005f},
                    {x, 0.77f, 0.01f},
                    X,
                    Z,
                    {{0, 0.022f, 0.04f}, {1, 0.018f, 0.034f}},
                    4,
                    GLOVES,
                    kPi / 4});
    }
    for (const float x : {-0.09f, 0.09f}) {
        const bool right = x < 0.0f;
        const int32_t thigh = right ? THIGH_R : THIGH_L;
        AddTube(c, {thigh,
                    {x, 0.92f, 0},
                    {x, 0.49f, 0},
                    X,
                    Z,
                    {{0, 0.075f, 0.08f}, {0.5f, 0.066f, 0.07f}, {1, 0.052f, 0.056f}},
                    6});
        AddTube(c, {thigh + 1,
                    {x, 0.5f, 0},
                    {x, 0.06f, 0},
                    X,
                    Z,
                    {{0, 0.05f, 0.055f}, {0.4f, 0.048f, 0.055f}, {1, 0.035f, 0.04f}},
                    6});
        // This tube lies flat from heel to toe. Its front axis is Y, so the first column's side is
        // the sole rather than the back.
        AddTube(c, {thigh + 2,
                    {x, 0.045f, -0.06f},
                    {x, 0.04f, 0.19f},
                    X,
                    Y,
                    {{0, 0.045f, 0.045f}, {1, 0.04f, 0.03f}},
                    4,
                    SHOES,
                    kPi / 4});
    }
}

Character BuildHero() {
    Character c;
    AddBones(c);
    AddParts(c);
    c.materials = {
        {"skin", {1, 1, 1}, true}, {"shoes", kShoeColor, false}, {"gloves", kGloveColor, false}};
    // Has to come last: the normals need the finished strips and positions, and Triangles looks up
    // one centroid per bone, so the bones must be there too.
    ComputeNormals(c);
    return c;
}

}  // namespace

// The number is not checked; it must be from 0 to BONE_COUNT - 1.
const Region& SkinRegion(int32_t part) {
    return kSkinRegions[part];
}

// The first match wins, so a point claimed by two regions goes to the lower number. Not all of the
// skin is assigned: (0.1, 0.8) lies below the arms and gives -1.
int32_t PartAt(float u, float v) {
    for (int32_t part = 0; part < BONE_COUNT; ++part) {
        if (kSkinRegions[part].Contains(u, v))
            return part;
    }
    return -1;
}

// Works everything out anew on each call, including a pass over all positions for every bone, so a
// caller in a loop should keep the result.
std::vector<Triangle> Character::Triangles() const {
    std::vector<V3> centroids;
    for (int32_t b = 0; b < static_cast<int32_t>(bones.size()); ++b)
        centroids.push_back(Centroid(*this, b));
    std::vector<Triangle> out;
    for (const Strip& s : strips) {
        for (size_t k = 0; k + 2 < s.corners.size(); ++k) {
            Triangle t;
            t.material = s.material;
            // A fan keeps its centre as first corner, a band slides along by one. Sliding flips
            // the winding of every second triangle, which the test further down evens out.
            t.corner[0] = s.fan ? s.corners[0] : s.corners[k];
            t.corner[1] = s.corners[k + 1];
            t.corner[2] = s.corners[k + 2];
            const V3& a = positions[static_cast<size_t>(t.corner[0].vertex)];
            const V3& b = positions[static_cast<size_t>(t.corner[1].vertex)];
            const V3& d = positions[static_cast<size_t>(t.corner[2].vertex)];
            const V3 n = kx::math::Cross(b - a, d - a);
            if (n.LengthSquared() == 0.0f)
                continue;
            // Points from the middle of the part to the middle of the triangle. This tells outside
            // from inside only while parts stay simple closed shapes around their centroid; a
            // strongly bent or hollow part would get some faces turned inward.
            const V3 outward = (a + b + d) * (1.0f / 3.0f) -
                               centroids[static_cast<size_t>(boneOf[size_t(t.corner[0].vertex)])];
            // Whole corners change places, so each vertex keeps its skin coordinates.
            if (kx::math::Dot(n, outward) < 0.0f)
                std::swap(t.corner[1], t.corner[2]);
            out.push_back(t);
        }
    }
    return out;
}

// The static is built once, on the first call, and later calls return the same object, so the
// reference can be held.
const Character& Hero() {
    static const Character hero = BuildHero();
    return hero;
}

}  // namespace kxtool::sample
