#include "skeletal/skeletal_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

#include "foundation/binary_file.h"
#include "foundation/byte_view.h"
#include "foundation/field_reader.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "image/image_io.h"
#include "platform/file_open.h"

namespace kx::graphics {

namespace {

const io::Magic kMagic = io::Magic::FromText("KXM1");
// The weights section, after the texture groups: this magic, an int32 vertex count equal to the
// position count, then per vertex a uint8 influence count (1..4) and that many (int32 bone,
// float weight) pairs.
const io::Magic kWeightsMagic = io::Magic::FromText("KXW1");
constexpr uint64_t kMinInfluencesBytes = 1 + 4 + 4;  // one influence
constexpr int kMaxInfluences = 4;

// The fewest bytes one element of each section takes in the file; counts are checked against
// them before anything is reserved.
constexpr uint64_t kMinListBytes = 4;  // an empty index list: its count
constexpr uint64_t kMinFaceBytes = 4 + 6 * 4 + 4;
constexpr uint64_t kMappingBytes = 4 * 4 + 2 + 6 * 4;
constexpr uint64_t kMaterialBytes = 2 * 12 + 2 * 4;
constexpr uint64_t kMinTextureBytes = 1 + 2 * 2;            // an empty name and two uint16
constexpr uint64_t kMinBoneBytes = 1 + 5 * 4 + 3 * 12 + 4;  // an empty name, no vertices
constexpr uint64_t kMinGroupBytes = 2 * 4;                  // an index and an empty list
static_assert(kMinFaceBytes == 32 && kMappingBytes == 42);
// Points are read as records: each is its 12 bytes in the file.
static_assert(sizeof(math::V3) == 12);

// Each texture entry is a whole Texture in memory, far larger than its few bytes in the file,
// so the file alone does not bound what the entries cost.
constexpr int32_t kMaxTextures = 1 << 16;
// Skinning walks the tree one call per level; deeper trees are refused rather than risking the
// stack. Real skeletons are a few dozen levels deep.
constexpr int kMaxBoneDepth = 1024;

bool ReadV3(io::FieldReader& in, math::V3& v) {
    return in.Read(v);
}

bool ReadIndex(io::FieldReader& in, int32_t& index) {
    return in.Read(index);
}

bool ReadIndexList(io::FieldReader& in, const char* what, std::vector<int32_t>& indices) {
    return in.ReadRecordList(what, indices, ReadIndex);
}

bool ReadNormalList(io::FieldReader& in, std::vector<int32_t>& list) {
    return ReadIndexList(in, "vertex normal count", list);
}

bool ReadMapping(io::FieldReader& in, FaceMapping& mapping) {
    for (uint32_t& word : mapping.reservedWords) {
        if (!in.Read(word))
            return false;
    }
    for (uint8_t& byte : mapping.reservedBytes) {
        if (!in.Read(byte))
            return false;
    }
    for (math::V2& uv : mapping.uv) {
        if (!in.Read(uv.x) || !in.Read(uv.y))
            return false;
    }
    return true;
}

bool ReadFace(io::FieldReader& in, Face& face) {
    if (!in.Read(face.reserved))
        return false;
    for (int k = 0; k < 3; ++k) {
        if (!in.Read(face.vertex[k]) || !in.Read(face.normal[k]))
            return false;
    }
    return in.ReadList("mapping count", kMappingBytes, face.mappings, ReadMapping);
}

bool ReadMaterial(io::FieldReader& in, Material& m) {
    return in.Read(m.color) && in.Read(m.reservedVector) && in.Read(m.reservedA) &&
           in.Read(m.reservedB);
}

bool ReadTextureEntry(io::FieldReader& in, MeshTexture& texture) {
    return in.Read(texture.fileName) && in.Read(texture.reservedA) && in.Read(texture.reservedB);
}

// The record's fields come in file order, which is not the order of the members.
bool ReadBone(io::FieldReader& in, Bone& bone) {
    if (!in.Read(bone.name) || !in.Read(bone.boneID) || !in.Read(bone.reservedB) ||
        !in.Read(bone.reservedA) || !in.Read(bone.nextSibling) || !in.Read(bone.firstChild) ||
        !in.Read(bone.origin) || !in.Read(bone.target) || !in.Read(bone.upPoint)) {
        return false;
    }
    bone.toBoneSpace = BoneSpace(bone.origin, bone.target, bone.upPoint);
    bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
    return ReadIndexList(in, "bone vertex count", bone.vertices);
}

bool ReadMaterialGroup(io::FieldReader& in, MaterialGroup& m) {
    return in.Read(m.materialIndex) && ReadIndexList(in, "face index count", m.faceIndices);
}

bool ReadTextureGroup(io::FieldReader& in, TextureGroup& group) {
    return in.Read(group.textureIndex) && in.ReadList("material group count", kMinGroupBytes,
                                                      group.materialGroups, ReadMaterialGroup);
}

bool Below(int32_t index, size_t count) {
    return index >= 0 && static_cast<size_t>(index) < count;
}

bool CheckFaces(const SkeletalMesh& mesh) {
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            if (!Below(face.vertex[k], mesh.positions.size()))
                return io::Fail("face %zu: vertex index %d is outside the %zu positions", f,
                                face.vertex[k], mesh.positions.size());
            if (!Below(face.normal[k], mesh.normals.size()))
                return io::Fail("face %zu: normal index %d is outside the %zu normals", f,
                                face.normal[k], mesh.normals.size());
        }
    }
    return true;
}

