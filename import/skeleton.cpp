#include "import/skeleton.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/functions.h"
#include "import/source_pose.h"

namespace kx::import {

namespace {

void FindMeshNodes(const aiNode* node, std::vector<SourceMesh>& meshes, int& shared) {
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        SourceMesh& mesh = meshes[node->mMeshes[i]];
        if (mesh.node)
            ++shared;
        else
            mesh.node = node;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        FindMeshNodes(node->mChildren[i], meshes, shared);
}

// Joint weights per vertex, and each joint's bind frame from the first mesh that names it.
void GatherInfluences(const aiScene& scene, Skeleton& s, ImportReport& report) {
    SourcePose rest(scene, nullptr);
    rest.Evaluate(0.0);
    std::set<std::string> missing;
    size_t offsetCount = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) offsetCount += scene.mMeshes[m]->mNumBones;
    s.offsets.reserve(offsetCount);  // Influence::offset points into it
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        SourceMesh& out = s.meshes[m];
        out.influences.assign(mesh.mNumVertices, {});
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            const aiNode* joint = scene.mRootNode->FindNode(bone.mName);
            if (!joint) {
                missing.insert(bone.mName.C_Str());
                continue;
            }
            s.offsets.push_back(FromAssimp(bone.mOffsetMatrix));
            if (!s.jointBinds.count(joint))
                s.jointBinds[joint] = rest.Global(out.node) * s.offsets.back().Inverse();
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
    for (const auto& [joint, bind] : s.jointBinds) required.push_back(joint);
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

void SetBindFrames(const aiScene& scene, Skeleton& s) {
    SourcePose rest(scene, nullptr);
    rest.Evaluate(0.0);
    for (const aiNode* node : s.nodes) {
        const auto it = s.jointBinds.find(node);
        const Affine bind = it != s.jointBinds.end() ? it->second : rest.Global(node);
        // Vertices and poses are both taken relative to the bind frame, so any invertible one
        // keeps them exact; a collapsed one (a zero scale) gives way to the identity.
        s.bind.push_back(std::abs(bind.Determinant()) > 1e-12 ? bind : Affine());
    }
}

}  // namespace

int Skeleton::BoneOf(const aiNode* node) const {
    const auto it = index.find(node);
    return it == index.end() ? -1 : it->second;
}

void BuildSkeleton(const aiScene& scene, Skeleton& s, ImportReport& report) {
    s.meshes.assign(scene.mNumMeshes, {});
    int shared = 0;
    FindMeshNodes(scene.mRootNode, s.meshes, shared);
    for (SourceMesh& mesh : s.meshes)
        if (!mesh.node)
            mesh.node = scene.mRootNode;
    if (shared)
        report.LeftOut(std::to_string(shared) +
                       " further uses of meshes by other nodes are left out (each mesh is "
                       "imported once, at its first node)");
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
    SetBindFrames(scene, s);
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
