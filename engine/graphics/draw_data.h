// What an application's own renderer needs to draw one mesh, built once per mesh (a vertex model
// or a skeletal mesh) in one shape for both kinds: welded corner vertices, a triangle index list
// and the batches in the order the render pass draws them; for skeletal meshes also the bones
// that move each vertex. Per frame, Fill writes a mesh state's vertices into the caller's buffer
// (position, normal, texture coordinate: 8 floats a vertex) without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/math.h"

namespace kx::graphics {

class Texture;

// One draw vertex: where a frame's position and normal come from, and its texture coordinate.
// Faces or commands that share all three share the vertex.
struct DrawCorner {
    int32_t position = 0;  // into the mesh state's positions
    int32_t normal = 0;    // into the mesh state's normals
    math::V2 uv;
};

// Triangles drawn with one texture and colour: indices[firstIndex, firstIndex + indexCount).
// The layout of kx_draw_batch.
struct DrawBatch {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    int32_t texture = -1;  // into DrawData::textures; -1 draws untextured
    math::V3 color{1.0f, 1.0f, 1.0f};
};

// Up to four bones that move one draw vertex, bones indexing the palette: the mesh's bones, then
// entries for chains of bones that move a vertex one after the other.
// Unused entries have weight 0; the weights of a vertex that some bone moves sum to 1, and a
// vertex that no bone moves has all weights 0 and keeps its bind pose. The layout of
// kx_bone_influences.
struct BoneInfluences {
    int32_t bone[4] = {};
    float weight[4] = {};
};

inline constexpr size_t kDrawVertexFloats = 8;  // position xyz, normal xyz, texture coordinate st

class DrawData {
  public:
    const void* source = nullptr;  // the vertex model or skeletal mesh built from; not owned
    std::vector<DrawCorner> corners;
    std::vector<uint32_t> indices;  // three per triangle, counter-clockwise as the pass draws
    std::vector<DrawBatch> batches;
    std::vector<const Texture*> textures;  // borrowed from the model
    // For skeletal meshes one entry per corner; empty for vertex models.
    std::vector<BoneInfluences> influences;
    int32_t influencesPerVertex = 0;  // 0 for vertex models, 1 rigid, 4 skinned by weight
    // One past the largest index the corners read: what a mesh state must hold to be filled.
    size_t positionsNeeded = 0;
    size_t normalsNeeded = 0;

    size_t VertexCount() const { return corners.size(); }
    size_t FloatCount() const { return corners.size() * kDrawVertexFloats; }

    // Writes every corner's position, normal and texture coordinate into out. False, writing
    // nothing, when out holds fewer than FloatCount floats or the arrays are smaller than the
    // corners need.
    [[nodiscard]] bool Fill(std::span<const math::V3> positions, std::span<const math::V3> normals,
                            std::span<float> out) const;
};

// Appends triangles to a DrawData, welding corners: a corner equal to one seen before (the same
// position and normal index, the same texture coordinate bits) takes that vertex's index.
class DrawDataBuilder {
  public:
    explicit DrawDataBuilder(DrawData& data) : data(data) {}

    // Starts a batch; the triangles added next belong to it.
    void BeginBatch(int32_t texture, const math::V3& color);
    // Closes the open batch, leaving it out when it got no triangle.
    void EndBatch();
    void AddTriangle(const DrawCorner& a, const DrawCorner& b, const DrawCorner& c);
    // The draw vertex index of the corner, made when it is new.
    uint32_t Weld(const DrawCorner& corner);

  private:
    struct Key {
        int32_t position;
        int32_t normal;
        uint32_t u;
        uint32_t v;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };

    DrawData& data;
    std::unordered_map<Key, uint32_t, KeyHash> welded;
};

}  // namespace kx::graphics
