/*
 * Serializes a vertex model and supplies a small sample, with a tiny image to go beside it.
 * BuildKv1 writes the vertex count, then frames, motions and commands, each of these lists
 * preceded by its length so that a reader can walk the file from front to back.
 */
#include "support/kv1_file.h"

#include "support/image_files.h"

namespace kx::test {

std::vector<uint8_t> BuildKv1(const Kv1Fields& fields) {
    ByteWriter w;
    w.Text("KXV1", 4);
    // This count has its own field, while the loop below writes as many vertices as each frame
    // holds; the caller must keep the two equal.
    w.I32(fields.vertexCount);
    w.I32(static_cast<int32_t>(fields.frames.size()));
    for (const auto& frame : fields.frames) {
        for (const auto& v : frame) {
            for (float c : v.position) w.F32(c);
            for (float c : v.normal) w.F32(c);
        }
    }
    w.I32(static_cast<int32_t>(fields.motions.size()));
    for (const auto& m : fields.motions) {
        w.CString(m.name);
        w.I32(m.type);
        w.F32(m.attack);
        w.F32(m.decay);
        w.F32(m.ramp);
        w.F32(m.fps);
        w.I32(static_cast<int32_t>(m.frames.size()));
        for (uint32_t f : m.frames) w.U32(f);
    }
    w.I32(static_cast<int32_t>(fields.commands.size()));
    for (const auto& c : fields.commands) {
        w.I32(c.type);
        w.I32(static_cast<int32_t>(c.corners.size()));
        for (const auto& k : c.corners) {
            w.F32(k.s);
            w.F32(k.t);
            w.I32(k.index);
        }
    }
    return w.bytes;
}

Kv1Fields SmallKv1() {
    Kv1Fields fields;
    fields.vertexCount = 2;
    for (int k = 0; k < 3; ++k) {
        const float x = static_cast<float>(k);
        fields.frames.push_back({{{x, 1, 2}, {0, 1, 0}}, {{x, -4, 8}, {1, 0, 0}}});
    }
    fields.motions.push_back({"walk", 1, 0.25f, 0.5f, 0.2f, 3.0f, {0, 1, 2}});
    // Motions refer to frames by number, so this one plays the frames at x = 2 and x = 1.
    fields.motions.push_back({"wave", 2, 0.0f, 0.0f, 0.15f, 15.0f, {2, 1}});
    // The third corner returns to vertex 0 with other texture coordinates, which belong to
    // corners, not vertices.
    fields.commands.push_back({1, {{0, 0, 0}, {1, 0, 1}, {0.5f, 1, 0}}});
    return fields;
}

bool WriteTinyBmp(const std::string& path) {
    BmpFields bmp;
    bmp.width = 2;
    // Two 3-byte pixels make 6 bytes, and BMP rows are padded to a multiple of 4.
    bmp.imageSize = 8;
    // Each pixel is stored blue, green, red.
    bmp.pixelData = {0, 0, 255, 0, 255, 0, 0, 0};  // red, green, row padding
    return ByteWriter{BmpFile(bmp)}.Save(path);
}

}  // namespace kx::test
