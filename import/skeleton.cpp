#include "import/skeleton.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

#include "foundation/functions.h"
#include "import/source_pose.h"

namespace kx::import {

namespace {

// How far (share of the skeleton's reach, or of a unit matrix element) a bone's bind frame may
// sit from where the hierarchy holds it before it is moved there.
constexpr double kJointTolerance = 1e-4;

void FindMeshNodes(const aiNode* node, unsigned meshCount,
                   std::vector<std::vector<const aiNode*>>& uses) {
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes[i] < meshCount)
            uses[node->mMeshes[i]].push_back(node);
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        FindMeshNodes(node->mChildren[i], meshCount, uses);
}

// Every use of every mesh; a skinned mesh's further uses would draw where its first does, as
// its joints and not its node place it, so they are counted instead.
void AddMeshUses(const aiScene& scene, Skeleton& s, size_t& skinnedRepeats) {
    std::vector<std::vector<const aiNode*>> uses(scene.mNumMeshes);
    FindMeshNodes(scene.mRootNode, scene.mNumMeshes, uses);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        if (uses[m].empty())
            uses[m].push_back(scene.mRootNode);
        if (scene.mMeshes[m]->mNumBones && uses[m].size() > 1) {
            skinnedRepeats += uses[m].size() - 1;
            uses[m].resize(1);
        }
        for (const aiNode* node : uses[m]) s.meshes.push_back({m, node, {}});
    }
}

// Joint weights per vertex, and each joint's offset matrix from the first mesh that names it.
void GatherInfluences(const aiScene& scene, Skeleton& s, ImportReport& report) {
    std::set<std::string> missing;
    size_t offsetCount = 0;
    for (const SourceMesh& use : s.meshes) offsetCount += scene.mMeshes[use.mesh]->mNumBones;
    s.offsets.reserve(offsetCount);  // Influence::offset points into it
    for (SourceMesh& out : s.meshes) {
        const aiMesh& mesh = *scene.mMeshes[out.mesh];
        out.influences.assign(mesh.mNumVertices, {});
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            const aiNode* joint = scene.mRootNode->FindNode(bone.mName);
            if (!joint) {
                missing.insert(bone.mName.C_Str());
                continue;
            }
            s.offsets.push_back(FromAssimp(bone.mOffsetMatrix));
            s.jointOffsets.try_emplace(joint, s.offsets.back());
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                const aiVertexWeight& vw = bone.mWeights[w];
                if (vw.mVertexId < mesh.mNumVertices && vw.mWeight > 0)
                    out.influences[vw.mVertexId].push_back({joint, &s.offsets.back(), vw.mWeight});
            }
        }
    }
    for (const std::string& name : missing)
        report.LeftOut("joint '" + name +
                       "' has no node in the hierarchy: its weights are ignored");
}

std::vector<const aiNode*> PathToRoot(const aiNode* node) {
    std::vector<const aiNode*> path;
    for (; node; node = node->mParent) path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}

// The deepest node that every required node lies under (or is).
const aiNode* CommonAncestor(const std::vector<const aiNode*>& required) {
    std::vector<const aiNode*> common = PathToRoot(required.front());
    for (const aiNode* node : required) {
        const std::vector<const aiNode*> path = PathToRoot(node);
        size_t n = 0;
        while (n < common.size() && n < path.size() && common[n] == path[n]) ++n;
        common.resize(n);
    }
    return common.back();
}

std::vector<const aiNode*> RequiredNodes(const Skeleton& s) {
    std::vector<const aiNode*> required;
    for (const auto& [joint, offset] : s.jointOffsets) required.push_back(joint);
    for (const SourceMesh& mesh : s.meshes)
        for (const auto& influences : mesh.influences)
            if (influences.empty())
                required.push_back(mesh.node);
    std::sort(required.begin(), required.end());
    required.erase(std::unique(required.begin(), required.end()), required.end());
    return required;
}

void AddBones(const aiNode* node, int parent, const std::set<const aiNode*>& members, Skeleton& s) {
    const int index = int(s.nodes.size());
    s.nodes.push_back(node);
    s.parents.push_back(parent);
    s.index[node] = index;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (members.count(node->mChildren[i]))
            AddBones(node->mChildren[i], index, members, s);
}

