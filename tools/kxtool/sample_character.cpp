/*
 * Builds a humanoid from tapered tubes, poses it and paints its skin. Hero assembles it once:
 * bones, then tubes, and normals last because they need both. PoseAt gives each bone a turn in the
 * axes of the bind pose, BoneKeys re-expresses the turns in the bones' own axes, and Posed chains
 * them from parent to child and moves each vertex with its single bone. PaintSkin colours the
 * picture by regions whose limits repeat those given to the tubes, so a change to one must be made
 * in the other.
 */
#include "sample_character.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kxtool::sample {
namespace {

using kx::math::Mat33;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

constexpr float kPi = std::numbers::pi_v<float>;

// These values index Character::bones and Pose::turns and are stored in boneOf, so AddBones must
// append in exactly this order. Parents precede their children, which Posed relies on, and the
// three bones of a limb are consecutive, so that upper + 1 is the forearm and upper + 2 the hand.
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

// Indexes Character::materials, which BuildHero lists in the same order.
enum MaterialIndex : int32_t { SKIN, SHOES, GLOVES };

// Where a part lies in the skin, v from the top.
struct Region {
    float u0, v0, u1, v1;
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
    // Each vertex of the tube follows this one bone; there is no blending at joints, so
    // neighbouring tubes overlap instead.
    int32_t bone;
    V3 start, end;
    // Unit vectors across the axis: the ring radii multiply them directly, so another length would
    // scale the part.
    V3 side, front;
    std::vector<Ring> rings;
    // Vertices per ring; the seam column is shared, not doubled.
    int sides;
    Region region;
    int32_t material = SKIN;
    float twist = 0.0f;  // turns the columns, so that four sides make a box rather than a diamond
};

// Closes one end of a tube with a flat fan. The ring's vertices must already exist from
// firstVertex on; only the centre is added. For 8 sides the fan has 1 + 9 corners and gives 8
// triangles.
void AddCap(Character& c, const Tube& t, int ringIndex, int32_t firstVertex, float v) {
    const Ring& ring = t.rings[static_cast<size_t>(ringIndex)];
    const V3 center = t.start + (t.end - t.start) * ring.along;
    // Taken before the push, so it is the index the centre is about to get.
    const auto centerIndex = static_cast<int32_t>(c.positions.size());
    c.positions.push_back(center);
    c.boneOf.push_back(t.bone);
    Strip fan{true, t.material, {}};
    const float uMid = (t.region.u0 + t.region.u1) * 0.5f;
    fan.corners.push_back({centerIndex, uMid, v});
    // Runs one step past the last side: j % sides returns to the first vertex while u reaches u1,
    // closing the circle.
    for (int j = 0; j <= t.sides; ++j) {
        const float u = t.region.u0 + (t.region.u1 - t.region.u0) * float(j) / float(t.sides);
        fan.corners.push_back({firstVertex + j % t.sides, u, v});
    }
    c.strips.push_back(std::move(fan));
}

// Appends all ring vertices first, then one strip per gap between rings, then the two caps. The
// head, with 5 rings of 8 sides, gets 40 ring vertices and 2 cap centres, 4 bands of 16 triangles
// and 2 caps of 8. At least two rings are needed for a band.
void AddTube(Character& c, const Tube& t) {
    // The tube's vertices start here, so ring k, column j has index first + k * sides + j.
    const auto first = static_cast<int32_t>(c.positions.size());
    for (const Ring& ring : t.rings) {
        const V3 center = t.start + (t.end - t.start) * ring.along;
        for (int j = 0; j < t.sides; ++j) {
            // With side = +X the columns run from the back over the character's right (-X) to the
            // front and on to the left: for 8 sides column 2 is right, 4 front and 6 left.
            const float a = 2.0f * kPi * float(j) / float(t.sides) + t.twist;
            c.positions.push_back(center + t.side * (-ring.side * std::sin(a)) +
                                  t.front * (-ring.front * std::cos(a)));
            c.boneOf.push_back(t.bone);
        }
    }
    const int ringCount = static_cast<int>(t.rings.size());
    for (int i = 0; i + 1 < ringCount; ++i) {
        Strip band{false, t.material, {}};
        // Corners alternate between the upper and lower ring, which is the order a triangle strip
        // needs. The extra column reuses vertex 0 with u1, so texture coordinates belong to
        // corners and not to vertices.
        for (int j = 0; j <= t.sides; ++j) {
            const float u = t.region.u0 + (t.region.u1 - t.region.u0) * float(j) / float(t.sides);
            for (int k = i; k <= i + 1; ++k) {
                const float v =
                    t.region.v0 + (t.region.v1 - t.region.v0) * float(k) / float(ringCount - 1);
                band.corners.push_back({first + k * t.sides + j % t.sides, u, v});
            }
        }
        c.strips.push_back(std::move(band));
    }
    AddCap(c, t, 0, first, t.region.v0);
    AddCap(c, t, ringCount - 1, first + (ringCount - 1) * t.sides, t.region.v1);
}

// Mean of the vertices that follow the bone, used as the inside point of its part. A bone without
// vertices yields the untouched sum rather than a division by zero.
V3 Centroid(const Character& c, int32_t bone) {
    V3 sum;
    int n = 0;
    for (size_t i = 0; i < c.positions.size(); ++i) {
        if (c.boneOf[i] == bone) {
            sum += c.positions[i];
            ++n;
        }
    }
    return n ? sum * (1.0f / float(n)) : sum;
}

// Smooth normals within each part: the sum of the normals of the triangles around a vertex.
void ComputeNormals(Character& c) {
    // Starts each sum at zero and drops normals from any earlier call.
    c.normals.assign(c.positions.size(), V3());
    for (const Triangle& t : c.Triangles()) {
        const V3& a = c.positions[static_cast<size_t>(t.corner[0].vertex)];
        const V3& b = c.positions[static_cast<size_t>(t.corner[1].vertex)];
        const V3& d = c.positions[static_cast<size_t>(t.corner[2].vertex)];
        // Left at full length, twice the triangle's area, so that large triangles weigh more in
        // the sum. Triangles() has already wound them outward, so the contributions do not cancel.
        const V3 n = kx::math::Cross(b - a, d - a);
        for (const Corner& corner : t.corner) c.normals[static_cast<size_t>(corner.vertex)] += n;
    }
    for (V3& n : c.normals) n = kx::math::Normalized(n);
}

// Appends the skeleton in BoneIndex order. Each bone runs from its joint to a target, and the
// third point fixes its roll about that line.
void AddBones(Character& c) {
    const V3 fwd(0, 0, 1), up(0, 1, 0);
    // The up direction is stored as a point beside the origin, the form LookAt takes it in.
    auto bone = [&](const char* name, int32_t parent, V3 origin, V3 target, V3 upDir) {
        c.bones.push_back({name, parent, origin, target, origin + upDir});
    };
    bone("pelvis", -1, {0, 0.95f, 0}, {0, 1.2f, 0}, fwd);
    bone("torso", PELVIS, {0, 1.04f, 0}, {0, 1.45f, 0}, fwd);
    bone("head", TORSO, {0, 1.5f, 0}, {0, 1.8f, 0}, fwd);
    // Negative x is the character's right and comes first, as the enum demands.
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
        // The foot points almost straight along fwd, which would leave its roll nearly undefined,
        // so it takes up instead.
        bone(right ? "foot_r" : "foot_l", thigh + 1, {x, 0.07f, 0}, {x, 0.04f, 0.17f}, up);
    }
}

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
                8,
                {0, 0, 0.5f, 0.25f}});
    AddTube(c, {TORSO,
                {0, 1.49f, 0},
                {0, 1.02f, 0},
                X,
                Z,
                {{0, 0.1f, 0.07f}, {0.12f, 0.2f, 0.11f}, {0.55f, 0.17f, 0.1f}, {1, 0.15f, 0.095f}},
                8,
                {0.5f, 0, 1, 0.375f}});
    AddTube(c, {PELVIS,
                {0, 1.05f, 0},
                {0, 0.85f, 0},
                X,
                Z,
                {{0, 0.155f, 0.095f}, {1, 0.15f, 0.09f}},
                8,
                {0.5f, 0.375f, 1, 0.5f}});
    for (const float x : {-0.23f, 0.23f}) {
        const bool right = x < 0.0f;
        // Each arm has its own quarter of the picture's width, so the two sides can be coloured
        // differently.
        const float u = right ? 0.0f : 0.25f;
        const int32_t upper = right ? UPPERARM_R : UPPERARM_L;
        AddTube(c, {upper,
                    {x, 1.44f, 0},
                    {x, 1.14f, 0},
                    X,
                    Z,
                    {{0, 0.05f, 0.05f}, {0.5f, 0.046f, 0.046f}, {1, 0.04f, 0.04f}},
                    6,
                    {u, 0.25f, u + 0.25f, 0.4f}});
        AddTube(c, {upper + 1,
                    {x, 1.16f, 0},
                    {x, 0.9f, 0},
                    X,
                    Z,
                    {{0, 0.04f, 0.04f}, {0.6f, 0.037f, 0.037f}, {1, 0.03f, 0.03f}},
                    6,
                    {u, 0.4f, u + 0.25f, 0.55f}});
        AddTube(c, {upper + 2,
                    {x, 0.91f, 0.005f},
                    {x, 0.77f, 0.01f},
                    X,
                    Z,
                    {{0, 0.022f, 0.04f}, {1, 0.018f, 0.034f}},
                    4,
                    {u, 0.55f, u + 0.25f, 0.625f},
                    GLOVES,
                    kPi / 4});
    }
    for (const float x : {-0.09f, 0.09f}) {
        const bool right = x < 0.0f;
        const float u = right ? 0.5f : 0.75f;
        const int32_t thigh = right ? THIGH_R : THIGH_L;
        AddTube(c, {thigh,
                    {x, 0.92f, 0},
                    {x, 0.49f, 0},
                    X,
                    Z,
                    {{0, 0.075f, 0.08f}, {0.5f, 0.066f, 0.07f}, {1, 0.052f, 0.056f}},
                    6,
                    {u, 0.5f, u + 0.25f, 0.7f}});
        AddTube(c, {thigh + 1,
                    {x, 0.5f, 0},
                    {x, 0.06f, 0},
                    X,
                    Z,
                    {{0, 0.05f, 0.055f}, {0.4f, 0.048f, 0.055f}, {1, 0.035f, 0.04f}},
                    6,
                    {u, 0.7f, u + 0.25f, 0.9f}});
        // The axis runs from heel to toe and the front axis is Y, so the middle of the region
        // faces up instead of forward.
        AddTube(c, {thigh + 2,
                    {x, 0.045f, -0.06f},
                    {x, 0.04f, 0.19f},
                    X,
                    Y,
                    {{0, 0.045f, 0.045f}, {1, 0.04f, 0.03f}},
                    4,
                    {u, 0.9f, u + 0.25f, 1},
                    SHOES,
                    kPi / 4});
    }
}