bool CheckNormalLists(const SkeletalMesh& mesh) {
    for (size_t v = 0; v < mesh.vertexNormalLists.size(); ++v) {
        for (int32_t n : mesh.vertexNormalLists[v]) {
            if (!Below(n, mesh.normals.size()))
                return io::Fail("normal list of vertex %zu: index %d is outside the %zu normals", v,
                                n, mesh.normals.size());
        }
    }
    return true;
}

// Textured groups draw with the first mapping of each face, so such a face needs one.
bool CheckMaterialGroup(const SkeletalMesh& mesh, size_t g, bool textured, const MaterialGroup& m) {
    if (!Below(m.materialIndex, mesh.materials.size()))
        return io::Fail("texture group %zu: material index %d is outside the %zu materials", g,
                        m.materialIndex, mesh.materials.size());
    for (int32_t f : m.faceIndices) {
        if (!Below(f, mesh.faces.size()))
            return io::Fail("texture group %zu: face index %d is outside the %zu faces", g, f,
                            mesh.faces.size());
        if (textured && mesh.faces[static_cast<size_t>(f)].mappings.empty())
            return io::Fail("texture group %zu: face %d is textured but has no mapping", g, f);
    }
    return true;
}

bool CheckGroups(const SkeletalMesh& mesh) {
    for (size_t g = 0; g < mesh.textureGroups.size(); ++g) {
        const TextureGroup& group = mesh.textureGroups[g];
        const bool textured = group.textureIndex != -1;
        if (textured && !Below(group.textureIndex, mesh.textures.size()))
            return io::Fail("texture group %zu: texture index %d is outside the %zu textures", g,
                            group.textureIndex, mesh.textures.size());
        for (const MaterialGroup& m : group.materialGroups) {
            if (!CheckMaterialGroup(mesh, g, textured, m))
                return false;
        }
    }
    return true;
}

// Skinning moves a bone's vertices and the normals listed for them, so a bone vertex needs both.
bool CheckBoneVertices(const SkeletalMesh& mesh) {
    const size_t count = std::min(mesh.positions.size(), mesh.vertexNormalLists.size());
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        for (int32_t v : mesh.bones[b].vertices) {
            if (!Below(v, count))
                return io::Fail(
                    "bone %zu: vertex index %d is outside the %zu positions with normal lists", b,
                    v, count);
        }
    }
    return true;
}

