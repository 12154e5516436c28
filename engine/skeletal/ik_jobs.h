// Inverse kinematics on a posed skeleton: after the tracks have posed the bones and before the
// skin composes them, each job turns a few bones so that a chain reaches a point. A two-bone job
// (thigh, shin, foot; arm, forearm, hand) bends its middle joint in the plane that a pole
// direction picks and brings the end joint onto the target, or points the straight chain at a
// target out of reach; an aim job turns one bone (a head, an eye) so that its forward axis points
// at the target. Joints are the bones' origins; targets and poles are in the model's space, the
// space of the skinned positions. Each job changes only its bones' node matrices, so the bones
// below follow; jobs run in the order they were added, each on the pose the previous left.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"

namespace kx::graphics {

enum class IkKind : int32_t { TwoBone = 0, Aim = 1 };

// One job as it was prepared for one mesh: its bones and the path down to them, fixed; its
// target, pole and weight, set from frame to frame.
struct IkJob {
    IkKind kind = IkKind::Aim;
    int32_t bones[3] = {-1, -1, -1};  // upper, middle, end; an aim job uses bones[0] alone
    // From bone 0 down to the parent of bones[0]: the node matrices that make its parent's world.
    std::vector<int32_t> ancestors;
    math::V3 forward{0, 0, 1};  // aim: the bone's forward axis, in the model's bind pose
    math::V3 target;
    math::V3 pole{0, 0, 1};  // two-bone: the side the middle joint bends towards
    // 0 leaves the pose as the tracks made it, 1 reaches the target; between, each correction
    // turns that share of its angle.
    float weight = 0.0f;
};

// The jobs of one skeletal model state, for the mesh it poses.
class IkJobs {
  public:
    std::vector<IkJob> jobs;

    // A job for upper, middle and end, each the parent of the next; -1 when they are no such
    // chain (or not reachable from bone 0) in mesh. Its weight starts at 0.
    int32_t AddTwoBone(const SkeletalMesh& mesh, int32_t upper, int32_t middle, int32_t end);
    // A job that aims `bone` along `forward` (not zero); -1 for no bone or a zero axis.
    int32_t AddAim(const SkeletalMesh& mesh, int32_t bone, const math::V3& forward);
    // False for no such job. The weight is clamped to [0, 1].
    bool SetTarget(int32_t job, const math::V3& target, float weight);
    bool SetPole(int32_t job, const math::V3& pole);
    void Clear() { jobs.clear(); }
    bool Empty() const { return jobs.empty(); }

    // Runs every job with weight above 0 on the node matrices of meshState.
    void Apply(SkeletalMeshState& meshState) const;

  private:
    // Parents of mesh's bones as its tree links give them; -1 for bone 0 and bones outside.
    std::vector<int32_t> parents;
    const SkeletalMesh* parentsOf = nullptr;

    const std::vector<int32_t>& Parents(const SkeletalMesh& mesh);
    bool Ancestors(const SkeletalMesh& mesh, int32_t bone, std::vector<int32_t>& path);
};

// The inverse of an affine matrix (3x3 part with translation row), for worlds that scale; the
// 3x3 part must not be singular.
math::Mat44 AffineInverse(const math::Mat44& m);

}  // namespace kx::graphics