Character BuildHero() {
    Character c;
    AddBones(c);
    AddParts(c);
    c.materials = {{"skin", {1, 1, 1}, true},
                   {"shoes", {0.22f, 0.16f, 0.12f}, false},
                   {"gloves", {0.92f, 0.9f, 0.82f}, false}};
    // Must follow both AddBones and AddParts: Triangles() makes one centroid per bone and looks it
    // up through boneOf.
    ComputeNormals(c);
    return c;
}

float Rad(float degrees) {
    return degrees * kx::math::DEGTORAD;
}
// A hanging limb's lower end goes forward (+Z) for positive angles.
Mat33 Pitch(float degrees) {
    // A part that stands upright, like the torso, moves its upper end back for positive angles, so
    // a forward lean is a negative pitch.
    return Mat33::RotationX(-Rad(degrees));
}
// A hanging limb's lower end goes to the character's left (+X) for positive angles.
Mat33 Roll(float degrees) {
    return Mat33::RotationZ(Rad(degrees));
}
// The front (+Z) turns towards the character's left (+X) for positive angles.
Mat33 Yaw(float degrees) {
    return Mat33::RotationY(Rad(degrees));
}

// Amplitudes and offsets of a stride, in degrees except bob, which is a distance. The Base values
// are the bend that remains all the time; knee and elbow are added on top at the peak.
struct Gait {
    float thigh, kneeBase, knee, arm, elbowBase, elbow, lean, bob, twist;
};