// Bone names address the motion tracks, so each must be unique and hash apart from the others.
void NameBones(Skeleton& s, ImportReport& report) {
    std::set<uint32_t> ids;
    for (const aiNode* node : s.nodes) {
        const std::string original = node->mName.length ? node->mName.C_Str() : "bone";
        std::string name = original;
        for (int n = 2; !ids.insert(io::functions::ComputeID(name)).second; ++n)
            name = original + "_" + std::to_string(n);
        if (name != original || !node->mName.length)
            report.Approximated("bone '" + original + "' renamed '" + name +
                                "' to keep its tracks apart");
        s.names.push_back(name);
    }
}

// How far apart two transforms are: their linear parts element by element, their translations
// against `scale`.
double Mismatch(const Affine& a, const Affine& b, double scale) {
    double d = Length(Sub(a.t, b.t)) / scale;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.m[r][c] - b.m[r][c]));
    return d;
}

// The engine blends each bone's pose in its parent's frame, so a child's joint holds in a blend
// only where its bind frame sits where its parent's bind frame carries the child's node (its
// rest transform). Offset matrices need not agree with the hierarchy (a head bound half a unit
// above the node it turns about): such a bone's bind frame is moved to where the hierarchy puts
// it, and the bones below it keep their own binds relative to it.
void HoldJoints(Skeleton& s, ImportReport& report) {
    double scale = 1e-6;
    for (const Affine& bind : s.bind) scale = std::max(scale, Length(bind.t));
    const std::vector<Affine> original = s.bind;
    std::set<std::pair<int, int>> shared;  // parent and child bones weighting one vertex
    for (const SourceMesh& mesh : s.meshes)
        for (const auto& influences : mesh.influences)
            for (const Influence& a : influences)
                for (const Influence& c : influences) {
                    const int child = s.BoneOf(c.joint);
                    if (child > 0 && s.parents[child] == s.BoneOf(a.joint))
                        shared.insert({s.parents[child], child});
                }
    size_t moved = 0;
    for (size_t b = 1; b < s.nodes.size(); ++b) {
        const int p = s.parents[b];
        const Affine local = FromAssimp(s.nodes[b]->mTransformation);
        Affine relative = original[p].Inverse() * original[b];
        // A turned or scaled bind is the artist's bind pose where vertices weighted to both
        // bones need it; only where the joint sits moves then.
        Affine at = relative;
        at.t = local.t;
        const bool free =
            !shared.count({p, int(b)}) || Mismatch(at, local, scale) <= kJointTolerance;
        if (free && Mismatch(relative, local, scale) > kJointTolerance) {
            relative = local;
            ++moved;
        }
        s.bind[b] = s.bind[p] * relative;
    }
    if (moved)
        report.Approximated(std::to_string(moved) +
                            " joints bound away from where the skeleton holds them: their bind "
                            "frames follow the skeleton, so that joints hold in blends");
}

// Joints that weight one vertex together, as sets of a partition.
class JointGroups {
  public:
    const aiNode* Find(const aiNode* joint) {
        const aiNode*& up = parent.try_emplace(joint, joint).first->second;
        if (up != joint)
            up = Find(up);
        return up;
    }
    void Join(const aiNode* a, const aiNode* b) { parent[Find(a)] = Find(b); }

  private:
    std::unordered_map<const aiNode*, const aiNode*> parent;
};

JointGroups GroupJoints(const Skeleton& s) {
    JointGroups groups;
    for (const SourceMesh& mesh : s.meshes)
        for (const auto& influences : mesh.influences)
            for (const Influence& influence : influences)
                groups.Join(influence.joint, influences.front().joint);
    return groups;
}

Vec3 SourceVertex(const aiScene& scene, const SourceMesh& mesh, unsigned v) {
    const aiVector3D& p = scene.mMeshes[mesh.mesh]->mVertices[v];
    return {p.x, p.y, p.z};
}

