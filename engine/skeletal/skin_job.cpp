#include "skeletal/skin_job.h"

#include <algorithm>

namespace kx::graphics {

namespace {

// A job is not prepared: it walks the links every time, checking them.
const BoneOrder kWalkTheLinks;

bool ScratchFits(const SkinScratch* scratch, size_t bones) {
    return scratch && scratch->worlds.size() >= bones && scratch->walk.size() >= bones &&
           scratch->reached.size() >= bones;
}

// What a frame composes the world matrices of, and where.
struct Frame {
    const BoneOrder& order;
    std::span<const Bone> bones;
    std::span<const BoneNode> nodes;
    SkinScratch& scratch;
};

// ComposeWorlds from `first`, marking each bone reached and counting the visits, with
// moved(bone, world) as soon as a world matrix is final.
template <typename Moved>
bool ComposeReached(const Frame& f, int32_t first, const math::Mat44& parent, size_t& visits,
                    Moved&& moved) {
    const std::span<uint8_t> reached(f.scratch.reached.data(), f.bones.size());
    std::fill(reached.begin(), reached.end(), uint8_t{0});
    visits = 0;
    return ComposeWorlds(f.order, f.bones, f.nodes, first, parent, f.scratch.worlds, f.scratch.walk,
                         [&](int32_t b, const math::Mat44& w) {
                             reached[static_cast<size_t>(b)] = 1;
                             ++visits;
                             moved(static_cast<size_t>(b), w);
                         });
}

// The copy-then-move skinning of a plan that fits: each bone's runs moved in place as soon as
// its world matrix is composed, then the blended vertices whose bones were all reached.
bool MoveInPlace(const Frame& f, const KernelPlan& plan, const SkinKernels& kernels, int32_t first,
                 const math::Mat44& parent, const SkinArrays& a) {
    if (!f.bones.empty() && (first < 0 || first >= std::ssize(f.bones)))
        return false;
    size_t visits = 0;
    const bool walked =
        ComposeReached(f, first, parent, visits,
                       [&](size_t b, const math::Mat44& w) { kernels.moveBone(plan, b, w, a); });
    if (!walked)
        return false;
    const bool everyBone = visits == f.bones.size();
    kernels.blendVertices(plan, f.scratch.worlds.data(),
                          everyBone ? nullptr : f.scratch.reached.data(), a);
    return true;
}

SkinArrays InPlace(std::span<math::V3> positions, std::span<math::V3> normals) {
    return {positions.data(), positions.data(), normals.data(), normals.data()};
}

}  // namespace

bool SkinJob::Validate() const {
    const size_t n = bones.size();
    if (!kernels || nodes.size() != n || !ScratchFits(scratch, n) ||
        !PlanFits(plan, n, positions.size(), normals.size())) {
        return false;
    }
    return WalkBones(bones, 0, scratch->walk, [](int32_t, int32_t) {});
}

bool SkinJob::Run() const {
    return Run(0, math::Mat44Identity);
}

bool SkinJob::Run(int32_t first, const math::Mat44& parent) const {
    if (!Validate())
        return false;
    return MoveInPlace({kWalkTheLinks, bones, nodes, *scratch}, KernelPlanOf(plan), *kernels, first,
                       parent, InPlace(positions, normals));
}

PreparedSkin::PreparedSkin(const SkeletalMesh& mesh, const SkinKernels& kernels_)
    : plan(mesh),
      order(mesh.bones),
      bones(mesh.bones.size()),
      positions(mesh.positions.size()),
      normals(mesh.normals.size()),
      kernels(&kernels_) {
    const SkinPlanView view = plan.View();
    if (!PlanFits(view, bones, positions, normals) || !order.Holds(mesh.bones))
        return;
    path = SkinPath::kInPlace;
    // Reading the bind pose and writing each element once needs every bone reached (a bone that
    // is not keeps its vertices in the bind pose) and every position and normal written exactly
    // once: by one run or by one blend.
    if (order.Bones().size() != bones || !WritesEachOnce(view, positions, normals))
        return;
    path = SkinPath::kRuns;
    // Short runs (a mesh whose bones own scattered vertices) cost a loop each; vertex by vertex
    // with each one's bone costs none, when each rigid vertex has its one normal to go with it.
    size_t rigid = 0;
    for (const IndexRun& run : view.vertexRuns) rigid += static_cast<size_t>(run.count);
    if (rigid >= kShortRun * view.vertexRuns.size() || !GatherRigidVertices(mesh, gathered))
        return;
    path = SkinPath::kGather;
}

bool PreparedSkin::Fits(size_t meshBones, std::span<const BoneNode> nodes,
                        const SkinScratch& scratch, size_t positionCount,
                        size_t normalCount) const {
    return path != SkinPath::kRefused && meshBones == bones && nodes.size() == bones &&
           positionCount == positions && normalCount == normals && ScratchFits(&scratch, bones);
}

bool PreparedSkin::Skin(const SkeletalMesh& mesh, std::span<const BoneNode> nodes,
                        SkinScratch& scratch, std::vector<math::V3>& outPositions,
                        std::vector<math::V3>& outNormals) const {
    const KernelPlan kernelPlan = KernelPlanOf(plan.View(), &gathered);
    const bool fits =
        Fits(mesh.bones.size(), nodes, scratch, mesh.positions.size(), mesh.normals.size());
    // A walk that meets a broken link stops after moving what it reached: the bind pose again.
    const auto inPlace = [&] {
        outPositions = mesh.positions;
        outNormals = mesh.normals;
        if (fits && MoveInPlace({order, mesh.bones, nodes, scratch}, kernelPlan, *kernels, 0,
                                math::Mat44Identity, InPlace(outPositions, outNormals))) {
            return true;
        }
        outPositions = mesh.positions;
        outNormals = mesh.normals;
        return false;
    };
    if (path == SkinPath::kRefused || path == SkinPath::kInPlace || !fits)
        return inPlace();
    outPositions.resize(positions);
    outNormals.resize(normals);
    const SkinArrays a{mesh.positions.data(), outPositions.data(), mesh.normals.data(),
                       outNormals.data()};
    // Links changed since the mesh was prepared: the walk decides, as for any other mesh.
    return WriteOnce(mesh.bones, nodes, scratch, kernelPlan, a) || inPlace();
}

bool PreparedSkin::WriteOnce(std::span<const Bone> meshBones, std::span<const BoneNode> nodes,
                             SkinScratch& scratch, const KernelPlan& kernelPlan,
                             const SkinArrays& a) const {
    size_t visits = 0;
    if (!ComposeReached({order, meshBones, nodes, scratch}, 0, math::Mat44Identity, visits,
                        [](size_t, const math::Mat44&) {}) ||
        visits != bones) {
        return false;
    }
    const math::Mat44* worlds = scratch.worlds.data();
    if (path == SkinPath::kGather) {
        if (scratch.pairRows.size() < bones)
            scratch.pairRows.resize(bones);
        kernels->moveGathered(kernelPlan, worlds, bones, scratch.pairRows.data(), a, positions,
                              normals);
    } else {
        kernels->moveBones(kernelPlan, worlds, bones, a);
    }
    // After the rigid vertices, which may have over-written the x of a blended position or
    // normal (moveGathered): each blend writes its elements whole.
    kernels->blendVertices(kernelPlan, worlds, nullptr, a);
    return true;
}

bool PreparedSkin::SkinBones(std::span<const Bone> meshBones, std::span<const BoneNode> nodes,
                             SkinScratch& scratch, int32_t first, const math::Mat44& parent,
                             std::span<math::V3> outPositions,
                             std::span<math::V3> outNormals) const {
    if (!Fits(meshBones.size(), nodes, scratch, outPositions.size(), outNormals.size()))
        return false;
    return MoveInPlace({order, meshBones, nodes, scratch}, KernelPlanOf(plan.View()), *kernels,
                       first, parent, InPlace(outPositions, outNormals));
}

}  // namespace kx::graphics
