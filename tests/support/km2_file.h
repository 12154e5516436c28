// Builds skeletal motion (km2) files field by field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kx::test {

// Flag bits of a key as the file stores them.
constexpr uint8_t kKm2NoTangents = 0x01;
constexpr uint8_t kKm2Step = 0 << 1;
constexpr uint8_t kKm2Linear = 1 << 1;
constexpr uint8_t kKm2Cubic = 2 << 1;

struct Km2Key {
    float time = 0.0f;
    float value = 0.0f;
    uint8_t flags = 0;
    // Written only when bit 0 of flags is clear: time, value each.
    float outTangent[2] = {};
    float inTangent[2] = {};
};

struct Km2Channel {
    std::vector<Km2Key> keys;
    std::optional<int32_t> keyCount;  // written instead of keys.size() when set
};

struct Km2Track {
    std::string name;
    float trackMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<Km2Channel, 10> channels;
};

struct Km2Fields {
    std::string magic = "KXM2";
    int32_t motionType = 1;
    float attack = 0.0f;
    float decay = 0.0f;
    float length = 0.0f;
    std::vector<Km2Track> tracks;
    std::optional<int32_t> trackCount;  // written instead of tracks.size() when set
};

std::vector<uint8_t> BuildKm2(const Km2Fields& fields);
// Keys at the given (time, value) pairs, all with the same flags.
Km2Channel Km2Curve(const std::vector<std::array<float, 2>>& points, uint8_t flags);
// A 2 s cycle for DegenerateBonesKm1's bones whose every channel is keyed at 0, 1 and 2 s
// (cubic, so that the channels share their times): "root" and "arm" with all rotation keys 0,
// "root" also moving along x; "leg" turned a quarter about its own axis (z) throughout.
Km2Fields ZeroRotationKm2();
// A 2 s cycle with tracks "root" (position x from 0 to 2, linear) and "arm" (a cubic rotation
// about z, one key without tangents), attack 0.25 and decay 0.5.
Km2Fields SmallKm2();

}  // namespace kx::test
