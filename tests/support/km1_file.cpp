/*
 * Turns a Km1Fields description into the bytes of a skeletal mesh file, and supplies ready-made
 * descriptions and a writer for text manifests. BuildKm1 writes the magic, then the counted
 * sections through one SectionWriter, then the weights if set. Where a count can be overridden,
 * the stated number is written but the stored items still follow in full, so a file can claim more
 * or fewer than it holds. The weighted, textured and degenerate samples all start from SmallKm1,
 * so a change there reaches them too.
 */
#include "support/km1_file.h"

#include <fstream>
#include <limits>

#include "foundation/functions.h"

namespace kx::test {

namespace {

void Point(ByteWriter& w, const Km1Point& p) {
    for (float c : p) w.F32(c);
}

void Indices(ByteWriter& w, const std::vector<int32_t>& indices,
             std::optional<int32_t> count = std::nullopt) {
    // With count 5 and two indices, the file states 5 and then holds two values.
    w.I32(count.value_or(static_cast<int32_t>(indices.size())));
    for (int32_t i : indices) w.I32(i);
}

void Face(ByteWriter& w, const Km1Face& face) {
    w.I32(face.reserved);
    // Vertex and normal alternate per corner: vertices 1, 2, 3 with normals 3, 2, 1 are stored as
    // 1, 3, 2, 2, 3, 1.
    for (int k = 0; k < 3; ++k) w.I32(face.vertex[k]).I32(face.normal[k]);
    w.I32(face.mappingCount.value_or(static_cast<int32_t>(face.mappings.size())));
    for (const Km1Mapping& m : face.mappings) {
        // A mapping takes 16 + 2 + 24 = 42 bytes; no padding follows the two single bytes.
        for (uint32_t word : m.reservedWords) w.U32(word);
        for (uint8_t byte : m.reservedBytes) w.U8(byte);
        for (float c : m.uv) w.F32(c);
    }
}

void Bone(ByteWriter& w, const Km1Bone& b) {
    // reservedB goes before reservedA here, unlike in materials and textures.
    w.CString(b.name).U32(b.boneID).I32(b.reservedB).I32(b.reservedA);
    w.I32(b.nextSibling).I32(b.firstChild);
    Point(w, b.origin);
    Point(w, b.target);
    Point(w, b.upPoint);
    Indices(w, b.vertices, b.vertexCount);
}

// Writes one section as a count followed by its items. The section value only selects the count
// override; the position in the file comes from the order of the Write calls. It keeps references,
// so the writer and the fields must outlive it.
class SectionWriter {
  public:
    SectionWriter(ByteWriter& w, const Km1Fields& f) : w_(w), f_(f) {}
    template <typename List, typename Each>
    void Write(Km1Section s, const List& list, Each each) {
        w_.I32(f_.counts[static_cast<size_t>(s)].value_or(static_cast<int32_t>(list.size())));
        for (const auto& item : list) each(item);
    }

