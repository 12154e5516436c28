// Builds skeletal mesh (km1) files field by field, in the order of the file's sections.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kx::test {

using Km1Point = std::array<float, 3>;

struct Km1Mapping {
    uint32_t reservedWords[4] = {};
    uint8_t reservedBytes[2] = {};
    float uv[6] = {};  // u, v of corner 0, then 1, then 2
};

struct Km1Face {
    int32_t reserved = 0;
    int32_t vertex[3] = {};
    int32_t normal[3] = {};
    std::vector<Km1Mapping> mappings;
    std::optional<int32_t> mappingCount;  // written instead of mappings.size() when set
};

struct Km1Material {
    Km1Point color{};
    Km1Point reservedVector{};
    int32_t reservedA = 0;
    int32_t reservedB = 0;
};

struct Km1Texture {
    std::string fileName;
    uint16_t reservedA = 0;
    uint16_t reservedB = 0;
};

struct Km1Bone {
    std::string name;
    uint32_t boneID = 0;
    int32_t reservedB = 0;
    int32_t reservedA = 0;
    int32_t nextSibling = -1;
    int32_t firstChild = -1;
    Km1Point origin{};
    Km1Point target{0, 0, 1};
    Km1Point upPoint{0, 1, 0};
    std::vector<int32_t> vertices;
    std::optional<int32_t> vertexCount;  // written instead of vertices.size() when set
};

struct Km1MaterialGroup {
    int32_t materialIndex = 0;
    std::vector<int32_t> faceIndices;
};

struct Km1TextureGroup {
    int32_t textureIndex = -1;
    std::vector<Km1MaterialGroup> materialGroups;
};

// The eight counted sections, in file order.
enum class Km1Section {
    kPositions,
    kNormals,
    kNormalLists,
    kFaces,
    kMaterials,
    kTextures,
    kBones,
    kTextureGroups,
};
constexpr size_t kKm1SectionCount = 8;

struct Km1Influence {
    int32_t bone = 0;
    float weight = 0.0f;
};

// The optional weights section after the texture groups: its magic, a vertex count, then per
// vertex a uint8 influence count and the (bone, weight) pairs.
struct Km1Weights {
    std::string magic = "KXW1";
    std::vector<std::vector<Km1Influence>> vertices;
    std::optional<int32_t> vertexCount;  // written instead of vertices.size() when set
};

struct Km1Fields {
    std::string magic = "KXM1";
    std::vector<Km1Point> positions;
    std::vector<Km1Point> normals;
    std::vector<std::vector<int32_t>> normalLists;
    std::vector<Km1Face> faces;
    std::vector<Km1Material> materials;
    std::vector<Km1Texture> textures;
    std::vector<Km1Bone> bones;
    std::vector<Km1TextureGroup> textureGroups;
    // A section's count as written, when it should differ from the size of its list.
    std::array<std::optional<int32_t>, kKm1SectionCount> counts;
    std::optional<Km1Weights> weights;  // no section when unset

    std::optional<int32_t>& Count(Km1Section s) { return counts[static_cast<size_t>(s)]; }
};

std::vector<uint8_t> BuildKm1(const Km1Fields& fields);

// A well-formed mesh: four positions, each with its own normal and normal list, two faces with
// one mapping each, two materials, and three bones (root 0, its children 1 and 2) moving
// vertices 0, 1 and 2 + 3. No textures: one untextured group draws both faces. Every reserved
// field holds a distinct value, so a round trip shows each of them.
Km1Fields SmallKm1();
// SmallKm1 with a weights section: vertex 0 on bone 0 alone, vertex 1 blended by two bones,
// vertex 2 by three and vertex 3 by four (bone 2 twice), each weight list summing to 1 with its
// heaviest bone the one whose list holds the vertex.
Km1Fields WeightedKm1();
// SmallKm1 plus one texture entry naming `image` and a second group drawing face 1 with it.
Km1Fields TexturedKm1(const std::string& image);
// SmallKm1 whose bones a motion drives by name (each boneID the ComputeID of its name), bone 0
// ("root") of zero length (target = origin) and bone 1 ("arm") with a NaN origin; bone 2 ("leg")
// is sound.
Km1Fields DegenerateBonesKm1();
// The magic followed by eight zero counts.
Km1Fields EmptyKm1();

// Writes a km3 manifest: the lines joined by line breaks, without one after the last.
bool WriteKm3(const std::string& path, const std::vector<std::string>& lines);

}  // namespace kx::test
