// The one km1 of an imported character: every source mesh's vertices in bind pose and model
// space, placed by their heaviest joint and weighted by up to four, with the faces grouped by
// texture and material.
#pragma once

#include <assimp/material.h>

#include <cstddef>

#include "import/skeleton.h"
#include "import/textures.h"
#include "skeletal/skeletal_mesh.h"

struct aiMesh;

namespace kx::import {

struct MeshCounts {
    size_t sharedVertices = 0;   // more than one joint pulled them
    size_t trimmedVertices = 0;  // more than four joints pulled them
    size_t rebasedVertices = 0;  // weighted across a joint whose bind frame was moved
    size_t unweightedVertices = 0;
    size_t skippedFaces = 0;  // points and lines
    size_t tiledFaces = 0;    // texture coordinates spanning more than one repeat of the image
};

// The colour a material gives an untextured face: its base colour (glTF), else its diffuse
// colour, else white.
math::V3 DiffuseColor(const aiMaterial& material);

// Readers of files that hold a skeleton but no mesh (motion capture: BVH, CSM) make a stand-in
// of pyramids along its bones, with this material. Its normals point against its faces'
// winding, which faces outwards, so the importer lights it by the winding instead.
inline constexpr const char* kSkeletonStandInMaterial = "SkeletonMaterial";
bool IsSkeletonStandIn(const aiScene& scene, const aiMesh& mesh);

// Positions, normals, faces, materials and groups; the vertex lists of the bones, which must be
// in place already, and the influences when some vertex has more than one joint (a mesh of
// single-joint vertices stays rigid, its file as before weights existed). Vertices keep the
// source's order, one use of a mesh after the other in the skeleton's order; `firsts` gets the
// written index of each use's first vertex.
void BuildMesh(const aiScene& scene, const Skeleton& skeleton, const WrittenImages& images,
               graphics::SkeletalMesh& mesh, MeshCounts& counts, std::vector<int32_t>& firsts);

}  // namespace kx::import