  private:
    ByteWriter& w_;
    const Km1Fields& f_;
};

// Derives reserved values from the seed so that mappings can be told apart: seed 1 gives words
// 0xA0000010 to 0xA0000013, bytes 0xB1 and 0xC1, and uv 1, 1, 2, 1, 1.5, 2.
Km1Mapping Mapping(uint32_t seed) {
    Km1Mapping m;
    for (uint32_t k = 0; k < 4; ++k) m.reservedWords[k] = 0xA0000000u + seed * 16 + k;
    m.reservedBytes[0] = static_cast<uint8_t>(0xB0 + seed);
    m.reservedBytes[1] = static_cast<uint8_t>(0xC0 + seed);
    const float uv[6] = {0, 0, 1, 0, 0.5f, 1};
    for (int k = 0; k < 6; ++k) m.uv[k] = uv[k] + static_cast<float>(seed);
    return m;
}

}  // namespace

std::vector<uint8_t> BuildKm1(const Km1Fields& f) {
    ByteWriter w;
    w.Text(f.magic, 4);
    SectionWriter s(w, f);
    s.Write(Km1Section::kPositions, f.positions, [&](const Km1Point& p) { Point(w, p); });
    s.Write(Km1Section::kNormals, f.normals, [&](const Km1Point& p) { Point(w, p); });
    s.Write(Km1Section::kNormalLists, f.normalLists,
            [&](const std::vector<int32_t>& list) { Indices(w, list); });
    s.Write(Km1Section::kFaces, f.faces, [&](const Km1Face& face) { Face(w, face); });
    s.Write(Km1Section::kMaterials, f.materials, [&](const Km1Material& m) {
        Point(w, m.color);
        Point(w, m.reservedVector);
        w.I32(m.reservedA).I32(m.reservedB);
    });
    s.Write(Km1Section::kTextures, f.textures,
            [&](const Km1Texture& t) { w.CString(t.fileName).U16(t.reservedA).U16(t.reservedB); });
    s.Write(Km1Section::kBones, f.bones, [&](const Km1Bone& b) { Bone(w, b); });
    s.Write(Km1Section::kTextureGroups, f.textureGroups, [&](const Km1TextureGroup& g) {
        // Counts inside a group come straight from the list sizes, except that the section's own
        // count can be overridden.
        w.I32(g.textureIndex).I32(static_cast<int32_t>(g.materialGroups.size()));
        for (const Km1MaterialGroup& m : g.materialGroups) {
            w.I32(m.materialIndex);
            Indices(w, m.faceIndices);
        }
    });
    if (f.weights) {
        const Km1Weights& weights = *f.weights;
        w.Text(weights.magic, 4);
        w.I32(weights.vertexCount.value_or(static_cast<int32_t>(weights.vertices.size())));
        for (const auto& influences : weights.vertices) {
            // The influence count is a single byte, so a list may hold at most 255 entries for
            // count and pairs to agree.
            w.U8(static_cast<uint8_t>(influences.size()));
            for (const Km1Influence& i : influences) w.I32(i.bone).F32(i.weight);
        }
    }
    return w.bytes;
}

Km1Fields EmptyKm1() {
    return Km1Fields{};
}

Km1Fields SmallKm1() {
    Km1Fields f;
    f.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    f.normals = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    f.normalLists = {{0}, {1}, {2}, {3}};
    Km1Face a;
    a.reserved = 0x11;
    a.vertex[0] = 0, a.vertex[1] = 1, a.vertex[2] = 2;
    a.normal[0] = 0, a.normal[1] = 1, a.normal[2] = 2;
    a.mappings = {Mapping(1)};
    Km1Face b;
    b.reserved = 0x22;
    b.vertex[0] = 1, b.vertex[1] = 2, b.vertex[2] = 3;
    // The normals run against the vertex order, so swapping the two index lists changes the
    // result.
    b.normal[0] = 3, b.normal[1] = 2, b.normal[2] = 1;
    b.mappings = {Mapping(2)};
    f.faces = {a, b};
    f.materials = {{{1, 0, 0}, {0.25f, 0.5f, 0.75f}, 0x33, 0x44},
                   {{0, 1, 0}, {-1, -2, -3}, 0x55, 0x66}};
    // The initialisers are positional: after the ID come reservedB, reservedA, nextSibling and
    // firstChild. The root's first child is 1, arm's next sibling is 2, and leg's -1 ends the
    // chain.
    Km1Bone root{"root", 0x1001, 0x71, 0x72, -1, 1, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0}, {}};
    Km1Bone arm{"arm", 0x1002, 0x73, 0x74, 2, -1, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1}, {}};
    Km1Bone leg{"leg", 0x1003, 0x75, 0x76, -1, -1, {0, 0, 1}, {0, 0, 2}, {0, 1, 1}, {2, 3}, {}};
    f.bones = {root, arm, leg};
    f.textureGroups = {{-1, {{0, {0, 1}}}}};
    return f;
}

Km1Fields WeightedKm1() {
    Km1Fields f = SmallKm1();
    f.weights = Km1Weights{};
    // One entry per position, as the written vertex count is taken from this list. In the last
    // entry bone 2 appears twice, 0.4 + 0.1 = 0.5, and only that sum makes it outweigh the others
    // clearly.
    f.weights->vertices = {{{0, 1.0f}},
                           {{1, 0.75f}, {0, 0.25f}},
                           {{2, 0.5f}, {1, 0.25f}, {0, 0.25f}},
                           {{2, 0.4f}, {0, 0.3f}, {1, 0.2f}, {2, 0.1f}}};
    return f;
}

Km1Fields DegenerateBonesKm1() {
    Km1Fields f = SmallKm1();
    for (Km1Bone& bone : f.bones) bone.boneID = io::functions::ComputeID(bone.name);
    f.bones[0].target = f.bones[0].origin;
    // Only x becomes NaN; y and z stay finite, so a check of those two alone would not notice this
    // bone.
    f.bones[1].origin[0] = std::numeric_limits<float>::quiet_NaN();
    return f;
}

Km1Fields TexturedKm1(const std::string& image) {
    Km1Fields f = SmallKm1();
    f.textures = {{image, 0x0102, 0x0304}};
    // The untextured group stays in front and still lists face 1, so that face belongs to both
    // groups.
    f.textureGroups.push_back({0, {{1, {1}}}});
    return f;
}

bool WriteKm3(const std::string& path, const std::vector<std::string>& lines) {
    // Binary mode keeps each "\n" a single byte on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < lines.size(); ++i) out << (i ? "\n" : "") << lines[i];
    // A failed open or write leaves the stream in a failed state, so this one result covers both.
    // An empty list writes an empty file and still succeeds.
    return static_cast<bool>(out.flush());
}

}  // namespace kx::test