// Following firstChild and nextSibling from bone 0 must reach every bone exactly once, so
// that skinning visits each bone once and never loops.
bool CheckBoneTree(const std::vector<Bone>& bones) {
    if (bones.empty())
        return true;
    std::vector<uint8_t> reached(bones.size(), 0);
    size_t reachedCount = 0;
    struct Chain {
        int32_t first;
        int depth;
    };
    std::vector<Chain> pending{{0, 1}};
    while (!pending.empty()) {
        const Chain chain = pending.back();
        pending.pop_back();
        for (int32_t b = chain.first; b != -1; b = bones[static_cast<size_t>(b)].nextSibling) {
            if (!Below(b, bones.size()))
                return io::Fail("bone link %d is outside the %zu bones", b, bones.size());
            if (reached[static_cast<size_t>(b)])
                return io::Fail("bone %d is reached twice: the bone links are not a tree", b);
            reached[static_cast<size_t>(b)] = 1;
            ++reachedCount;
            const int32_t child = bones[static_cast<size_t>(b)].firstChild;
            if (child == -1)
                continue;
            if (chain.depth >= kMaxBoneDepth)
                return io::Fail("the bone tree is deeper than %d levels", kMaxBoneDepth);
            pending.push_back({child, chain.depth + 1});
        }
    }
    if (reachedCount == bones.size())
        return true;
    size_t missing = 0;
    while (reached[missing]) ++missing;
    return io::Fail("bone %zu is not reached from bone 0", missing);
}

// The bone a vertex's weights pull it by most, a bone named twice with its weights summed; of
// equal pulls, the one named first (the importer names the heaviest first).
int32_t HeaviestBone(const VertexInfluences& in) {
    int32_t heaviest = in.bone[0];
    float most = -1.0f;
    for (int k = 0; k < in.count; ++k) {
        float pull = 0.0f;
        for (int j = 0; j < in.count; ++j) {
            if (in.bone[j] == in.bone[k])
                pull += in.weight[j];
        }
        if (pull > most) {
            heaviest = in.bone[k];
            most = pull;
        }
    }
    return heaviest;
}

// Weights as the loader leaves them: one entry per position (or none), 1..4 influences, bones
// in range, finite non-negative weights with a positive sum.
bool CheckInfluences(const SkeletalMesh& mesh) {
    if (mesh.influences.empty())
        return true;
    if (mesh.influences.size() != mesh.positions.size())
        return io::Fail("weights section: vertex count %zu differs from the %zu positions",
                        mesh.influences.size(), mesh.positions.size());
    for (size_t v = 0; v < mesh.influences.size(); ++v) {
        const VertexInfluences& in = mesh.influences[v];
        if (in.count < 1 || in.count > kMaxInfluences)
            return io::Fail("weights of vertex %zu: influence count %d is outside 1..%d", v,
                            in.count, kMaxInfluences);
        double sum = 0.0;
        for (int k = 0; k < in.count; ++k) {
            if (!Below(in.bone[k], mesh.bones.size()))
                return io::Fail("weights of vertex %zu: bone index %d is outside the %zu bones", v,
                                in.bone[k], mesh.bones.size());
            if (!std::isfinite(in.weight[k]) || in.weight[k] < 0.0f)
                return io::Fail("weights of vertex %zu: weight %g is not finite and non-negative",
                                v, static_cast<double>(in.weight[k]));
            sum += in.weight[k];
        }
        if (!(sum > 0.0))
            return io::Fail("weights of vertex %zu sum to 0", v);
    }
    return true;
}