// One stride: the right leg forward at phase 0.25, the left at 0.75, the arms against the legs.
void Stride(Pose& p, float phase, const Gait& g) {
    const float a = 2.0f * kPi * phase;
    const float s = std::sin(a);
    // A knee bends most while its leg swings through, just after the foot leaves the ground.
    const float kneeR = g.kneeBase + g.knee * std::max(0.0f, std::sin(a + 1.2f));
    // Half a turn later than the right knee. In the walk each knee goes from 6 degrees to at most
    // 46, and the max keeps it from bending the wrong way.
    const float kneeL = g.kneeBase + g.knee * std::max(0.0f, std::sin(a + 1.2f + kPi));
    p.turns[THIGH_R] = Pitch(g.thigh * s);
    p.turns[THIGH_L] = Pitch(-g.thigh * s);
    p.turns[SHIN_R] = Pitch(-kneeR);
    p.turns[SHIN_L] = Pitch(-kneeL);
    // Takes back part of the knee's and thigh's turn, so that the sole stays nearer to level.
    p.turns[FOOT_R] = Pitch(0.4f * kneeR - 0.3f * g.thigh * s);
    p.turns[FOOT_L] = Pitch(0.4f * kneeL + 0.3f * g.thigh * s);
    // Points multiply matrices from the left, so the left factor acts first: the arm is moved
    // slightly away from the body, then swung.
    p.turns[UPPERARM_R] = Roll(-4) * Pitch(-g.arm * s);
    p.turns[UPPERARM_L] = Roll(4) * Pitch(g.arm * s);
    // The elbow bends further only while its arm is in front, which for the right arm is when s is
    // negative.
    p.turns[FOREARM_R] = Pitch(g.elbowBase + g.elbow * std::max(0.0f, -s));
    p.turns[FOREARM_L] = Pitch(g.elbowBase + g.elbow * std::max(0.0f, s));
    p.turns[PELVIS] = Yaw(g.twist * s);
    // The torso turns against the pelvis and the head makes up the rest: in the walk at s = 1 the
    // yaws are 5, -8 and 3 degrees, so the face stays about forward.
    p.turns[TORSO] = Pitch(-g.lean) * Yaw(-1.6f * g.twist * s);
    p.turns[HEAD] = Pitch(0.6f * g.lean) * Yaw(0.6f * g.twist * s);
    // Lowest when a foot takes the weight, twice per stride.
    p.shift = V3(0, -g.bob * 0.5f * (1.0f + std::cos(4.0f * a)), 0);
}

