// Draw data of a skeletal mesh: a batch per material group, in the order the render pass draws
// them, with each draw vertex's bones; per frame, the fill from a skeletal mesh state and the
// bone palette a vertex shader skins with.
#pragma once

#include <span>

#include "foundation/math.h"
#include "graphics/draw_data.h"
#include "skeletal/skeletal_mesh.h"

namespace kx::graphics {

class SkeletalMeshState;

// Batches follow the texture groups and, inside each, the material groups; a group without a
// material is left out and a texture index outside the entries draws untextured, as in the
// pass. Faces are those the pass draws with texturing on: in a textured batch a face without
// texture coordinates is left out; an untextured batch's corners get (0, 0), as the pass
// sends them none.
// Rigid meshes give one influence a vertex: the bone whose list names its position, or, for a
// position several list entries name (skinning moves it by each of their bones in turn, in walk
// order), the palette entry past the bones that holds the product of that chain (BoneChains).
// Meshes with `influences` give a vertex with two to four its weighted bones, as the skin blends
// it; a vertex with one influence follows the bone lists there too. A draw vertex's normal turns
// with the matrix of its position: where the mesh lists a corner's normal with another vertex
// than its position, the palette turns it otherwise than the skin (files the importer writes
// list each normal with its own vertex).
DrawData BuildDrawData(const SkeletalMesh& mesh);

// The state's skinned vertices, 8 floats each, into out. False, writing nothing, when the data
// was built from another mesh, the state has not been skinned yet or out is too small.
[[nodiscard]] bool FillDrawVertices(const DrawData& data, const SkeletalMeshState& meshState,
                                    std::span<float> out);

// The world matrix of every bone as the latest Skin composed it, in bone order: the W that moved
// the vertices, so bind position p of a vertex with one bone b lands at p * palette[b] (row
// vectors, as math::Mat44 multiplies); then one entry per bone chain of the mesh (BoneChains),
// the product of its bones' world matrices, for the vertices several bones move. Valid until the
// state's next update or its destruction.
std::span<const math::Mat44> BonePalette(const SkeletalMeshState& meshState);

}  // namespace kx::graphics