// With weights, a reader of the base layout sees each vertex only in the bone lists, and the skin
// moves a single-influence vertex by them: so every vertex is listed exactly once, under its
// heaviest bone (the rule Save lists by, applied to the weights as stored). Anything else would
// draw the vertex in one place without the weights and another with them.
bool CheckListedByHeaviest(const SkeletalMesh& mesh) {
    const size_t count = mesh.influences.size();
    std::vector<uint32_t> entries(count, 0), bones(count, 0);
    std::vector<int32_t> listedBy(count, -1);
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        for (const int32_t v : mesh.bones[b].vertices) {
            const auto vertex = static_cast<size_t>(v);
            ++entries[vertex];
            if (listedBy[vertex] != static_cast<int32_t>(b))
                ++bones[vertex];
            listedBy[vertex] = static_cast<int32_t>(b);
        }
    }
    for (size_t v = 0; v < count; ++v) {
        const VertexInfluences& in = mesh.influences[v];
        const int32_t heaviest = HeaviestBone(in);
        if (bones[v] > 1)
            return io::Fail("weights: vertex %zu is in %u bones' lists; its heaviest bone is %d", v,
                            bones[v], heaviest);
        if (entries[v] > 1)
            return io::Fail("weights: vertex %zu is listed %u times under bone %d", v, entries[v],
                            listedBy[v]);
        if (in.count == 1 && listedBy[v] != heaviest)
            return listedBy[v] < 0
                       ? io::Fail("weights: vertex %zu (count 1, bone %d) is in no bone's list", v,
                                  heaviest)
                       : io::Fail("weights: vertex %zu (count 1, bone %d) is listed under bone %d",
                                  v, heaviest, listedBy[v]);
        if (listedBy[v] < 0)
            return io::Fail(
                "weights: blended vertex %zu is in no bone's list; its heaviest bone is %d", v,
                heaviest);
        if (listedBy[v] != heaviest)
            return io::Fail(
                "weights: blended vertex %zu is listed under bone %d; its heaviest bone is %d", v,
                listedBy[v], heaviest);
    }
    return true;
}

// Weights that already sum to 1 up to the rounding of normalised floats are kept as read, so
// that a saved file loads and saves again byte for byte; others are divided by their sum.
void NormaliseWeights(VertexInfluences& in) {
    double sum = 0.0;
    for (int k = 0; k < in.count; ++k) sum += in.weight[k];
    if (std::fabs(sum - 1.0) <= kMaxInfluences * static_cast<double>(FLT_EPSILON))
        return;
    for (int k = 0; k < in.count; ++k) in.weight[k] = static_cast<float>(in.weight[k] / sum);
}

// The longest record an influence count byte can announce: the byte and 255 (bone, weight)
// pairs. It bounds the bytes a section of n records can take.
constexpr uint64_t kInfluencePairBytes = 4 + 4;
constexpr uint64_t kLongestInfluencesBytes = 1 + 255 * kInfluencePairBytes;

// Whether count records, each its influence count byte and that many pairs, lie within bytes.
bool RecordsFit(const io::ByteView& bytes, int64_t count) {
    int64_t at = 0;
    for (int64_t v = 0; v < count; ++v) {
        if (!bytes.Holds(at, 1, 1))
            return false;
        at += 1 + int64_t(bytes.U8(at)) * int64_t(kInfluencePairBytes);
    }
    return at <= bytes.Size();
}

// One record of a section whose records fit its bytes.
bool ReadInfluences(const io::ByteView& bytes, int64_t& at, size_t vertex, VertexInfluences& v) {
    v.count = bytes.U8(at++);
    if (v.count < 1 || v.count > kMaxInfluences)
        return io::Fail("weights of vertex %zu: influence count %d is outside 1..%d", vertex,
                        v.count, kMaxInfluences);
    for (int k = 0; k < v.count; ++k, at += int64_t(kInfluencePairBytes)) {
        v.bone[k] = bytes.I32(at);
        v.weight[k] = bytes.F32(at + 4);
    }
    return true;
}

// Bytes after the base sections are not part of that layout, and they stay unread unless they
// hold a whole weights section: its magic, a vertex count equal to the position count, and that
// many records within the bytes that follow. Anything else (other bytes that happen to begin
// with the magic) loads as if it were absent; a whole section with a bad record fails the load.
bool ReadWeights(io::FieldReader& in, SkeletalMesh& mesh) {
    if (in.BytesLeft() < sizeof(kWeightsMagic.value) + sizeof(int32_t))
        return true;
    io::Magic found;
    int32_t count = 0;
    if (!in.Read(found) || !(found == kWeightsMagic) || !in.Read(count))
        return true;
    if (count < 0 || static_cast<size_t>(count) != mesh.positions.size() ||
        !in.Holds(count, kMinInfluencesBytes))
        return true;
    const uint64_t most = std::min<uint64_t>(in.BytesLeft(), count * kLongestInfluencesBytes);
    std::vector<uint8_t> bytes(static_cast<size_t>(most));
    if (!in.ReadBlock(bytes.data(), most))
        return false;
    const io::ByteView records(bytes.data(), bytes.size());
    if (!RecordsFit(records, count))
        return true;
    mesh.influences.resize(static_cast<size_t>(count));
    int64_t at = 0;
    for (size_t v = 0; v < mesh.influences.size(); ++v) {
        if (!ReadInfluences(records, at, v, mesh.influences[v]))
            return false;
    }
    if (!CheckInfluences(mesh) || !CheckListedByHeaviest(mesh))
        return false;
    for (VertexInfluences& v : mesh.influences) NormaliseWeights(v);
    return true;
}