// Sines of the whole phase only, so the pose at phase 1 equals that at 0 and the loop has no jump.
void Idle(Pose& p, float phase) {
    const float a = 2.0f * kPi * phase;
    const float breath = std::sin(a);
    p.turns[TORSO] = Pitch(-1.5f * breath) * Roll(1.2f * std::sin(a + 0.5f));
    p.turns[HEAD] = Pitch(2.0f * std::sin(a + 1.0f)) * Yaw(4.0f * std::sin(a));
    p.turns[UPPERARM_R] = Roll(-5.0f - 1.5f * breath);
    p.turns[UPPERARM_L] = Roll(5.0f + 1.5f * breath);
    p.turns[FOREARM_R] = Pitch(8.0f);
    p.turns[FOREARM_L] = Pitch(8.0f);
    // Stays between 0 and -0.012, never above the bind height.
    p.shift = V3(0, -0.006f * (1.0f + breath), 0);
}

// Raise the right arm out to the side, wave the forearm three times, lower it again. Only the
// arm moves, so that the wave can play over whatever the rest of the body does.
void Wave(Pose& p, float phase) {
    // Rises over the first 22 percent, holds at 1 and falls over the last 22 percent, so the arm
    // starts and ends in its bind pose.
    const float up = std::clamp(std::min(phase / 0.22f, (1.0f - phase) / 0.22f), 0.0f, 1.0f);
    // Smoothstep: 0.25 becomes about 0.16 and 0.5 stays 0.5, so the arm starts and stops without a
    // jerk.
    const float ease = up * up * (3.0f - 2.0f * up);
    const float swing = std::sin(2.0f * kPi * 3.0f * phase) * ease;
    p.turns[UPPERARM_R] = Pitch(25.0f * ease) * Roll(-150.0f * ease);
    // With the arm fully up the forearm's roll swings between -50 and +10 degrees.
    p.turns[FOREARM_R] = Roll(-(20.0f + 30.0f * swing) * ease) * Pitch(10.0f * ease);
    p.turns[HAND_R] = Roll(-10.0f * swing);
}

