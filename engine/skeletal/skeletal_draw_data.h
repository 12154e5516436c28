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
// Rigid meshes give one influence a vertex: the first bone, in bone order, whose list names its
// position (skinning moves a vertex listed twice by both bones, one after the other; no palette
// can say that). Meshes with `influences` give a vertex with two to four its weighted bones, as
// the skin blends it; a vertex with one influence follows the bone lists there too.
DrawData BuildDrawData(const SkeletalMesh& mesh);

// The state's skinned vertices, 8 floats each, into out. False, writing nothing, when the data
// was built from another mesh, the state has not been skinned yet or out is too small.
[[nodiscard]] bool FillDrawVertices(const DrawData& data, const SkeletalMeshState& meshState,
                                    std::span<float> out);

// The world matrix of every bone as the latest Skin composed it, in bone order: the W that moved
// the vertices, so bind position p of a vertex with one bone b lands at p * palette[b] (row
// vectors, as math::Mat44 multiplies). Valid until the state's next update or its destruction.
std::span<const math::Mat44> BonePalette(const SkeletalMeshState& meshState);

}  // namespace kx::graphics