// What draw and skinning code rely on without checking. Load refuses a mesh that breaks it, and
// Save refuses to write one, so every saved file loads again.
bool CheckMesh(const SkeletalMesh& mesh) {
    return CheckFaces(mesh) && CheckNormalLists(mesh) && CheckGroups(mesh) &&
           CheckBoneVertices(mesh) && CheckBoneTree(mesh.bones) && CheckInfluences(mesh);
}

bool ReadGeometry(io::FieldReader& in, SkeletalMesh& mesh) {
    return in.ReadRecordList("position count", mesh.positions, ReadV3) &&
           in.ReadRecordList("normal count", mesh.normals, ReadV3) &&
           in.ReadList("vertex normal list count", kMinListBytes, mesh.vertexNormalLists,
                       ReadNormalList) &&
           in.ReadList("face count", kMinFaceBytes, mesh.faces, ReadFace) &&
           in.ReadList("material count", kMaterialBytes, mesh.materials, ReadMaterial) &&
           in.ReadList("texture count", kMinTextureBytes, mesh.textures, ReadTextureEntry,
                       kMaxTextures);
}

bool ReadSkeleton(io::FieldReader& in, SkeletalMesh& mesh) {
    return in.ReadList("bone count", kMinBoneBytes, mesh.bones, ReadBone) &&
           in.ReadList("texture group count", kMinGroupBytes, mesh.textureGroups,
                       ReadTextureGroup) &&
           CheckMesh(mesh) && ReadWeights(in, mesh);
}