// Scale, then rotation, then translation in the bone's own frame, as the engine poses bones.
Mat44 KeyMatrix(const BoneKey& key) {
    Mat44 m(key.rotation);
    m.SetTranslation(key.position);
    return m;
}

}  // namespace

// Expands the strips and fans into single triangles wound counter-clockwise as seen from outside.
// The list is rebuilt on each call, so callers that need it repeatedly should keep it.
std::vector<Triangle> Character::Triangles() const {
    std::vector<V3> centroids;
    for (int32_t b = 0; b < static_cast<int32_t>(bones.size()); ++b)
        centroids.push_back(Centroid(*this, b));
    std::vector<Triangle> out;
    for (const Strip& s : strips) {
        for (size_t k = 0; k + 2 < s.corners.size(); ++k) {
            Triangle t;
            t.material = s.material;
            // A fan keeps its centre as the first corner; a strip slides a window of three, whose
            // winding flips at every step and is put right below.
            t.corner[0] = s.fan ? s.corners[0] : s.corners[k];
            t.corner[1] = s.corners[k + 1];
            t.corner[2] = s.corners[k + 2];
            const V3& a = positions[static_cast<size_t>(t.corner[0].vertex)];
            const V3& b = positions[static_cast<size_t>(t.corner[1].vertex)];
            const V3& d = positions[static_cast<size_t>(t.corner[2].vertex)];
            const V3 n = kx::math::Cross(b - a, d - a);
            // A triangle without area has no normal to orient by and would draw nothing.
            if (n.LengthSquared() == 0.0f)
                continue;
            // From the part's centroid to the triangle's middle. One corner's bone is enough, as a
            // strip never leaves its tube. The test relies on parts being roughly convex.
            const V3 outward = (a + b + d) * (1.0f / 3.0f) -
                               centroids[static_cast<size_t>(boneOf[size_t(t.corner[0].vertex)])];
            // Swapping the last two corners reverses the winding and leaves a fan's centre in
            // place.
            if (kx::math::Dot(n, outward) < 0.0f)
                std::swap(t.corner[1], t.corner[2]);
            out.push_back(t);
        }
    }
    return out;
}

// Built on the first call and shared afterwards; the reference stays valid until the program ends.
const Character& Hero() {
    static const Character hero = BuildHero();
    return hero;
}

const std::vector<Action>& Actions() {
    static const std::vector<Action> actions = {
        {"idle", 16, true, {}},
        {"walk", 16, true, {}},
        {"run", 10, true, {}},
        {"wave", 20, false, {"upperarm_r", "forearm_r", "hand_r"}},
    };
    return actions;
}

// Frames may be fractional. A name that matches no other motion plays idle.
Pose PoseAt(const Action& action, float frame) {
    Pose p;
    // One entry per bone, so a motion sets only the bones it moves.
    p.turns.assign(BONE_COUNT, Mat33());
    // A loop divides by its frame count: frame 16 of the walk would equal frame 0, so 15 leads
    // straight back to the start. The wave is rescaled to divide by 19, so that its last frame,
    // 19, reaches phase 1 with the arm down; the min absorbs rounding and later frames.
    const float phase = frame / float(action.frames);
    if (action.name == "walk")
        Stride(p, phase, {24, 6, 40, 22, 12, 18, 3, 0.025f, 5});
    else if (action.name == "run")
        Stride(p, phase, {42, 15, 80, 45, 75, 25, 12, 0.06f, 9});
    else if (action.name == "wave")
        Wave(p, std::min(phase * float(action.frames) / float(action.frames - 1), 1.0f));
    else
        Idle(p, phase);
    return p;
}

