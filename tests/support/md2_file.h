// Builds MD2 files field by field, so a test can state the one field that matters and patch any
// header field afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kx::test {

struct Md2PackedVertex {
    uint8_t x = 0, y = 0, z = 0, normal = 0;
};

struct Md2FrameFields {
    std::string name;
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::array<float, 3> translate{0.0f, 0.0f, 0.0f};
    std::vector<Md2PackedVertex> vertices;  // num_xyz entries
};

struct Md2TriangleFields {
    std::array<uint16_t, 3> vertex{};
    std::array<uint16_t, 3> st{};
};

// Header field numbers, in file order.
enum Md2Field {
    kIdent,
    kVersion,
    kSkinWidth,
    kSkinHeight,
    kFrameSize,
    kNumSkins,
    kNumXyz,
    kNumSt,
    kNumTris,
    kNumGlCmds,
    kNumFrames,
    kOfsSkins,
    kOfsSt,
    kOfsTris,
    kOfsFrames,
    kOfsGlCmds,
    kOfsEnd
};

struct Md2Fields {
    int32_t skinwidth = 64, skinheight = 32;
    int32_t numXyz = 3;
    std::vector<Md2FrameFields> frames;
    std::vector<std::array<int16_t, 2>> st;
    std::vector<Md2TriangleFields> triangles;
    // The command list as 32-bit words (n, then s t index triples, ..., 0); empty: none.
    std::vector<uint32_t> glcmds;
};

// Words of one command: n, then the corners as (s, t, index).
void AppendGlCommand(std::vector<uint32_t>& words, int32_t n,
                     const std::vector<std::array<float, 3>>& corners);

// Layout: header, st, triangles, frames, commands; offsets and counts filled in.
std::vector<uint8_t> BuildMd2(const Md2Fields& fields);
// A model of three vertices, two frames (stand01, stand02), one triangle and one strip.
Md2Fields SmallMd2();
// Appends a skin table of 64-byte names (a longer name is cut, a shorter one ends with 0 bytes)
// and points the header at it.
void AddMd2Skins(std::vector<uint8_t>& file, const std::vector<std::string>& names);
// SmallMd2 with that skin table.
std::vector<uint8_t> SmallMd2WithSkins(const std::vector<std::string>& names);
void SetMd2Field(std::vector<uint8_t>& file, Md2Field field, int32_t value);
int32_t GetMd2Field(const std::vector<uint8_t>& file, Md2Field field);

}  // namespace kx::test