// A count is written as an int32, and a string ends at its first 0 byte.
bool Countable(size_t count, const char* what) {
    if (count <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return true;
    return io::Fail("%s %zu does not fit in a count", what, count);
}

bool Storable(const std::string& text, const char* what) {
    if (std::memchr(text.data(), 0, text.size()) == nullptr)
        return true;
    return io::Fail("%s holds a 0 byte and would not read back", what);
}

bool CheckSavable(const SkeletalMesh& mesh) {
    if (!Countable(mesh.positions.size(), "position count") ||
        !Countable(mesh.normals.size(), "normal count") ||
        !Countable(mesh.vertexNormalLists.size(), "vertex normal list count") ||
        !Countable(mesh.faces.size(), "face count") ||
        !Countable(mesh.materials.size(), "material count") ||
        !Countable(mesh.textures.size(), "texture count") ||
        !Countable(mesh.bones.size(), "bone count") ||
        !Countable(mesh.textureGroups.size(), "texture group count")) {
        return false;
    }
    for (const MeshTexture& texture : mesh.textures) {
        if (!Storable(texture.fileName, "a texture file name"))
            return false;
    }
    for (const Bone& bone : mesh.bones) {
        if (!Storable(bone.name, "a bone name"))
            return false;
    }
    // Inner lists are bounded by the sizes above only in files; in memory they may be anything.
    for (const auto& list : mesh.vertexNormalLists) {
        if (!Countable(list.size(), "vertex normal count"))
            return false;
    }
    for (const Face& face : mesh.faces) {
        if (!Countable(face.mappings.size(), "mapping count"))
            return false;
    }
    for (const Bone& bone : mesh.bones) {
        if (!Countable(bone.vertices.size(), "bone vertex count"))
            return false;
    }
    for (const TextureGroup& group : mesh.textureGroups) {
        if (!Countable(group.materialGroups.size(), "material group count"))
            return false;
        for (const MaterialGroup& m : group.materialGroups) {
            if (!Countable(m.faceIndices.size(), "face index count"))
                return false;
        }
    }
    return true;
}

int32_t Count(size_t n) {
    return static_cast<int32_t>(n);
}

void WriteIndices(io::BinaryFile& file, const std::vector<int32_t>& indices) {
    file << Count(indices.size());
    for (int32_t index : indices) file << index;
}

void WriteFace(io::BinaryFile& file, const Face& face) {
    file << face.reserved;
    for (int k = 0; k < 3; ++k) file << face.vertex[k] << face.normal[k];
    file << Count(face.mappings.size());
    for (const FaceMapping& mapping : face.mappings) {
        for (uint32_t word : mapping.reservedWords) file << word;
        for (uint8_t byte : mapping.reservedBytes) file << byte;
        for (const math::V2& uv : mapping.uv) file << uv.x << uv.y;
    }
}

// The bones' vertex lists as a file holds them. A reader of the base layout knows a weighted
// vertex only from them, so in a mesh with weights each vertex is listed once, by its heaviest
// bone: the lists keep their order without the vertices they should not hold, and a vertex its
// heaviest bone does not list yet comes after the others, in vertex order. A rigid mesh's lists
// are written as they are.
class SavedBoneVertices {
  public:
    // False, with the cause, when a vertex that must be listed has no normal list (Load would
    // refuse the file). Call after CheckMesh.
    bool Prepare(const SkeletalMesh& mesh) {
        mesh_ = &mesh;
        lists_.clear();
        if (mesh.influences.empty())
            return true;
        const size_t count = mesh.influences.size();
        std::vector<int32_t> heaviest(count);
        for (size_t v = 0; v < count; ++v) heaviest[v] = HeaviestBone(mesh.influences[v]);
        std::vector<uint8_t> listed(count, 0);
        lists_.resize(mesh.bones.size());
        for (size_t b = 0; b < mesh.bones.size(); ++b) {
            for (const int32_t v : mesh.bones[b].vertices) {
                const auto vertex = static_cast<size_t>(v);
                if (heaviest[vertex] == static_cast<int32_t>(b) && !listed[vertex]) {
                    lists_[b].push_back(v);
                    listed[vertex] = 1;
                }
            }
        }
        for (size_t v = 0; v < count; ++v) {
            if (listed[v])
                continue;
            if (v >= mesh.vertexNormalLists.size())
                return io::Fail(
                    "weights of vertex %zu: bone %d cannot list it, only %zu vertices have normal "
                    "lists",
                    v, heaviest[v], mesh.vertexNormalLists.size());
            lists_[static_cast<size_t>(heaviest[v])].push_back(static_cast<int32_t>(v));
        }
        return true;
    }
    const std::vector<int32_t>& Of(size_t bone) const {
        return lists_.empty() ? mesh_->bones[bone].vertices : lists_[bone];
    }

  private:
    const SkeletalMesh* mesh_ = nullptr;
    std::vector<std::vector<int32_t>> lists_;
};

void WriteBone(io::BinaryFile& file, const Bone& bone, const std::vector<int32_t>& vertices) {
    file << bone.name << bone.boneID << bone.reservedB << bone.reservedA << bone.nextSibling
         << bone.firstChild << bone.origin << bone.target << bone.upPoint;
    WriteIndices(file, vertices);
}

// Nothing for a rigid mesh, so that its file is exactly the base layout.
void WriteWeights(io::BinaryFile& file, const std::vector<VertexInfluences>& influences) {
    if (influences.empty())
        return;
    file << kWeightsMagic << Count(influences.size());
    for (const VertexInfluences& v : influences) {
        file << v.count;
        for (int k = 0; k < v.count; ++k) file << v.bone[k] << v.weight[k];
    }
}

// Everything after the magic.
void WriteMesh(io::BinaryFile& file, const SkeletalMesh& mesh,
               const SavedBoneVertices& boneVertices) {
    file << Count(mesh.positions.size());
    for (const math::V3& p : mesh.positions) file << p;
    file << Count(mesh.normals.size());
    for (const math::V3& n : mesh.normals) file << n;
    file << Count(mesh.vertexNormalLists.size());
    for (const auto& list : mesh.vertexNormalLists) WriteIndices(file, list);
    file << Count(mesh.faces.size());
    for (const Face& face : mesh.faces) WriteFace(file, face);
    file << Count(mesh.materials.size());
    for (const Material& m : mesh.materials)
        file << m.color << m.reservedVector << m.reservedA << m.reservedB;
    file << Count(mesh.textures.size());
    for (const MeshTexture& t : mesh.textures) file << t.fileName << t.reservedA << t.reservedB;
    file << Count(mesh.bones.size());
    for (size_t b = 0; b < mesh.bones.size(); ++b)
        WriteBone(file, mesh.bones[b], boneVertices.Of(b));
    file << Count(mesh.textureGroups.size());
    for (const TextureGroup& group : mesh.textureGroups) {
        file << group.textureIndex << Count(group.materialGroups.size());
        for (const MaterialGroup& m : group.materialGroups) {
            file << m.materialIndex;
            WriteIndices(file, m.faceIndices);
        }
    }
    WriteWeights(file, mesh.influences);
}

// Where the texture found at `opened` is: two names that lead to the same file give the same
// key, so the file is decoded once.
std::string SameFileKey(const std::string& opened) {
    std::error_code ec;
    const std::filesystem::path path = platform::PathOf(opened);
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return platform::Utf8Of(ec ? path.lexically_normal() : canonical);
}

// Gives `to` the image `from` holds: sides, byte order, BMP palette and masks, and its own copy
// of the pixels, within what is left of the mesh texture budget.
bool CopyImage(const Texture& from, Texture& to, int64_t left) {
    if (!image::CheckImageSize("texture", from.width, from.height,
                               image::ImageBudget::ForMesh(left)))
        return false;
    const size_t bytes = size_t(from.width) * size_t(from.height) * 4;
    to.pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (!to.pixels)
        return io::Fail("not enough memory for a copy of a %dx%d image", from.width, from.height);
    std::memcpy(to.pixels.get(), from.pixels.get(), bytes);
    to.width = from.width;
    to.height = from.height;
    to.redFirst = from.redFirst;
    std::memcpy(to.palette, from.palette, sizeof to.palette);
    to.redMask = from.redMask;
    to.greenMask = from.greenMask;
    to.blueMask = from.blueMask;
    return true;
}

// Reads each texture the mesh names: on Load (namingPath the mesh file) as written, else beside
// the mesh file; on InitTexture (no naming path) from where Load found it. The names stay as the
// file gave them, so that Save writes them back unchanged. Each entry owns its pixels, so
// entries that lead to one file decode it once and the later ones copy it; the pixels of all the
// entries together stay within the mesh texture budget, each image checked from its header
// before it is decoded. The GL textures are made once every entry has its image, since making
// one frees the pixels a later entry may copy.
int ReadTextures(SkeletalMesh& mesh, const std::string& namingPath, int generate) {
    const int64_t budget = image::GetMeshTextureBudget();
    int64_t used = 0;
    std::unordered_map<std::string, size_t> decodedAt;  // same-file key -> entry
    size_t read = 0;
    auto upload = [&] {
        if (generate) {
            for (size_t i = 0; i < read; ++i) mesh.textures[i].Upload();
        }
    };
    for (MeshTexture& texture : mesh.textures) {
        io::ClearLastError();
        const std::string name = texture.fileName;
        const std::string opened = texture.LocateFile(namingPath);
        const std::string key = SameFileKey(opened);
        const auto decoded = decodedAt.find(key);
        bool loaded = false;
        if (decoded != decodedAt.end()) {
            texture.pixels.reset();
            loaded = CopyImage(mesh.textures[decoded->second], texture, budget - used);
        } else {
            loaded = texture.LoadImage(opened, image::ImageBudget::ForMesh(budget - used));
            if (loaded)
                decodedAt.emplace(key, read);
        }
        texture.fileName = name;
        if (!loaded) {
            std::error_code ec;
            if (!std::filesystem::exists(platform::PathOf(opened), ec) && !ec)
                io::SetLastError(
                    "not found (looked in %s)",
                    io::functions::PlacesLooked(namingPath.empty() ? opened : name, namingPath)
                        .c_str());
            else if (io::LastError()[0] == '\0')
                io::SetLastError("cannot read the image");
            io::PrefixLastError(("texture " + name).c_str());
            upload();
            return 0;
        }
        used += int64_t(texture.width) * texture.height;
        ++read;
    }
    upload();
    return 1;
}

bool Finite(const math::V3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const math::Mat44& m) {
    for (const math::V4& row : m.row) {
        if (!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z))
            return false;
    }
    return true;
}

}  // namespace

