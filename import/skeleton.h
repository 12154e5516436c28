// The bone tree of an imported character: the source's joints (and the nodes of meshes whose
// vertices hang on no joint) with their ancestors up to the one node that holds them all, in
// depth-first order with that node as bone 0.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "import/affine.h"
#include "import/import_report.h"
#include "skeletal/skeletal_mesh.h"

struct aiNode;
struct aiScene;

namespace kx::import {

// A vertex's pull towards one source joint.
struct Influence {
    const aiNode* joint = nullptr;
    const Affine* offset = nullptr;  // mesh space into the joint's bind frame
    double weight = 0.0;
};

// One node's use of a source mesh.
struct SourceMesh {
    unsigned mesh = 0;                               // index into the scene's meshes
    const aiNode* node = nullptr;                    // the node the mesh hangs on
    std::vector<std::vector<Influence>> influences;  // per vertex, joints with a node only
};

struct Skeleton {
    std::vector<const aiNode*> nodes;  // per bone
    std::vector<int> parents;          // per bone; -1 for bone 0
    std::vector<std::string> names;    // unique per bone
    // Per bone: the bind frame in model space (joints: their rest pose where the joints they
    // share vertices with rest in their bind pose, else the bind pose their offset matrices
    // give, placed by the group's root-most joint; other nodes: their rest pose), and the rigid
    // frame the engine's look-at builds from the bone's three points, with its inverse.
    std::vector<Affine> bind;
    std::vector<Affine> frame;
    std::vector<Affine> toFrame;
    std::unordered_map<const aiNode*, int> index;
    std::vector<Affine> offsets;  // storage that Influence::offset points into
    // Each joint's offset matrix, from the first mesh whose bones name it, and the bind frame
    // made from it.
    std::unordered_map<const aiNode*, Affine> jointOffsets;
    std::unordered_map<const aiNode*, Affine> jointBinds;
    // Per use of a mesh by a node: in mesh order, each mesh's uses in the hierarchy's order. A
    // mesh no node uses hangs on the root; a skinned mesh is used once (its joints place it).
    std::vector<SourceMesh> meshes;

    int BoneOf(const aiNode* node) const;
};

// Fills the skeleton from the scene; the report collects what could not be kept exactly.
void BuildSkeleton(const aiScene& scene, Skeleton& skeleton, ImportReport& report);
// The bones of the km1: links, names, identifiers and the three points of each frame, placed
// `reach` away from the origin so that their directions survive rounding.
void WriteBones(Skeleton& skeleton, double reach, std::vector<graphics::Bone>& bones);

}  // namespace kx::import
