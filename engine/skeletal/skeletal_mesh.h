// The shared, unchanging part of one skinned piece of a character: bind-pose positions and
// normals, textured triangles, draw colours, texture images, the grouping of triangles for
// drawing, and the bones that carry the vertices. Read from a km1 file, owned by the graphics
// server and borrowed by skeletal models and their mesh states; after loading only the texture
// entries change.
//
// Skinning is rigid unless the file carries weights: a vertex follows the one bone whose vertex
// list names it, and a normal turns with the vertex whose normal list names it. A vertex that
// the weights give two to four influences instead follows the weighted sum of its bones. The
// loader checks every index and the bone tree, so draw and skinning code may index without
// checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math.h"
#include "image/texture.h"

namespace kx::graphics {

// Texture coordinates of one triangle, with fields of the file that nothing reads but that
// travel through load and save unchanged.
struct FaceMapping {
    uint32_t reservedWords[4] = {};
    uint8_t reservedBytes[2] = {};
    math::V2 uv[3];  // u and v of corners 0, 1, 2
};

struct Face {
    int32_t reserved = 0;
    int32_t vertex[3] = {};  // into positions, corners 0, 1, 2
    int32_t normal[3] = {};  // into normals, the same corners
    // Only the first mapping gives texture coordinates; the others are kept for saving.
    std::vector<FaceMapping> mappings;
};

struct Material {
    math::V3 color;  // red, green, blue in 0..1
    math::V3 reservedVector;
    int32_t reservedA = 0;
    int32_t reservedB = 0;
};

// One texture entry: a Texture whose inherited `fileName` is the image name exactly as stored
// in the file (looked for relative to the current directory, then beside the mesh file).
struct MeshTexture : Texture {
    uint16_t reservedA = 0;
    uint16_t reservedB = 0;
};

struct Bone {
    int32_t reservedA = 0;
    int32_t firstChild = -1;   // into bones; -1 for none
    int32_t nextSibling = -1;  // into bones; -1 for none
    math::V3 origin;           // start of the bone in bind pose, model space
    math::V3 target;           // a point on the bone's axis, away from origin
    math::V3 upPoint;          // fixes the bone's roll
    // Computed on load, never stored: BoneSpace of the three points (their look-at transform),
    // and its rigid inverse.
    math::Mat44 toBoneSpace;
    math::Mat44 fromBoneSpace;
    std::vector<int32_t> vertices;  // into positions: the vertices this bone moves
    uint32_t boneID = 0;            // the key motions address the bone by, as stored
    std::string name;
    int32_t reservedB = 0;
};

// What keeps a bone's points from defining its look-at transform. A bone with none of these has
// exactly the look-at of its points.
enum BoneDefect : uint8_t {
    kBoneOriginNotFinite = 1 << 0,
    kBoneTargetNotFinite = 1 << 1,
    kBoneNoDirection = 1 << 2,  // target - origin gives no direction: target = origin, or too short
    kBoneUpNotFinite = 1 << 3,  // the up point is not finite: it gives no roll
};

// The look-at transform of (origin, target, upPoint) where it is finite. Where it is not, each
// step that the points leave undefined is left out instead of turning the whole matrix into NaN:
// no turn onto +Z without a direction, no roll without a finite up point, no move to an origin
// that is not finite. So a zero-length bone turns about its origin in model axes (rolled by its
// up point), and a bone whose origin is not finite has the identity. `defects`, when given,
// receives the BoneDefect bits of the points (0 for a sound bone).
math::Mat44 BoneSpace(const math::V3& origin, const math::V3& target, const math::V3& upPoint,
                      uint8_t* defects = nullptr);
// The BoneDefect bits of a bone's points.
uint8_t BoneDefects(const Bone& bone);

struct MaterialGroup {
    int32_t materialIndex = 0;         // into materials
    std::vector<int32_t> faceIndices;  // into faces
};

struct TextureGroup {
    int32_t textureIndex = -1;  // into textures; -1 draws without a texture
    std::vector<MaterialGroup> materialGroups;
};

// The bones that move one vertex and how much each counts, for meshes skinned by weight: one to
// four influences, the first `count` entries used, bones indexing SkeletalMesh::bones. After
// loading the weights are finite, non-negative and sum to 1 up to rounding (weights that do not
// are divided by their sum as they are read; Save writes them as they are).
struct VertexInfluences {
    uint8_t count = 0;
    int32_t bone[4] = {};
    float weight[4] = {};
};

class SkeletalMesh {
  public:
    std::vector<math::V3> positions;  // bind pose, model space
    std::vector<math::V3> normals;    // an index space of their own
    std::vector<Face> faces;
    std::vector<Material> materials;
    std::vector<MeshTexture> textures;
    std::vector<Bone> bones;  // bone 0 is the root
    // Entry i lists the normals that turn with vertex i.
    std::vector<std::vector<int32_t>> vertexNormalLists;
    std::vector<TextureGroup> textureGroups;  // by texture, then by material
    // Empty for a rigid mesh. Otherwise one entry per position, read from and saved to the
    // optional weights section that follows the file's last section. Save lists every vertex
    // once, by its heaviest bone, whatever the lists in memory hold, so that a reader without
    // weights draws it rigidly there; Load refuses a weights section whose vertices are not
    // listed that way.
    std::vector<VertexInfluences> influences;
    // ComputeID of the path exactly as loaded, unless the graphics server found that identifier
    // taken by another resource and registered the mesh under the next free one.
    uint32_t id = 0;
    std::string path;  // the path the server registered the mesh under; empty otherwise

    // A new mesh the caller owns, or null with the cause in io::LastError. The images are read
    // during the load; generateTextures non-zero also makes their GL textures.
    static SkeletalMesh* Load(const std::string& path, int generateTextures);
    // 1 when the whole file reached the disk; 0 otherwise, leaving no half-written file behind.
    // A mesh that Load would refuse (an index out of range, bone links that are not a tree, a
    // name holding a 0 byte) is not written, so every saved file loads again.
    static int Save(const std::string& path, const SkeletalMesh* mesh);

    // Reads every entry's image in order; 0 at the first that fails, 1 when all succeed.
    int InitTexture(int generate);
    // Makes the GL texture of every entry that has none and frees its pixels.
    void GenerateTexture();
    void DeleteTexture();
};

}  // namespace kx::graphics
