/*
 * Checks two-bone and aim inverse kinematics on a five-bone mesh whose bones each move one marker
 * vertex, so a joint's place can be read back from the skinned positions. The randomized tests
 * write bone matrices straight into a mesh state, skin it, note the joints, apply the jobs, skin
 * again and compare. Expected knees and feet come from a closed-form solution in doubles, fed with
 * the joints as measured before the job. Later tests cover refused bone chains, then run the same
 * jobs through a walking model's update, first for bit equality at weight zero and then for
 * reaching fixed targets. A last test checks the affine matrix inverse by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/track_data.h"
#include "skeletal/ik_jobs.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

// Doubles for the reference, so that it does not share the engine's float rounding.
struct D3 {
    double x = 0, y = 0, z = 0;
    D3() = default;
    D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit D3(const V3& v) : x(v.x), y(v.y), z(v.z) {}
    D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
    double Length() const { return std::sqrt(Dot(*this)); }
    // Needs a nonzero length: for a zero vector, 1/0 times 0 makes every component NaN.
    D3 Unit() const { return *this * (1.0 / Length()); }
};

// Widens `a` before subtracting, so the difference itself is taken in doubles.
double Distance(const V3& a, const D3& b) {
    return (D3(a) - b).Length();
}

// A bone at `origin` whose axis points at `target`, moving the one vertex that sits at its
// origin: that vertex's skinned position is the joint where the skin put it.
Bone JointBone(SkeletalMesh& mesh, const std::string& name, const V3& origin, const V3& target,
               const V3& up) {
    // The vertex index is the current position count, so the bone has to be built before AddVertex
    // appends the vertex below.
    Bone bone = NamedBone(name, {static_cast<int32_t>(mesh.positions.size())});
    bone.origin = origin;
    bone.target = target;
    bone.upPoint = up;
    bone.toBoneSpace = Mat44::LookAt(origin, target, up);
    // The rigid inverse is enough here because a look-at matrix turns and shifts but does not
    // scale.
    bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
    AddVertex(mesh, origin, V3(0, 1, 0), -1);
    return bone;
}

// pelvis (0) with a leg, thigh (1) - shin (2) - foot (3), and a head (4) looking along +z.
// Each bone moves the vertex at its origin.
SkeletalMesh LegMesh(const std::array<V3, 5>& origins) {
    SkeletalMesh mesh;
    // An offset, added to each origin to give the up point. LookAt needs that point off the bone's
    // axis: the standing leg's bones run mostly along y, this offset mostly along z.
    const V3 up(0.3f, 0.1f, 1.7f);
    const char* names[] = {"pelvis", "thigh", "shin", "foot", "head"};
    // The bone whose origin each bone's axis points at. Foot and head have no next joint (-1) and
    // take a fixed offset instead.
    const int next[] = {4, 2, 3, -1, -1};
    for (int b = 0; b < 5; ++b) {
        const V3 toward = next[b] < 0 ? origins[b] + V3(0.1f, -0.4f, 0.2f) : origins[next[b]];
        mesh.bones.push_back(JointBone(mesh, names[b], origins[b], toward, origins[b] + up));
    }
    // Parent indices. The head hangs from the pelvis, so turning the leg does not carry it along.
    LinkBones(mesh.bones, {-1, 0, 1, 2, 0});
    return mesh;
}

SkeletalMesh StandingLeg() {
    return LegMesh({V3(0, 1, 0), V3(0.1f, 0.9f, 0), V3(0.12f, 0.5f, 0.03f), V3(0.1f, 0.1f, 0),
                    V3(0, 1.6f, 0.05f)});
}

// A rigid move: a turn about a random axis, then a random shift.
Mat44 RandomRigid(std::mt19937& random, float reach) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The added 0.01 keeps a draw of three zeros from leaving an axis that cannot be normalized.
    V3 axis(unit(random), unit(random), unit(random) + 0.01f);
    axis.Normalize();
    Mat44 m = Mat44::Rotation(axis, 3.0f * unit(random));
    // Has to follow the rotation, whose assignment replaces the whole matrix.
    m.SetTranslation(V3(unit(random), unit(random), unit(random)) * reach);
    return m;
}

// Uniform in a cube of half side `reach`, so a point can lie up to sqrt(3) times `reach` from the
// origin. The order in which the three arguments are drawn is up to the compiler, so one seed may
// give different points on different builds; tests should not count on particular values.
V3 RandomPoint(std::mt19937& random, float reach) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return V3(unit(random), unit(random), unit(random)) * reach;
}

// Node matrices written straight into a mesh state, as the pose would leave them.
struct Posed {
    // Declared before `state`, which is constructed from its address. Copying is deleted because a
    // copied state could still refer to the mesh of its source.
    SkeletalMesh mesh;
    SkeletalMeshState state;
    explicit Posed(SkeletalMesh mesh_) : mesh(std::move(mesh_)), state(&mesh) {}
    Posed(const Posed&) = delete;

    // ASSERT_TRUE leaves this function alone: a failed skin is recorded, but the caller carries
    // on.
    void Skin() { ASSERT_TRUE(state.Skin()); }
    // Reads the position left by the last Skin, so call Skin after changing bone matrices and
    // before this.
    V3 Joint(int32_t bone) const {
        return state
            .positions[static_cast<size_t>(mesh.bones[static_cast<size_t>(bone)].vertices[0])];
    }
};

// The knee where the sphere about the hip of radius `upper` meets the sphere about the clamped
// foot of radius `lower`, on the pole's side of the reach; and that foot.
struct TwoBoneAnswer {
    D3 knee, foot;
};

// Works in the plane of reach and pole. With upper 3, lower 4 and a target 5 away, d stays 5, x =
// (25 + 9 - 16) / 10 = 1.8 and h = sqrt(9 - 3.24) = 2.4. With the target 9 away, d is clamped to
// 7, x = 3 and h = 0, a straight leg. The target must differ from the hip, and the pole must not
// be parallel to the reach, or Unit divides by zero.
TwoBoneAnswer ClosedForm(const D3& hip, double upper, double lower, const D3& target,
                         const D3& pole) {
    const D3 reach = target - hip;
    const D3 along = reach.Unit();
    const double d = std::clamp(reach.Length(), std::fabs(upper - lower), upper + lower);
    const double x = (d * d + upper * upper - lower * lower) / (2 * d);  // along the reach
    // At full stretch x equals `upper`, and rounding can push the difference just below zero; the
    // max keeps the root from becoming NaN.
    const double h = std::sqrt(std::max(0.0, upper * upper - x * x));    // off it
    // Drops the pole's part along the reach, leaving the direction square to it in which the knee
    // is offset.
    const D3 side = (pole - along * pole.Dot(along)).Unit();
    return {hip + along * x + side * h, hip + along * d};
}

struct TwoBoneRun {
    D3 hip, knee, foot;  // before
    D3 hipAfter, kneeAfter, footAfter;
    double upper, lower;
};

// Random poses of a random leg, the job run on them with `target` and `pole`.
TwoBoneRun RunTwoBone(const std::array<V3, 5>& origins, const V3& target, const V3& pole,
                      float weight, const std::array<Mat44, 5>& nodes) {
    Posed leg(LegMesh(origins));
    for (int b = 0; b < 5; ++b) leg.state.BoneMatrix(b) = nodes[static_cast<size_t>(b)];
    leg.Skin();
    TwoBoneRun run;
    run.hip = D3(leg.Joint(1));
    run.knee = D3(leg.Joint(2));
    run.foot = D3(leg.Joint(3));
    // Measured on the skinned joints, not the bind origins: the random nodes shift the bones
    // separately, so the posed segments differ in length from the bind ones.
    run.upper = (run.knee - run.hip).Length();
    run.lower = (run.foot - run.knee).Length();
    IkJobs ik;
    const int32_t job = ik.AddTwoBone(leg.mesh, 1, 2, 3);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(job, 0);
    EXPECT_TRUE(ik.SetTarget(job, target, weight));
    EXPECT_TRUE(ik.SetPole(job, pole));
    ik.Apply(leg.state);
    // The positions still show the pose before the job until the state is skinned again.
    leg.Skin();
    run.hipAfter = D3(leg.Joint(1));
    run.kneeAfter = D3(leg.Joint(2));
    run.footAfter = D3(leg.Joint(3));
    return run;
}

std::array<V3, 5> RandomOrigins(std::mt19937& random) {
    std::array<V3, 5> o;
    o[0] = RandomPoint(random, 0.5f);
    o[1] = o[0] + RandomPoint(random, 0.3f);
    // Segments of 0.3 to 1.3 so that neither is negligible.
    for (int b = 2; b < 4; ++b) {
        V3 step = RandomPoint(random, 1.0f) + V3(0.01f, 0.0f, 0.0f);
        step.Normalize();
        o[static_cast<size_t>(b)] =
            o[static_cast<size_t>(b - 1)] +
            step * std::uniform_real_distribution<float>(0.3f, 1.3f)(random);
    }
    // The pelvis axis points at the head, so the two origins must not coincide.
    o[4] = o[0] + V3(0, 0.6f, 0);
    return o;
}

std::array<Mat44, 5> RandomNodes(std::mt19937& random) {
    std::array<Mat44, 5> nodes;
    for (Mat44& node : nodes) node = RandomRigid(random, 0.5f);
    return nodes;
}

// A pole that has a clear part across the reach, so that the bend plane is well defined.
V3 RandomPole(std::mt19937& random, const D3& along) {
    for (;;) {
        V3 pole = RandomPoint(random, 1.0f);
        const D3 p(pole);
        // `along` must be a unit vector. The second condition asks for a sine above 0.3 between
        // pole and reach, an angle of at least about 17.5 degrees; other draws are thrown away and
        // repeated.
        if (p.Length() > 0.3 && (p - along * p.Dot(along)).Length() > 0.3 * p.Length())
            return pole;
    }
}

TEST(TwoBoneIk, MatchesTheClosedFormOnRandomChains) {
    std::mt19937 random(34);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const std::array<V3, 5> origins = RandomOrigins(random);
        const std::array<Mat44, 5> nodes = RandomNodes(random);
        // A first run without effect finds where the hip is and how long the leg is.
        const TwoBoneRun probe = RunTwoBone(origins, V3(), V3(0, 0, 1), 0.0f, nodes);
        const double length = probe.upper + probe.lower;
        const double shortest = std::fabs(probe.upper - probe.lower);
        // Reachable targets away from the fully stretched and fully folded leg, where the
        // knee is well conditioned; then targets beyond reach.
        const bool reachable = trial % 2 == 0;
        std::uniform_real_distribution<double> share(0.0, 1.0);
        // For segments of 1 and 0.5, `shortest` is 0.5 and `length` 1.5: reachable targets lie
        // 0.55 to 1.45 from the hip, the others 1.575 to 3.075.
        const double distance = reachable
                                    ? shortest + (length - shortest) * (0.05 + 0.9 * share(random))
                                    : length * (1.05 + share(random));
        const D3 along = D3(RandomPoint(random, 1.0f) + V3(0, 0, 0.01f)).Unit();
        const D3 target = probe.hip + along * distance;
        const V3 pole = RandomPole(random, along);
        const V3 targetF(float(target.x), float(target.y), float(target.z));
        const TwoBoneRun run = RunTwoBone(origins, targetF, pole, 1.0f, nodes);
        // Uses the target after rounding to float, the one the job was given, so that rounding
        // does not count as an error of the job.
        const TwoBoneAnswer expected =
            ClosedForm(run.hip, run.upper, run.lower, D3(targetF), D3(pole));
        // Scales with the leg, so long and short chains are held to the same relative accuracy.
        const double tolerance = 1e-4 * length;
        EXPECT_LT((run.hipAfter - run.hip).Length(), tolerance) << "the hip stays";
        EXPECT_LT((run.kneeAfter - expected.knee).Length(), tolerance);
        EXPECT_LT((run.footAfter - expected.foot).Length(), tolerance);
        EXPECT_NEAR((run.kneeAfter - run.hipAfter).Length(), run.upper, tolerance);
        EXPECT_NEAR((run.footAfter - run.kneeAfter).Length(), run.lower, tolerance);
        if (reachable) {
            EXPECT_LT((run.footAfter - D3(targetF)).Length(), tolerance) << "reached";
        } else {
            // Straight, and pointed at the target.
            EXPECT_NEAR((run.footAfter - run.hipAfter).Length(), length, tolerance);
            EXPECT_LT((run.footAfter - (run.hip + along * length)).Length(), tolerance);
        }
    }
}

TEST(TwoBoneIk, ThePoleChoosesTheSideTheKneeBendsTo) {
    std::mt19937 random(7);
    const std::array<V3, 5> origins = RandomOrigins(random);
    const std::array<Mat44, 5> nodes = RandomNodes(random);
    const TwoBoneRun probe = RunTwoBone(origins, V3(), V3(0, 0, 1), 0.0f, nodes);
    const D3 along(0, -1, 0);
    // At 0.7 of the full length the knee stays bent, provided the segments differ by less than 0.7
    // of their sum; a straight leg would have no side to judge.
    const D3 target = probe.hip + along * (0.7 * (probe.upper + probe.lower));
    const V3 targetF(float(target.x), float(target.y), float(target.z));
    // Poles need be neither unit nor square to the reach. For (1, 0.5, 0) the dot product with
    // `along` is -0.5, and removing that part leaves (1, 0, 0).
    const struct {
        V3 pole;
        D3 side;  // the unit direction across the reach the knee must take
    } cases[] = {
        {V3(0, 0, 1), D3(0, 0, 1)},
        {V3(0, 0, -1), D3(0, 0, -1)},
        {V3(1, 0.5f, 0), D3(1, 0, 0)},  // the part along the reach does not count
        {V3(-2, 0, 0), D3(-1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pole.x << " " << c.pole.y << " " << c.pole.z);
        const TwoBoneRun run = RunTwoBone(origins, targetF, c.pole, 1.0f, nodes);
        const D3 bend = run.kneeAfter - run.hip;
        const D3 off = bend - along * bend.Dot(along);
        // All of the knee's offset from the reach lies along the chosen side.
        EXPECT_GT(off.Dot(c.side), 0.0);
        // The dot product equals the length only when both directions agree. A zero offset would
        // pass this check by itself, hence the strict one before it.
        EXPECT_NEAR(off.Dot(c.side), off.Length(), 1e-4);
    }
}

TEST(TwoBoneIk, AWeightBetweenTurnsPartOfTheWay) {
    std::mt19937 random(11);
    const std::array<V3, 5> origins = RandomOrigins(random);
    const std::array<Mat44, 5> nodes = RandomNodes(random);
    const TwoBoneRun probe = RunTwoBone(origins, V3(), V3(0, 0, 1), 0.0f, nodes);
    const D3 target = probe.hip + D3(0.3, -0.8, 0.1).Unit() * (0.6 * (probe.upper + probe.lower));
    const V3 targetF(float(target.x), float(target.y), float(target.z));
    // Starts as the miss of the untouched pose, so even the smallest weight has to improve on
    // doing nothing.
    double last = (probe.foot - target).Length();
    for (float weight : {0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(weight);
        // Each weight starts again from the same nodes, so the turns do not add up from one pass
        // to the next.
        const TwoBoneRun run = RunTwoBone(origins, targetF, V3(0, 0, 1), weight, nodes);
        const double miss = (run.footAfter - D3(targetF)).Length();
        EXPECT_LT(miss, last) << "each larger weight comes closer";
        EXPECT_NEAR((run.kneeAfter - run.hipAfter).Length(), run.upper, 1e-5);
        EXPECT_NEAR((run.footAfter - run.kneeAfter).Length(), run.lower, 1e-5);
        last = miss;
    }
    // `last` now holds the miss at weight 1, where the foot must arrive.
    EXPECT_LT(last, 1e-4);
}

TEST(AimIk, TurnsTheForwardAxisTowardsTheTarget) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        Posed leg(LegMesh(RandomOrigins(random)));
        const std::array<Mat44, 5> nodes = RandomNodes(random);
        for (int b = 0; b < 5; ++b) leg.state.BoneMatrix(b) = nodes[static_cast<size_t>(b)];
        leg.Skin();
        const Mat44 before = leg.state.BoneWorlds()[4];
        // Deliberately not normalized: the job has to accept a forward axis of other lengths. The
        // 0.05 keeps it from being zero.
        const V3 forward = RandomPoint(random, 1.0f) + V3(0, 0, 0.05f);
        const V3 target = RandomPoint(random, 3.0f);
        const float weight = trial % 3 == 0 ? 0.5f : 1.0f;
        IkJobs ik;
        const int32_t job = ik.AddAim(leg.mesh, 4, forward);
        ASSERT_TRUE(ik.SetTarget(job, target, weight));
        ik.Apply(leg.state);
        leg.Skin();
        const Mat44 after = leg.state.BoneWorlds()[4];
        const V3 head = leg.mesh.bones[4].origin;
        // The head's origin stays; its forward axis, once along `from`, now points `turned`.
        EXPECT_LT(Distance(head * after, D3(head * before)), 1e-5);
        // Transforms two points and subtracts them, which cancels the translation and leaves the
        // turned direction.
        const D3 from = (D3((head + forward) * before) - D3(head * before)).Unit();
        const D3 turned = (D3((head + forward) * after) - D3(head * after)).Unit();
        const D3 wanted = (D3(target) - D3(head * before)).Unit();
        // Rounding can take the dot product of two unit vectors slightly past 1, where acos
        // returns NaN.
        const double full = std::acos(std::clamp(from.Dot(wanted), -1.0, 1.0));
        const double left = std::acos(std::clamp(turned.Dot(wanted), -1.0, 1.0));
        const double went = std::acos(std::clamp(turned.Dot(from), -1.0, 1.0));
        // With a full angle of 1.2 and weight 0.5, both the angle left and the angle gone must be
        // 0.6. Together they add up to the full angle, which puts the new axis on the shortest arc
        // and rules out a sideways detour.
        EXPECT_NEAR(left, full * (1 - weight), 1e-3);
        EXPECT_NEAR(went, full * weight, 1e-3);
        // A rigid turn: the vertices it carries keep their distances from the head.
        EXPECT_NEAR(Distance(head * after, D3(leg.mesh.bones[4].target * after)),
                    Distance(head * before, D3(leg.mesh.bones[4].target * before)), 1e-5);
    }
}

TEST(IkJobs, RefusesBonesThatAreNoChain) {
    const SkeletalMesh mesh = StandingLeg();
    IkJobs ik;
    EXPECT_EQ(ik.AddTwoBone(mesh, 1, 3, 2), -1) << "out of order";
    EXPECT_EQ(ik.AddTwoBone(mesh, 0, 2, 3), -1) << "skips a bone";
    EXPECT_EQ(ik.AddTwoBone(mesh, 1, 2, 9), -1) << "no such bone";
    EXPECT_EQ(ik.AddAim(mesh, -1, V3(0, 0, 1)), -1);
    EXPECT_EQ(ik.AddAim(mesh, 4, V3(0, 0, 0)), -1) << "no forward axis";
    // A refused call leaves no job behind, so the first accepted one below gets index 0.
    EXPECT_TRUE(ik.Empty());
    EXPECT_EQ(ik.AddTwoBone(mesh, 1, 2, 3), 0);
    // Both kinds of job share one numbering, so the aim job follows the two-bone job as 1, and 2
    // is the first index out of range.
    EXPECT_EQ(ik.AddAim(mesh, 4, V3(0, 0, 1)), 1);
    EXPECT_FALSE(ik.SetTarget(2, V3(), 1));
    EXPECT_FALSE(ik.SetPole(-1, V3()));
}

// A leg that walks: every bone of the chain turns over the cycle.
struct WalkingLeg {
    // The model is given the addresses of the mesh and the motion, and the state that of the
    // model. The state is declared last and therefore destroyed first, while all of them still
    // exist.
    SkeletalMesh mesh = StandingLeg();
    SkeletalModel model;
    std::unique_ptr<SkeletalMotion> walk = NamedMotion("walk", 1.0f, CYCLE);
    std::unique_ptr<SkeletalModelState> state;

    WalkingLeg() {
        // The foot has no track of its own.
        for (const char* bone : {"pelvis", "thigh", "shin", "head"}) {
            walk->boneTracks.push_back(KeyedTrack(bone, 1.0f, 5, [](int key, int channel) {
                auto turn = [key](int c) { return 0.1f * std::sin(1.3f * float(key + c)); };
                if (channel >= ROTATION_X && channel < ROTATION_W)
                    return turn(channel);
                // The literals 6 to 8 must be the channels from ROTATION_X up to ROTATION_W, or
                // the quaternion is not unit. Each turn is at most 0.1, so the value under the
                // root stays at 0.97 or more.
                if (channel == ROTATION_W)  // a unit quaternion
                    return std::sqrt(1.0f - turn(6) * turn(6) - turn(7) * turn(7) -
                                     turn(8) * turn(8));
                // Positions drift by 0.02 a key, reaching 0.08 at key 4, while scales stay at 1.
                return channel < SCALE_X ? 0.02f * float(key) : 1.0f;
            }));
        }
        model.AddMesh(&mesh);
        model.AddMotion(walk.get());
        state = std::make_unique<SkeletalModelState>(&model);
        EXPECT_TRUE(state->AddTrack(TrackData(walk->id, DEFAULT, 1, 1, 0, 1)));
    }
    // The cast is not checked at run time; it relies on the one mesh added to the model being a
    // skeletal mesh.
    const SkeletalMeshState& Update(float dtime) {
        return *static_cast<const SkeletalMeshState*>(state->Update(dtime));
    }
};

// Stricter than ==, since 0.0 and -0.0 count as different. Sizes are compared first so that memcmp
// never reads past the shorter vector.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(IkJobs, WeightZeroGivesThePosesBits) {
    WalkingLeg plain, weightless;
    ASSERT_EQ(weightless.state->ik.AddTwoBone(weightless.mesh, 1, 2, 3), 0);
    ASSERT_EQ(weightless.state->ik.AddAim(weightless.mesh, 4, V3(0, 0, 1)), 1);
    // The target lies well away from the walking foot, so a turn leaking through at weight zero
    // would change the bits.
    weightless.state->ik.SetTarget(0, V3(1, 0, 1), 0.0f);
    weightless.state->ik.SetTarget(1, V3(1, 2, 1), -3.0f);  // clamped to 0
    // Both legs get the same steps, so their poses agree and a difference can come only from the
    // jobs.
    for (int frame = 0; frame < 5; ++frame) {
        const SkeletalMeshState& a = plain.Update(0.13f);
        const SkeletalMeshState& b = weightless.Update(0.13f);
        EXPECT_TRUE(SameBits(a.positions, b.positions));
        EXPECT_TRUE(SameBits(a.normals, b.normals));
        for (size_t n = 0; n < a.boneNodes.size(); ++n)
            EXPECT_EQ(std::memcmp(&a.boneNodes[n].matrix, &b.boneNodes[n].matrix, sizeof(Mat44)),
                      0);
    }
}

TEST(IkJobs, UpdateReachesTheTargetOnThePoseOfEachFrame) {
    WalkingLeg leg;
    ASSERT_EQ(leg.state->ik.AddTwoBone(leg.mesh, 1, 2, 3), 0);
    ASSERT_EQ(leg.state->ik.AddAim(leg.mesh, 4, V3(0, 0, 1)), 1);
    // In the bind pose the foot target is about 0.66 from the hip and the leg about 0.80 long, so
    // it can be reached with a bent knee. Targets are set once and must hold for every later
    // update.
    const V3 footTarget(0.3f, 0.3f, 0.2f), lookAt(0, 1.6f, 5.0f);
    leg.state->ik.SetTarget(0, footTarget, 1.0f);
    leg.state->ik.SetPole(0, V3(0, 0, 1));
    leg.state->ik.SetTarget(1, lookAt, 1.0f);
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        const SkeletalMeshState& out = leg.Update(0.11f);
        const V3 foot = out.positions[static_cast<size_t>(leg.mesh.bones[3].vertices[0])];
        EXPECT_LT(Distance(foot, D3(footTarget)), 1e-4 * 1.2);
        // The knee bends forwards, towards the pole.
        auto joint = [&](int b) {
            return out.positions[static_cast<size_t>(leg.mesh.bones[b].vertices[0])];
        };
        // Compares the knee with the midpoint between hip and foot target: with the hip at z = 0
        // and the target at 0.2, the knee must lie beyond 0.1.
        EXPECT_GT(joint(2).z, 0.5f * (joint(1).z + footTarget.z));
        const Mat44 head = out.BoneWorlds()[4];
        const V3 eye = leg.mesh.bones[4].origin;
        const D3 looking = (D3((eye + V3(0, 0, 1)) * head) - D3(eye * head)).Unit();
        // A cosine within 1e-6 of 1 allows an angle of about 0.0014 radians.
        EXPECT_NEAR(looking.Dot((D3(lookAt) - D3(eye * head)).Unit()), 1.0, 1e-6);
    }
}

TEST(AffineInverse, UndoesAScaledTurnAndShift) {
    Mat44 m = Mat44::Rotation(V3(0.6f, 0, 0.8f), 1.1f);
    // Scales the rows by 1, 2 and 3, so the transposed rotation that inverts a rigid matrix would
    // not undo this one.
    for (int r = 0; r < 3; ++r) m.row[r] = m.row[r] * (1.0f + float(r));
    // The scaling above covers whole rows, w included; an affine matrix needs these three at 0.
    m.row[0].w = m.row[1].w = m.row[2].w = 0;
    m.SetTranslation(V3(3, -2, 5));
    const Mat44 product = m * AffineInverse(m);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    }
}

}  // namespace
