/*
 * Welds triangle corners into shared vertices once, then expands them into floats for each frame.
 * Building goes BeginBatch, AddTriangle per triangle, EndBatch. Weld supplies the indices and
 * raises the position and normal counts that Fill checks its arrays against.
 */
#include "graphics/draw_data.h"

#include <algorithm>
#include <bit>

namespace kx::graphics {

bool DrawData::Fill(std::span<const math::V3> positions, std::span<const math::V3> normals,
                    std::span<float> out) const {
    // Checked before the first write, so the loop can index freely; 3 corners need 24 floats.
    if (out.size() < FloatCount() || positions.size() < positionsNeeded ||
        normals.size() < normalsNeeded) {
        return false;
    }
    float* f = out.data();
    for (const DrawCorner& corner : corners) {
        const math::V3& p = positions[static_cast<size_t>(corner.position)];
        const math::V3& n = normals[static_cast<size_t>(corner.normal)];
        f[0] = p.x;
        f[1] = p.y;
        f[2] = p.z;
        f[3] = n.x;
        f[4] = n.y;
        f[5] = n.z;
        f[6] = corner.uv.x;
        f[7] = corner.uv.y;
        f += kDrawVertexFloats;
    }
    return true;
}

size_t DrawDataBuilder::KeyHash::operator()(const Key& k) const {
    uint64_t h = static_cast<uint32_t>(k.position);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.normal);
    h = h * 0x9E3779B97F4A7C15ull ^ k.u;
    h = h * 0x9E3779B97F4A7C15ull ^ k.v;
    // Multiplying carries differences upward, so the high bits are folded back into the low ones.
    return static_cast<size_t>(h ^ (h >> 29));
}

void DrawDataBuilder::BeginBatch(int32_t texture, const math::V3& color) {
    data.batches.push_back({static_cast<uint32_t>(data.indices.size()), 0, texture, color});
}

void DrawDataBuilder::EndBatch() {
    if (!data.batches.empty() && data.batches.back().indexCount == 0)
        data.batches.pop_back();
}

void DrawDataBuilder::AddTriangle(const DrawCorner& a, const DrawCorner& b, const DrawCorner& c) {
    for (const DrawCorner* corner : {&a, &b, &c}) data.indices.push_back(Weld(*corner));
    // Needs a batch begun earlier, since back() on an empty list is undefined.
    data.batches.back().indexCount += 3;
}

uint32_t DrawDataBuilder::Weld(const DrawCorner& corner) {
    // Comparing bits keeps equality in step with the hash: 0.0 and -0.0 make two vertices, while a
    // NaN matches itself.
    const Key key{corner.position, corner.normal, std::bit_cast<uint32_t>(corner.uv.x),
                  std::bit_cast<uint32_t>(corner.uv.y)};
    // The size is taken before the push, so with 5 corners stored a new one gets index 5; a known
    // key keeps its old index.
    const auto [it, added] = welded.try_emplace(key, static_cast<uint32_t>(data.corners.size()));
    if (added) {
        data.corners.push_back(corner);
        data.positionsNeeded =
            std::max(data.positionsNeeded, static_cast<size_t>(corner.position) + 1);
        data.normalsNeeded = std::max(data.normalsNeeded, static_cast<size_t>(corner.normal) + 1);
    }
    return it->second;
}

}  // namespace kx::graphics
