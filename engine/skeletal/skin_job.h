// The skinning loop as a job: local bone matrices composed down the bone tree, every listed
// vertex moved by its bone's world matrix and every normal of its list turned by the rotation
// and scale part; then every vertex that weights give two to four bones moved by the weighted
// sum of what their world matrices make of it. Validate checks sizes, runs, links and blends;
// Run refuses (touching nothing) what Validate refuses and otherwise runs the loop, which
// allocates nothing. A PreparedSkin makes those checks once per mesh and chooses how a frame is
// written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/math.h"
#include "skeletal/bone_order.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skin_kernels.h"
#include "skeletal/skin_plan.h"

namespace kx::graphics {

// What a skin job works in besides what it reads and moves, one entry per bone: the world
// matrices of the bones walked so far, the stack of the walk and which bones the latest walk
// reached. The caller owns it and keeps it from frame to frame, so that a job allocates nothing.
struct SkinScratch {
    using PairRows = graphics::PairRows;

    std::vector<math::Mat44> worlds;
    std::vector<int32_t> walk;
    std::vector<uint8_t> reached;
    std::vector<PairRows> pairRows;  // sized by the first skinning that moves vertex by vertex

    SkinScratch() = default;
    explicit SkinScratch(size_t bones) : worlds(bones), walk(bones), reached(bones) {}
};

struct SkinJob {
    std::span<const Bone> bones;
    std::span<const BoneNode> nodes;  // one per bone, in bone order
    SkinPlanView plan;
    SkinScratch* scratch = nullptr;  // not owned; written by Run
    std::span<math::V3> positions;   // the bind pose on entry, skinned in place
    std::span<math::V3> normals;
    // The loops that move and blend; every table gives the same bits.
    const SkinKernels* kernels = &DispatchedSkinKernels();

    // False when the spans do not fit the bones (the scratch too small or missing, a run or a
    // blended vertex that leaves the positions, normals or bones, a blend of fewer than two or
    // more than four bones, blend arrays of unequal lengths) or the bone links do not form a
    // tree from bone 0.
    [[nodiscard]] bool Validate() const;
    // The whole tree from bone 0 under the identity.
    [[nodiscard]] bool Run() const;
    // Bone `first`, its nextSibling chain and their subtrees, the chain under the world matrix
    // `parent`, then the blended vertices all of whose bones this walk reached (the others stay
    // as they are); false, touching nothing, when Validate fails or `first` is no bone. Validate
    // walks from bone 0, so a start that bone 0 does not reach (a loaded mesh has none) can
    // still meet a broken link: the walk then stops there, false, after what it reached.
    [[nodiscard]] bool Run(int32_t first, const math::Mat44& parent) const;
};

// How a prepared skin writes a frame, decided once from its mesh.
enum class SkinPath : uint8_t {
    kRefused,  // the plan does not fit the mesh: every skinning fails, showing the bind pose
    kInPlace,  // the bind pose copied, then moved in place, as a SkinJob moves it
    kRuns,     // every position and normal written once, run by run, from the bind pose
    kGather,   // every rigid vertex and its one normal written once, vertex by vertex
};

// A SkinPlan checked once against the mesh it was built from: its runs and blends inside the
// mesh's arrays, its bone links a tree from bone 0 (kept as the order a frame composes in), and
// whether each position and normal is written exactly once (then a frame reads the bind pose
// and writes its result directly, with no copy to move in place). A frame then checks only what
// can change from one to the next: the sizes of what it is given, and the links, which it walks
// with the walk's own checks where they are no longer those the order was made from.
class PreparedSkin {
  public:
    PreparedSkin() = default;
    // The path for this mesh and, unless told, the kernels for this processor.
    explicit PreparedSkin(const SkeletalMesh& mesh,
                          const SkinKernels& kernels = DispatchedSkinKernels());

    SkinPath Path() const { return path; }
    const SkinPlan& Plan() const { return plan; }
    const BoneOrder& Order() const { return order; }

    // The bind pose of `mesh`, the mesh this was prepared from, moved from bone 0 under the
    // identity into positions and normals (sized as the mesh's): the bits of copying the bind
    // pose and running a SkinJob on it. False, showing the bind pose, where that job fails.
    [[nodiscard]] bool Skin(const SkeletalMesh& mesh, std::span<const BoneNode> nodes,
                            SkinScratch& scratch, std::vector<math::V3>& positions,
                            std::vector<math::V3>& normals) const;
    // SkinJob::Run(first, parent) on positions and normals in place, its mesh checks made once.
    [[nodiscard]] bool SkinBones(std::span<const Bone> bones, std::span<const BoneNode> nodes,
                                 SkinScratch& scratch, int32_t first, const math::Mat44& parent,
                                 std::span<math::V3> positions, std::span<math::V3> normals) const;

  private:
    // The bones, nodes, scratch and the positions and normals a frame is given have the sizes
    // the plan was checked against.
    bool Fits(size_t meshBones, std::span<const BoneNode> nodes, const SkinScratch& scratch,
              size_t positionCount, size_t normalCount) const;
    // Each element written once from the bind pose; false, having written nothing, when the
    // links no longer reach every bone.
    bool WriteOnce(std::span<const Bone> meshBones, std::span<const BoneNode> nodes,
                   SkinScratch& scratch, const KernelPlan& kernelPlan, const SkinArrays& a) const;

    SkinPlan plan;
    BoneOrder order;
    GatheredVertices gathered;                     // kGather
    size_t bones = 0, positions = 0, normals = 0;  // the mesh's, as checked
    SkinPath path = SkinPath::kRefused;
    const SkinKernels* kernels = &DispatchedSkinKernels();
};

}  // namespace kx::graphics
