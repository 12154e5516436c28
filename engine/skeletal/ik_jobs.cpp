#include "skeletal/ik_jobs.h"

#include <algorithm>
#include <cmath>

#include "skeletal/bone_order.h"

namespace kx::graphics {

namespace {

using math::Mat44;
using math::V3;

// Lengths below this are taken as no length: no direction can be read from them.
constexpr float kTiny = 1e-12f;

Mat44 WorldOf(const SkeletalMeshState& meshState, const std::vector<int32_t>& path) {
    Mat44 world;
    for (int32_t bone : path) world = meshState.boneNodes[static_cast<size_t>(bone)].matrix * world;
    return world;
}

V3 Direction(const V3& v, const Mat44& m) {
    return V3(v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0),
              v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
              v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2));
}

// `share` of the shortest turn that takes direction `from` onto direction `to`, about `pivot`:
// the turn's angle from atan2, which stays exact for small angles where acos does not.
Mat44 TurnAbout(const V3& pivot, const V3& from, const V3& to, float share) {
    const float lengths = std::sqrt(from.LengthSquared() * to.LengthSquared());
    if (!(lengths > kTiny))
        return Mat44();
    V3 axis = math::Cross(from, to);
    const float sine = axis.Length(), cosine = math::Dot(from, to);
    if (!(sine > kTiny * lengths)) {
        if (cosine >= 0.0f)
            return Mat44();
        axis = math::detail::Perpendicular(from);
    } else {
        axis *= 1.0f / sine;
    }
    const float angle = std::atan2(sine, cosine) * share;
    return Mat44::Translation(-pivot) * Mat44::Rotation(axis, angle) * Mat44::Translation(pivot);
}

// Turns bone `bone`'s world by `turn` (a rigid move in the model's space) through its node
// matrix: node * parent * turn * parent^-1, so that node * parent becomes its world * turn.
void TurnBone(SkeletalMeshState& meshState, int32_t bone, const Mat44& parent, const Mat44& turn) {
    Mat44& node = meshState.BoneMatrix(bone);
    node = node * parent * turn * AffineInverse(parent);
}

V3 OriginOf(const SkeletalMeshState& meshState, int32_t bone, const Mat44& world) {
    return meshState.mesh->bones[static_cast<size_t>(bone)].origin * world;
}

void AimBone(const IkJob& job, SkeletalMeshState& meshState) {
    const int32_t bone = job.bones[0];
    const Mat44 parent = WorldOf(meshState, job.ancestors);
    const Mat44 world = meshState.boneNodes[static_cast<size_t>(bone)].matrix * parent;
    const V3 origin = OriginOf(meshState, bone, world);
    TurnBone(meshState, bone, parent,
             TurnAbout(origin, Direction(job.forward, world), job.target - origin, job.weight));
}

// The middle joint goes where the law of cosines puts it in the plane of the target and the
// pole, and the end joint onto the target: the upper bone turns its middle joint there, then
// the middle bone turns the end joint.
void BendChain(const IkJob& job, SkeletalMeshState& meshState) {
    const int32_t upper = job.bones[0], middle = job.bones[1], end = job.bones[2];
    const Mat44 parent = WorldOf(meshState, job.ancestors);
    const auto node = [&](int32_t b) { return meshState.boneNodes[static_cast<size_t>(b)].matrix; };
    Mat44 upperWorld = node(upper) * parent;
    Mat44 middleWorld = node(middle) * upperWorld;
    const V3 a = OriginOf(meshState, upper, upperWorld);
    const V3 b = OriginOf(meshState, middle, middleWorld);
    const V3 c = OriginOf(meshState, end, node(end) * middleWorld);
    const float upperLength = (b - a).Length(), lowerLength = (c - b).Length();
    const V3 reach = job.target - a;
    const float distance = reach.Length();
    if (!(upperLength > kTiny && lowerLength > kTiny && distance > kTiny))
        return;
    const V3 along = reach * (1.0f / distance);
    const float longest = upperLength + lowerLength;
    const float shortest = std::fabs(upperLength - lowerLength);
    const float d = std::clamp(distance, shortest, longest);
    // The bend direction: the pole without its part along the reach; failing that, the bend the
    // pose has; failing that (a straight chain along a pole), any side.
    auto across = [&](const V3& v) { return v - along * math::Dot(v, along); };
    V3 side = across(job.pole);
    if (!(side.LengthSquared() > kTiny))
        side = across(b - a);
    side =
        side.LengthSquared() > kTiny ? math::Normalized(side) : math::detail::Perpendicular(along);
    // The knee's distance along the reach and off it. The product form of the offset is 0
    // exactly at full stretch and full fold, where one from a cosine would be the root of its
    // rounding error.
    const float ahead =
        (d * d + upperLength * upperLength - lowerLength * lowerLength) / (2.0f * d);
    const float squared = (longest - d) * (longest + d) * (d - shortest) * (d + shortest);
    const float off = std::sqrt(std::max(0.0f, squared)) / (2.0f * d);
    const V3 knee = a + along * ahead + side * off;
    const V3 foot = a + along * d;

    const Mat44 upperTurn = TurnAbout(a, b - a, knee - a, job.weight);
    TurnBone(meshState, upper, parent, upperTurn);
    upperWorld = node(upper) * parent;
    middleWorld = node(middle) * upperWorld;
    const V3 bentKnee = OriginOf(meshState, middle, middleWorld);
    const V3 bentFoot = OriginOf(meshState, end, node(end) * middleWorld);
    TurnBone(meshState, middle, upperWorld,
             TurnAbout(bentKnee, bentFoot - bentKnee, foot - bentKnee, job.weight));
}

}  // namespace