// Where the source's skeleton at rest puts a vertex: the blend of its joints' rest transforms
// times their offsets, or its node's rest transform for a vertex on no joint.
Vec3 RestSkinned(const SourceMesh& mesh, const std::vector<Influence>& influences,
                 const SourcePose& rest, const Vec3& vertex) {
    if (influences.empty())
        return rest.Global(mesh.node).Apply(vertex);
    Vec3 sum = {0, 0, 0};
    double weight = 0.0;
    for (const Influence& influence : influences) {
        const Vec3 p = (rest.Global(influence.joint) * *influence.offset).Apply(vertex);
        for (int i = 0; i < 3; ++i) sum[i] += p[i] * influence.weight;
        weight += influence.weight;
    }
    for (double& c : sum) c /= weight;
    return sum;
}

const Influence& Heaviest(const std::vector<Influence>& influences) {
    return *std::max_element(
        influences.begin(), influences.end(),
        [](const Influence& a, const Influence& b) { return a.weight < b.weight; });
}

double RestSize(const aiScene& scene, const SourcePose& rest, const Skeleton& s) {
    Vec3 lo = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const SourceMesh& mesh : s.meshes)
        for (unsigned v = 0; v < mesh.influences.size(); ++v) {
            const Vec3 p =
                RestSkinned(mesh, mesh.influences[v], rest, SourceVertex(scene, mesh, v));
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
        }
    return lo[0] <= hi[0] ? std::max(Length(Sub(hi, lo)), 1e-12) : 1.0;
}

// A joint's bind frame B and offset matrix O place its vertices at B O v in the written mesh,
// and the engine shows the written mesh at rest. Its poses stay exact for any B so long as
// every joint weighting a vertex puts it at the same place: B = C O^-1 with one transform C for
// all joints that share vertices. The source's skeleton at rest skins v to R O v, R the joint's
// rest transform, so where a group's joints all have one R O, C is that and the engine rests as
// the source does (a transform common to the joints moves into the mesh and out of the keys).
// Where they differ (a skeleton resting away from its bind pose), the poses stay exact and the
// group rests in its bind pose as its root-most joint places it.
void RestJoints(const aiScene& scene, const SourcePose& rest, Skeleton& s, ImportReport& report) {
    JointGroups groups = GroupJoints(s);
    // Per group, its root-most joint; one whose offset collapses (a zero scale) places nothing.
    std::unordered_map<const aiNode*, const aiNode*> rootOf;
    const auto places = [&](const aiNode* joint) {
        return std::abs(s.jointOffsets.at(joint).Determinant()) > 1e-12;
    };
    for (const auto& [joint, offset] : s.jointOffsets) {
        const aiNode*& root = rootOf.try_emplace(groups.Find(joint), joint).first->second;
        if (places(joint) > places(root) ||
            (places(joint) == places(root) && s.BoneOf(joint) < s.BoneOf(root)))
            root = joint;
    }
    std::unordered_map<const aiNode*, Affine> common;  // per group: R O of its root-most joint
    for (const auto& [group, root] : rootOf)
        common[group] = rest.Global(root) * s.jointOffsets.at(root);
    for (const auto& [joint, offset] : s.jointOffsets)
        s.jointBinds[joint] = common.at(groups.Find(joint)) * offset.Inverse();

    const double size = RestSize(scene, rest, s);
    double worst = 0.0;
    size_t apart = 0;
    for (const SourceMesh& mesh : s.meshes)
        for (unsigned v = 0; v < mesh.influences.size(); ++v) {
            const std::vector<Influence>& influences = mesh.influences[v];
            if (influences.empty())
                continue;
            const Vec3 vertex = SourceVertex(scene, mesh, v);
            const Influence& heaviest = Heaviest(influences);
            const Vec3 written = (s.jointBinds.at(heaviest.joint) * *heaviest.offset).Apply(vertex);
            const double off = Length(Sub(written, RestSkinned(mesh, influences, rest, vertex)));
            worst = std::max(worst, off);
            apart += off > kJointTolerance * size;
        }
    if (!apart)
        return;
    std::ostringstream line;
    line << "the skeleton rests away from its bind pose where joints share vertices: at rest "
         << apart << " vertices show their bind pose, placed by their group's root-most joint, "
         << "up to " << std::setprecision(3) << worst / size
         << " of the model's size from the source's rest pose (its poses are exact)";
    report.Approximated(line.str());
}

