/*
 * Flattens a skeletal mesh into batches of triangle corners plus a bone binding for each corner,
 * and later refills the vertices from a skinned state. BuildDrawData runs once per mesh:
 * AddBatches passes the drawable faces to the builder, then bindings worked out per mesh position
 * are copied out to the corners. FillDrawVertices and BonePalette read a SkeletalMeshState
 * instead. The draw data points back into the mesh, so the mesh must outlive it.
 */
#include "skeletal/skeletal_draw_data.h"

#include <vector>

#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skin_job.h"

namespace kx::graphics {

namespace {

bool InRange(int32_t index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

// Whether the pass draws the face: every index inside the mesh's arrays, and texture
// coordinates when the batch is textured.
bool Drawable(const SkeletalMesh& mesh, int32_t faceIndex, bool textured) {
    // Must come before the reference below is bound, since face indices come straight from the
    // material group.
    if (!InRange(faceIndex, mesh.faces.size()))
        return false;
    const Face& face = mesh.faces[static_cast<size_t>(faceIndex)];
    for (int k = 0; k < 3; ++k) {
        if (!InRange(face.vertex[k], mesh.positions.size()) ||
            !InRange(face.normal[k], mesh.normals.size())) {
            return false;
        }
    }
    return !textured || !face.mappings.empty();
}

void AddFace(DrawDataBuilder& builder, const Face& face, bool textured) {
    DrawCorner corners[3];
    for (int k = 0; k < 3; ++k) {
        corners[k].position = face.vertex[k];
        corners[k].normal = face.normal[k];
        // Taking the front mapping relies on Drawable having turned away textured faces that have
        // none.
        if (textured)
            corners[k].uv = face.mappings.front().uv[k];
    }
    builder.AddTriangle(corners[0], corners[1], corners[2]);
}

void AddBatches(DrawDataBuilder& builder, DrawData& data, const SkeletalMesh& mesh) {
    // Entries keep the mesh's order, so a group's textureIndex also indexes this list. The
    // pointers hold only while mesh.textures is not resized.
    for (const MeshTexture& texture : mesh.textures) data.textures.push_back(&texture);
    for (const TextureGroup& group : mesh.textureGroups) {
        const bool textured = InRange(group.textureIndex, mesh.textures.size());
        for (const MaterialGroup& materialGroup : group.materialGroups) {
            if (!InRange(materialGroup.materialIndex, mesh.materials.size()))
                continue;
            const auto& material = mesh.materials[static_cast<size_t>(materialGroup.materialIndex)];
            // Every index outside the entries becomes -1: with 3 textures, both 3 and -7 do. The
            // batch is opened and closed even if none of its faces is drawable.
            builder.BeginBatch(textured ? group.textureIndex : -1, material.color);
            for (const int32_t faceIndex : materialGroup.faceIndices) {
                if (Drawable(mesh, faceIndex, textured))
                    AddFace(builder, mesh.faces[static_cast<size_t>(faceIndex)], textured);
            }
            builder.EndBatch();
        }
    }
}

// Per position, as the bone lists move it: by its one bone, by the palette entry of the chain
// of bones that move it in turn, or (listed nowhere) by no bone.
std::vector<BoneInfluences> RigidInfluences(const SkeletalMesh& mesh) {
    std::vector<BoneInfluences> byPosition(mesh.positions.size());
    std::vector<int32_t> chainOfPosition;
    BoneChains(mesh, &chainOfPosition);
    std::vector<int32_t> stack(mesh.bones.size());
    const bool tree = WalkBones(mesh.bones, 0, stack, [&](int32_t b, int32_t) {
        for (const int32_t v : mesh.bones[static_cast<size_t>(b)].vertices) {
            if (!InRange(v, byPosition.size()))
                continue;
            BoneInfluences& in = byPosition[static_cast<size_t>(v)];
            const int32_t chain = chainOfPosition[static_cast<size_t>(v)];
            // Chain entries follow the bones in the palette: with 5 bones, chain 2 gives 5 + 2 =
            // 7. Each bone of a chain writes this same value, so repeated visits do no harm.
            in.bone[0] = chain < 0 ? b : static_cast<int32_t>(mesh.bones.size()) + chain;
            in.weight[0] = 1.0f;
        }
    });
    // A failed walk may have bound some positions already; resetting them all avoids a half-bound
    // mesh.
    if (!tree)
        byPosition.assign(mesh.positions.size(), {});
    return byPosition;
}

// As the skin moves them: a vertex with two to four influences by its weights, any other (one
// influence) by the bone lists, like a rigid mesh.
std::vector<BoneInfluences> WeightedInfluences(const SkeletalMesh& mesh) {
    std::vector<BoneInfluences> byPosition = RigidInfluences(mesh);
    for (size_t v = 0; v < byPosition.size(); ++v) {
        // Indexing by position is valid because BuildDrawData comes here only when both arrays
        // have the same size.
        const VertexInfluences& from = mesh.influences[v];
        if (from.count < 2)
            continue;
        byPosition[v] = {};
        // With a count of 2, slots 2 and 3 keep their defaults; a count above 4 uses the first
        // four pairs.
        for (int k = 0; k < 4 && k < from.count; ++k) {
            byPosition[v].bone[k] = from.bone[k];
            byPosition[v].weight[k] = from.weight[k];
        }
    }
    return byPosition;
}

}  // namespace

DrawData BuildDrawData(const SkeletalMesh& mesh) {
    DrawData data;
    data.source = &mesh;
    DrawDataBuilder builder(data);
    AddBatches(builder, data, mesh);
    // Influences that do not match the positions one to one are ignored, and the mesh is bound as
    // rigid.
    const bool weighted =
        !mesh.influences.empty() && mesh.influences.size() == mesh.positions.size();
    const std::vector<BoneInfluences> byPosition =
        weighted ? WeightedInfluences(mesh) : RigidInfluences(mesh);
    data.influencesPerVertex = weighted ? 4 : 1;
    data.influences.reserve(data.corners.size());
    // Runs after AddBatches, which fills the corners; Drawable has already checked their position
    // indices.
    for (const DrawCorner& corner : data.corners)
        data.influences.push_back(byPosition[static_cast<size_t>(corner.position)]);
    return data;
}

bool FillDrawVertices(const DrawData& data, const SkeletalMeshState& meshState,
                      std::span<float> out) {
    // Compares addresses, not contents, so a state of an identical copy of the mesh is refused
    // too.
    if (data.source != meshState.mesh)
        return false;
    return data.Fill(meshState.positions, meshState.normals, out);
}

std::span<const math::Mat44> BonePalette(const SkeletalMeshState& meshState) {
    return meshState.Palette();
}

}  // namespace kx::graphics