// One key per bone, in bone order, relative to the bind pose. The pose must hold a turn for each
// bone.
std::vector<BoneKey> BoneKeys(const Character& c, const Pose& pose) {
    std::vector<BoneKey> keys;
    for (size_t b = 0; b < c.bones.size(); ++b) {
        const BoneRig& bone = c.bones[b];
        // Rotation part of the bone's view matrix, which takes directions from the model's axes to
        // the bone's.
        const Mat33 to(Mat44::LookAt(bone.origin, bone.target, bone.upPoint));
        // A turn R about the origin in the bind pose's axes is to^T R to in the bone's axes.
        Quat q(to.Transposed() * pose.turns[b] * to);
        q.Normalize();
        // Keep w positive: the keys of a channel are interpolated component by component.
        if (q.w < 0.0f)
            q = -q;
        // Only the root is moved; its children follow through the chain in Posed. The shift is
        // given in the model's axes and has to be turned into the root's.
        const V3 position = bone.parent < 0 ? pose.shift * to : V3();
        keys.push_back({q, position});
    }
    return keys;
}

// Skins the mesh in software through the same keys that BoneKeys returns, so both give the same
// pose. The outputs are resized to the character's vertices and overwritten.
void Posed(const Character& c, const Pose& pose, std::vector<V3>& positions,
           std::vector<V3>& normals) {
    const std::vector<BoneKey> keys = BoneKeys(c, pose);
    std::vector<Mat44> world(c.bones.size());
    for (size_t b = 0; b < c.bones.size(); ++b) {
        const BoneRig& bone = c.bones[b];
        const Mat44 to = Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
        // Into the bone's frame, through the key, and back. The bone's origin becomes zero on the
        // way, so a turn leaves the joint where it is.
        const Mat44 local = to * KeyMatrix(keys[b]) * to.RigidInverse();
        // The bone's own motion comes first, then its parent's. The parent's matrix must be
        // complete, hence parents before children in the list.
        world[b] = bone.parent < 0 ? local : local * world[static_cast<size_t>(bone.parent)];
    }
    positions.resize(c.positions.size());
    normals.resize(c.normals.size());
    for (size_t i = 0; i < c.positions.size(); ++i) {
        const Mat44& w = world[static_cast<size_t>(c.boneOf[i])];
        positions[i] = c.positions[i] * w;
        // The matrices only rotate and move, so their rotation part is right for normals and keeps
        // their length.
        normals[i] = c.normals[i] * Mat33(w);
    }
}