void SetBindFrames(const aiScene& scene, Skeleton& s, ImportReport& report) {
    SourcePose rest(scene, nullptr);
    rest.Evaluate(0.0);
    RestJoints(scene, rest, s, report);
    for (const aiNode* node : s.nodes) {
        const auto it = s.jointBinds.find(node);
        const Affine bind = it != s.jointBinds.end() ? it->second : rest.Global(node);
        // Vertices and poses are both taken relative to the bind frame, so any invertible one
        // keeps them exact; a collapsed one (a zero scale) gives way to the identity.
        s.bind.push_back(std::abs(bind.Determinant()) > 1e-12 ? bind : Affine());
    }
    HoldJoints(s, report);
}

}  // namespace

int Skeleton::BoneOf(const aiNode* node) const {
    const auto it = index.find(node);
    return it == index.end() ? -1 : it->second;
}

void BuildSkeleton(const aiScene& scene, Skeleton& s, ImportReport& report) {
    size_t skinnedRepeats = 0;
    AddMeshUses(scene, s, skinnedRepeats);
    if (skinnedRepeats)
        report.LeftOut(std::to_string(skinnedRepeats) +
                       " further uses of skinned meshes by other nodes (their joints, not their "
                       "nodes, place them, so each would draw where the first does)");
    GatherInfluences(scene, s, report);
    const std::vector<const aiNode*> required = RequiredNodes(s);
    if (required.empty()) {
        AddBones(scene.mRootNode, -1, {}, s);
    } else {
        const aiNode* root = CommonAncestor(required);
        std::set<const aiNode*> members;
        for (const aiNode* node : required)
            for (const aiNode* n = node; n != root; n = n->mParent) members.insert(n);
        AddBones(root, -1, members, s);
    }
    NameBones(s, report);
    SetBindFrames(scene, s, report);
}

namespace {

bool Finite(const math::Mat44& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m(r, c)))
                return false;
    return true;
}

// The look-at frame the engine will build from the bone's points. The bone's z axis becomes the
// direction to the target and its y axis the way to the up point; a z axis pointing exactly
// down the engine's -Z has no look-at, so that bone turns its frame a quarter about x.
bool PlaceFrame(const Affine& rotation, const Vec3& origin, double reach, graphics::Bone& bone) {
    const Vec3 z = rotation.Column(2), y = rotation.Column(1);
    bone.origin = ToV3(origin);
    bone.target =
        ToV3({origin[0] + z[0] * reach, origin[1] + z[1] * reach, origin[2] + z[2] * reach});
    bone.upPoint =
        ToV3({origin[0] + y[0] * reach, origin[1] + y[1] * reach, origin[2] + y[2] * reach});
    bone.toBoneSpace = math::Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
    bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
    return Finite(bone.toBoneSpace);
}

}  // namespace

void WriteBones(Skeleton& s, double reach, std::vector<graphics::Bone>& bones) {
    const size_t n = s.nodes.size();
    bones.resize(n);
    s.frame.resize(n);
    s.toFrame.resize(n);
    for (size_t b = 0; b < n; ++b) {
        graphics::Bone& bone = bones[b];
        bone.name = s.names[b];
        bone.boneID = io::functions::ComputeID(bone.name);
        const int parent = s.parents[b];
        if (parent >= 0) {
            // Siblings keep the order of the node hierarchy.
            int* link = &bones[parent].firstChild;
            while (*link != -1) link = &bones[*link].nextSibling;
            *link = int(b);
        }
        Affine rotation = RotationPart(s.bind[b]);
        if (!PlaceFrame(rotation, s.bind[b].t, reach, bone)) {
            Affine quarter;
            quarter.m[1][1] = quarter.m[2][2] = 0;
            quarter.m[1][2] = -1;
            quarter.m[2][1] = 1;
            PlaceFrame(rotation * quarter, s.bind[b].t, reach, bone);
        }
        s.frame[b] = FromEngine(bone.fromBoneSpace);
        s.toFrame[b] = FromEngine(bone.toBoneSpace);
    }
}

}  // namespace kx::import
