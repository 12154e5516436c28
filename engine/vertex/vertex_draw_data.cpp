/*
 * Splits a vertex model's strips and fans into one batch of triangles, then fills vertex floats
 * for them from a mesh state. BuildDrawData passes every draw command through AddCommand with one
 * shared corner buffer. The result points at the model and its texture, so both must stay alive
 * and in place while it is used; FillDrawVertices compares that model pointer before filling.
 */
#include "vertex/vertex_draw_data.h"

#include <vector>

namespace kx::graphics {

namespace {

DrawCorner CornerOf(const CommandVertex& vertex) {
    return {vertex.index, vertex.index, math::V2(vertex.s, vertex.t)};
}

void AddCommand(DrawDataBuilder& builder, const DrawCommand& command, int32_t vertexCount,
                std::vector<DrawCorner>& corners) {
    corners.clear();
    for (const CommandVertex& vertex : command.vertices) {
        if (vertex.index >= 0 && vertex.index < vertexCount)
            corners.push_back(CornerOf(vertex));
    }
    // Type 1 is a strip, any other value a fan. Corners 0 to 4 give 012, 213, 234 as a strip and
    // 012, 023, 034 as a fan.
    const bool strip = command.type == 1;
    for (size_t i = 2; i < corners.size(); ++i) {
        if (!strip)
            builder.AddTriangle(corners[0], corners[i - 1], corners[i]);
        else if (i % 2 == 0)
            builder.AddTriangle(corners[i - 2], corners[i - 1], corners[i]);
        else
            builder.AddTriangle(corners[i - 1], corners[i - 2], corners[i]);
    }
}

}  // namespace

DrawData BuildDrawData(const VertexModel& model) {
    DrawData data;
    data.source = &model;
    data.textures.push_back(&model.texture);
    DrawDataBuilder builder(data);
    builder.BeginBatch(0, math::V3(1.0f, 1.0f, 1.0f));
    std::vector<DrawCorner> corners;
    for (const DrawCommand& command : model.commands)
        AddCommand(builder, command, model.vertexCount, corners);
    builder.EndBatch();
    return data;
}

bool FillDrawVertices(const DrawData& data, const VertexMeshState& meshState,
                      std::span<float> out) {
    if (!meshState.owner || data.source != meshState.owner->vertexModel)
        return false;
    return data.Fill(meshState.positions, meshState.normals, out);
}

}  // namespace kx::graphics