// The look-at's own steps (Mat44::LookAt), each one taken only where it is defined.
math::Mat44 BoneSpace(const math::V3& origin, const math::V3& target, const math::V3& upPoint,
                      uint8_t* defects) {
    const math::Mat44 lookAt = math::Mat44::LookAt(origin, target, upPoint);
    uint8_t found = 0;
    if (defects)
        *defects = found;
    if (Finite(lookAt))
        return lookAt;
    if (!Finite(origin))
        found |= kBoneOriginNotFinite;
    if (!Finite(target))
        found |= kBoneTargetNotFinite;
    math::Mat44 m;
    const math::V3 direction = math::Normalized(target - origin);
    if (Finite(direction))
        m = math::Mat44::RotationBetween(direction, math::V3(0, 0, 1));
    else if (found == 0)
        found |= kBoneNoDirection;
    const math::V3 v = (upPoint - origin) * m;
    const float phi = std::atan2(-v.x, v.y);
    if (std::isfinite(phi)) {
        if (phi != 0.0f)
            m.RotateZ(-phi);
    } else if (Finite(origin)) {
        found |= kBoneUpNotFinite;
    }
    const math::V3 moved = -origin * m;
    if (Finite(moved))
        m.SetTranslation(moved);
    if (defects)
        *defects = found;
    // Finite points whose arithmetic overflows still get a defined frame.
    return Finite(m) ? m : math::Mat44Identity;
}