namespace {

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Half-open on both axes, so a point on a shared edge belongs to one region: v = 0.375 is pelvis,
// not torso.
bool Inside(float u, float v, const Region& r) {
    return u >= r.u0 && u < r.u1 && v >= r.v0 && v < r.v1;
}

// lu, lv: the place inside the part's region; lu 0.5 faces forward, 0 and 1 backward.
Rgb PaintHead(float lu, float lv) {
    const Rgb skin{0.94f, 0.76f, 0.62f}, hair{0.3f, 0.18f, 0.1f};
    // Distance from the face's middle, 0 in front and 0.5 at the back seam; using it makes both
    // halves mirror each other.
    const float fromFront = std::fabs(lu - 0.5f);
    if (lv < 0.2f || (fromFront > 0.22f && lv < 0.62f) || (fromFront > 0.32f && lv < 0.8f))
        return hair;
    for (const float eye : {0.43f, 0.57f}) {
        // The head's region is twice as wide as it is high, so du is doubled to make the eyes
        // round in the picture.
        const float du = (lu - eye) * 2.0f, dv = lv - 0.44f;
        // The dark pupil, radius about 0.06, is tested before the larger white disc, which would
        // otherwise cover it.
        if (du * du + dv * dv < 0.0035f)
            return {0.08f, 0.08f, 0.12f};
        if (du * du + dv * dv < 0.008f)
            return {1, 1, 1};
    }
    if (fromFront < 0.06f && lv > 0.66f && lv < 0.72f)
        return {0.7f, 0.2f, 0.2f};
    if (fromFront < 0.015f && lv > 0.48f && lv < 0.6f)
        return Mix(skin, {0.6f, 0.35f, 0.25f}, 0.5f);
    return skin;
}

Rgb PaintTorso(float lu, float lv) {
    const Rgb shirt{0.12f, 0.55f, 0.62f};
    const float fromFront = std::fabs(lu - 0.5f);
    // An upward chevron on the chest says where the front is and which way is up.
    const float chevron = 0.3f + fromFront * 3.0f;
    // The band moves down away from the middle: it covers lv 0.3 to 0.42 in front and 0.6 to 0.72
    // at a distance of 0.1, so the tip points up.
    if (fromFront < 0.12f && lv > chevron && lv < chevron + 0.12f)
        return {0.98f, 0.82f, 0.2f};
    // A white stripe down the back.
    if (fromFront > 0.46f)
        return {0.95f, 0.95f, 0.95f};
    if (lv < 0.08f)
        return Mix(shirt, {0, 0, 0}, 0.25f);
    return shirt;
}

// Colour at one point of the picture, u from the left and v from the top. The limits are those
// passed to AddTube; if they drift apart, colours land on the wrong part.
Rgb PaintSkinPixel(float u, float v) {
    const Rgb skin{0.94f, 0.76f, 0.62f}, trousers{0.2f, 0.24f, 0.44f};
    const Region head{0, 0, 0.5f, 0.25f}, torso{0.5f, 0, 1, 0.375f}, pelvis{0.5f, 0.375f, 1, 0.5f};
    auto local = [](float x, float a, float b) { return (x - a) / (b - a); };
    if (Inside(u, v, head))
        return PaintHead(local(u, head.u0, head.u1), local(v, head.v0, head.v1));
    if (Inside(u, v, torso))
        return PaintTorso(local(u, torso.u0, torso.u1), local(v, torso.v0, torso.v1));
    // The top 30 percent of the pelvis is a brown belt.
    if (Inside(u, v, pelvis))
        return local(v, pelvis.v0, pelvis.v1) < 0.3f ? Rgb{0.35f, 0.22f, 0.1f} : trousers;
    if (v >= 0.25f && v < 0.625f && u < 0.5f) {
        // Arms: the right sleeve red, the left one yellow, forearms bare, hands gloved.
        const bool right = u < 0.25f;
        if (v < 0.4f)
            return right ? Rgb{0.82f, 0.18f, 0.14f} : Rgb{0.95f, 0.8f, 0.18f};
        // The glove colour here and the shoe colour below equal those of the materials in
        // BuildHero, so the character looks alike by either source.
        return v < 0.55f ? skin : Rgb{0.92f, 0.9f, 0.82f};
    }
    if (v >= 0.5f && u >= 0.5f) {
        // Legs: trousers with a light stripe on the outer side, dark shoes.
        if (v >= 0.9f)
            return {0.22f, 0.16f, 0.12f};
        const bool right = u < 0.75f;
        const float lu = local(u, right ? 0.5f : 0.75f, right ? 0.75f : 1.0f);
        // Columns run from the back over the right side, so a quarter of the way round is outward
        // on the right leg and three quarters on the left.
        const float outer = right ? 0.25f : 0.75f;
        return std::fabs(lu - outer) < 0.05f ? Rgb{0.85f, 0.85f, 0.9f} : trousers;
    }
    // Grey fills what no part uses, such as the lower left below the hands.
    return {0.5f, 0.5f, 0.5f};
}

}  // namespace

// Returns four bytes per pixel, rows from the bottom up.
std::vector<uint8_t> PaintSkin() {
    std::vector<uint8_t> rgba(size_t(kSkinSize) * kSkinSize * 4);
    for (int row = 0; row < kSkinSize; ++row) {
        // Row 0 is the bottom of the picture.
        const float v = 1.0f - (float(row) + 0.5f) / kSkinSize;
        for (int x = 0; x < kSkinSize; ++x) {
            // Samples at the pixel's centre, so no sample falls on the picture's outer edge.
            const Rgb c = PaintSkinPixel((float(x) + 0.5f) / kSkinSize, v);
            uint8_t* p = &rgba[(size_t(row) * kSkinSize + size_t(x)) * 4];
            // Clamped before scaling, because a value outside 0 to 255 would wrap in the byte; 0.5
            // rounds to 128.
            p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f));
            p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f));
            p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f));
            p[3] = 255;
        }
    }
    return rgba;
}

}  // namespace kxtool::sample