Mat44 AffineInverse(const Mat44& m) {
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const float d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const float g = m(2, 0), h = m(2, 1), i = m(2, 2);
    const float co0 = e * i - f * h, co1 = f * g - d * i, co2 = d * h - e * g;
    const float inv = 1.0f / (a * co0 + b * co1 + c * co2);
    const math::Mat33 r(V3(co0, c * h - b * i, b * f - c * e) * inv,
                        V3(co1, a * i - c * g, c * d - a * f) * inv,
                        V3(co2, b * g - a * h, a * e - b * d) * inv);
    return Mat44(r.row[0], r.row[1], r.row[2], -m.GetTranslation() * r);
}

const std::vector<int32_t>& IkJobs::Parents(const SkeletalMesh& mesh) {
    if (parentsOf == &mesh && parents.size() == mesh.bones.size())
        return parents;
    parents.assign(mesh.bones.size(), -1);
    std::vector<int32_t> stack(mesh.bones.size());
    std::vector<bool> reached(mesh.bones.size(), false);
    const bool tree = WalkBones(mesh.bones, 0, stack, [&](int32_t bone, int32_t parent) {
        parents[static_cast<size_t>(bone)] = parent;
        reached[static_cast<size_t>(bone)] = true;
    });
    // Bones the walk did not reach, or all of a broken tree, have no path from bone 0.
    for (size_t b = 0; b < parents.size(); ++b) {
        if (!tree || !reached[b])
            parents[b] = -2;
    }
    parentsOf = &mesh;
    return parents;
}

bool IkJobs::Ancestors(const SkeletalMesh& mesh, int32_t bone, std::vector<int32_t>& path) {
    const std::vector<int32_t>& parent = Parents(mesh);
    if (bone < 0 || static_cast<size_t>(bone) >= parent.size() ||
        parent[static_cast<size_t>(bone)] == -2)
        return false;
    path.clear();
    for (int32_t p = parent[static_cast<size_t>(bone)]; p >= 0; p = parent[static_cast<size_t>(p)])
        path.push_back(p);
    std::reverse(path.begin(), path.end());
    return true;
}

int32_t IkJobs::AddTwoBone(const SkeletalMesh& mesh, int32_t upper, int32_t middle, int32_t end) {
    IkJob job;
    job.kind = IkKind::TwoBone;
    if (!Ancestors(mesh, upper, job.ancestors))
        return -1;
    const std::vector<int32_t>& parent = parents;
    auto inMesh = [&](int32_t b) { return b >= 0 && static_cast<size_t>(b) < parent.size(); };
    if (!inMesh(middle) || !inMesh(end) || parent[static_cast<size_t>(middle)] != upper ||
        parent[static_cast<size_t>(end)] != middle)
        return -1;
    job.bones[0] = upper;
    job.bones[1] = middle;
    job.bones[2] = end;
    jobs.push_back(std::move(job));
    return static_cast<int32_t>(jobs.size() - 1);
}

int32_t IkJobs::AddAim(const SkeletalMesh& mesh, int32_t bone, const V3& forward) {
    IkJob job;
    if (!(forward.LengthSquared() > 0.0f) || !Ancestors(mesh, bone, job.ancestors))
        return -1;
    job.bones[0] = bone;
    job.forward = forward;
    jobs.push_back(std::move(job));
    return static_cast<int32_t>(jobs.size() - 1);
}

bool IkJobs::SetTarget(int32_t job, const V3& target, float weight) {
    if (job < 0 || static_cast<size_t>(job) >= jobs.size())
        return false;
    IkJob& j = jobs[static_cast<size_t>(job)];
    j.target = target;
    // NaN counts as no weight.
    j.weight = weight > 0.0f ? std::min(weight, 1.0f) : 0.0f;
    return true;
}

bool IkJobs::SetPole(int32_t job, const V3& pole) {
    if (job < 0 || static_cast<size_t>(job) >= jobs.size())
        return false;
    jobs[static_cast<size_t>(job)].pole = pole;
    return true;
}

void IkJobs::Apply(SkeletalMeshState& meshState) const {
    for (const IkJob& job : jobs) {
        if (!(job.weight > 0.0f))
            continue;
        if (job.kind == IkKind::TwoBone)
            BendChain(job, meshState);
        else
            AimBone(job, meshState);
    }
}

}  // namespace kx::graphics