uint8_t BoneDefects(const Bone& bone) {
    uint8_t defects = 0;
    BoneSpace(bone.origin, bone.target, bone.upPoint, &defects);
    return defects;
}

// A file that ends early fails the load at the first field it cuts, and every count is checked
// against the bytes left before its container is sized. The images are read after the texture
// entries and before the bones, so a missing image fails the load before any bone is read.
SkeletalMesh* SkeletalMesh::Load(const std::string& path, int generateTextures) {
    auto mesh = io::LoadBinary(path, kMagic, "skeletal mesh", [&](io::FieldReader& in) {
        auto read = std::make_unique<SkeletalMesh>();
        read->id = io::functions::ComputeID(path);
        if (!ReadGeometry(in, *read) || !ReadTextures(*read, path, generateTextures) ||
            !ReadSkeleton(in, *read)) {
            io::PrefixLastError(path.c_str());
            read.reset();
        }
        return read;
    });
    return mesh.release();
}

int SkeletalMesh::Save(const std::string& path, const SkeletalMesh* mesh) {
    SavedBoneVertices boneVertices;
    auto savable = [&](const SkeletalMesh& m) {
        if (CheckMesh(m) && CheckSavable(m) && boneVertices.Prepare(m))
            return true;
        io::PrefixLastError(path.c_str());
        return false;
    };
    auto write = [&](io::BinaryFile& file, const SkeletalMesh& m) {
        WriteMesh(file, m, boneVertices);
    };
    return io::SaveBinary(path, kMagic, "mesh", mesh, savable, write);
}

int SkeletalMesh::InitTexture(int generate) {
    return ReadTextures(*this, std::string(), generate);
}

void SkeletalMesh::GenerateTexture() {
    for (MeshTexture& texture : textures) texture.Upload();
}

void SkeletalMesh::DeleteTexture() {
    for (MeshTexture& texture : textures) texture.DeleteGL();
}

}  // namespace kx::graphics
