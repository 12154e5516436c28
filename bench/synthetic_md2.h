// MD2 files of a chosen size for the benchmarks: the frames' vertices, triangles and texture
// coordinates follow simple patterns, and the command list is empty (only its closing 0, which
// also keeps the frames clear of the end of the file, as assimp requires), so the strips are
// built from the triangles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "support/md2_file.h"

namespace kx::bench {

struct Md2Shape {
    int vertices;
    int frames;
    int triangles;
    int texCoords;
    const char* frameName;  // printf format of a frame's name from its number
};

inline std::vector<uint8_t> SyntheticMd2(const Md2Shape& shape) {
    const int xyz = shape.vertices, st = shape.texCoords;
    kx::test::Md2Fields fields;
    fields.skinwidth = fields.skinheight = 256;
    fields.numXyz = xyz;
    for (int i = 0; i < st; ++i)
        fields.st.push_back({static_cast<int16_t>(i % 256), static_cast<int16_t>(i / 16 % 256)});
    for (int t = 0; t < shape.triangles; ++t) {
        kx::test::Md2TriangleFields triangle;
        for (int c = 0; c < 3; ++c) {
            triangle.vertex[c] = static_cast<uint16_t>((t / 2 + c) % xyz);
            triangle.st[c] = static_cast<uint16_t>((t + c) % st);
        }
        fields.triangles.push_back(triangle);
    }
    for (int f = 0; f < shape.frames; ++f) {
        kx::test::Md2FrameFields frame;
        frame.scale = {0.1f, 0.2f, 0.3f};
        frame.translate = {-10.0f, -20.0f, -30.0f};
        char name[16] = {};
        std::snprintf(name, sizeof name, shape.frameName, f);
        frame.name = name;
        for (int v = 0; v < xyz; ++v) {
            frame.vertices.push_back({static_cast<uint8_t>(v + f), static_cast<uint8_t>(v >> 4),
                                      static_cast<uint8_t>(v * 7), static_cast<uint8_t>(v % 162)});
        }
        fields.frames.push_back(std::move(frame));
    }
    fields.glcmds = {0};
    return kx::test::BuildMd2(fields);
}

}  // namespace kx::bench
