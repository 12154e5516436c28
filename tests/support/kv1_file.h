// Builds vertex model (kv1) files field by field, and the small images their loads need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kx::test {

struct Kv1Vertex {
    float position[3];
    float normal[3];
};

struct Kv1Motion {
    std::string name;
    int32_t type = 1;
    float attack = 0.0f, decay = 0.0f, ramp = 0.15f, fps = 15.0f;
    std::vector<uint32_t> frames;
};

struct Kv1Corner {
    float s, t;
    int32_t index;
};

struct Kv1Command {
    int32_t type = 1;
    std::vector<Kv1Corner> corners;
};

struct Kv1Fields {
    int32_t vertexCount = 0;
    std::vector<std::vector<Kv1Vertex>> frames;
    std::vector<Kv1Motion> motions;
    std::vector<Kv1Command> commands;
};

std::vector<uint8_t> BuildKv1(const Kv1Fields& fields);
// Two vertices, three frames (frame k at x = k), motions walk [0 1 2] and wave [2 1] (overlay),
// one strip.
Kv1Fields SmallKv1();
// A 2 x 1 24-bit BMP: the smallest image the texture readers accept.
bool WriteTinyBmp(const std::string& path);

}  // namespace kx::test
