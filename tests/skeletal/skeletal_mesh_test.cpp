/*
 * Builds small KM1 mesh files in memory, writes them to a scratch folder and checks what
 * SkeletalMesh makes of them on load and save. Most tests start from a valid set of fields, change
 * one thing, and go through Write and Load of the fixture. A failed load gives a null mesh and a
 * failed save returns 0, and both leave their cause in kx::io::LastError(), so the cause has to be
 * read before another load or save. The table of bad files feeds one parameterised test, while the
 * texture tests record GL calls instead of drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "skeletal/skeletal_mesh.h"
#include "support/file_size_limit.h"
#include "support/gl_recorder.h"
#include "support/km1_file.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"

namespace {

using kx::graphics::Bone;
using kx::graphics::SkeletalMesh;
using kx::math::Mat44;
using kx::math::V3;
using namespace kx::test;

// GoogleTest builds a new fixture object for each test, so each test has its own scratch folder
// and the fixed file names below cannot clash between tests.
class SkeletalMeshFile : public testing::Test {
  protected:
    ScratchDir dir;

    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void.
    // The path comes back even if the save failed. A second call with the same name in one test
    // writes to the same path again.
    std::string Write(const Km1Fields& fields, const std::string& name = "mesh.km1") {
        const std::string path = dir.Path(name);
        EXPECT_TRUE(ByteWriter{BuildKm1(fields)}.Save(path));
        return path;
    }
    // Always goes through mesh.km1, so a test that needs the path itself calls Write and
    // SkeletalMesh::Load separately. The raw pointer from the loader is owned by the result, which
    // is null when the load failed.
    std::unique_ptr<SkeletalMesh> Load(const Km1Fields& fields, int generate = 0) {
        return std::unique_ptr<SkeletalMesh>(SkeletalMesh::Load(Write(fields), generate));
    }
    // A texture entry naming a real image in the scratch folder.
    std::string Image(const std::string& name = "skin.bmp") {
        const std::string path = dir.Path(name);
        EXPECT_TRUE(WriteTinyBmp(path));
        return path;
    }
};

// Compares the bytes, not the values: 0.0f and -0.0f count as different, and a NaN equals a NaN
// with the same bits. That is stricter than operator== on floats and suits matrices that must be
// reproduced exactly.
bool SameBits(const Mat44& a, const Mat44& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(SkeletalMeshFile, LoadReadsEverySectionInFileOrder) {
    const Km1Fields fields = SmallKm1();
    const std::string path = Write(fields);
    std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
    ASSERT_TRUE(mesh) << kx::io::LastError();
    EXPECT_EQ(mesh->id, kx::io::functions::ComputeID(path));
    // The count has to be an ASSERT, since the element accesses after it would run past the vector
    // if the size were wrong.
    ASSERT_EQ(mesh->positions.size(), 4u);
    EXPECT_EQ(mesh->positions[3], V3(0, 0, 1));
    EXPECT_EQ(mesh->normals[3], V3(0, 0, -1));
    EXPECT_EQ(mesh->vertexNormalLists[2], std::vector<int32_t>{2});
    ASSERT_EQ(mesh->faces.size(), 2u);
    const auto& face = mesh->faces[1];
    EXPECT_EQ(face.reserved, 0x22);
    EXPECT_EQ(face.vertex[2], 3);
    EXPECT_EQ(face.normal[0], 3);
    ASSERT_EQ(face.mappings.size(), 1u);
    EXPECT_EQ(face.mappings[0].reservedWords[3], 0xA0000023u);
    EXPECT_EQ(face.mappings[0].reservedBytes[1], 0xC2);
    EXPECT_EQ(face.mappings[0].uv[2].x, 2.5f);
    EXPECT_EQ(face.mappings[0].uv[2].y, 3.0f);
    EXPECT_EQ(mesh->materials[1].color, V3(0, 1, 0));
    EXPECT_EQ(mesh->materials[1].reservedVector, V3(-1, -2, -3));
    EXPECT_EQ(mesh->materials[1].reservedB, 0x66);
    // The bone record stores nextSibling before firstChild, and reservedB before reservedA.
    ASSERT_EQ(mesh->bones.size(), 3u);
    const Bone& arm = mesh->bones[1];
    EXPECT_EQ(arm.name, "arm");
    EXPECT_EQ(arm.boneID, 0x1002u);
    EXPECT_EQ(arm.reservedB, 0x73);
    EXPECT_EQ(arm.reservedA, 0x74);
    // The links describe a tree in first-child, next-sibling form, with -1 for no link. Here bone
    // 0 has firstChild 1 and bone 1 has nextSibling 2, so bones 1 and 2 are both children of bone
    // 0.
    EXPECT_EQ(arm.nextSibling, 2);
    EXPECT_EQ(arm.firstChild, -1);
    EXPECT_EQ(mesh->bones[0].firstChild, 1);
    EXPECT_EQ(arm.upPoint, V3(1, 1, 0));
    EXPECT_EQ(mesh->bones[2].vertices, (std::vector<int32_t>{2, 3}));
    ASSERT_EQ(mesh->textureGroups.size(), 1u);
    // A texture index of -1 marks a group without a texture. It is the one negative value the
    // loader takes; -2 is refused in the table of bad files.
    EXPECT_EQ(mesh->textureGroups[0].textureIndex, -1);
    EXPECT_EQ(mesh->textureGroups[0].materialGroups[0].faceIndices, (std::vector<int32_t>{0, 1}));
}

TEST_F(SkeletalMeshFile, BoneSpaceLooksAlongTheBoneAndBack) {
    const auto mesh = Load(SmallKm1());
    ASSERT_TRUE(mesh) << kx::io::LastError();
    for (const Bone& bone : mesh->bones) {
        SCOPED_TRACE(bone.name);
        // The matrix must match a LookAt of the bone's three points to the last bit, so a change
        // in how either side orders its float operations can fail here even if the result is
        // nearly equal.
        EXPECT_TRUE(
            SameBits(bone.toBoneSpace, Mat44::LookAt(bone.origin, bone.target, bone.upPoint)));
        EXPECT_TRUE(SameBits(bone.fromBoneSpace, bone.toBoneSpace.RigidInverse()));
        // Points are row vectors, so the matrix stands on the right, and in a chain the leftmost
        // matrix is applied first.
        const V3 origin = bone.origin * bone.toBoneSpace;
        const V3 target = bone.target * bone.toBoneSpace;
        const V3 up = bone.upPoint * bone.toBoneSpace;
        // This is a squared length, so 1e-10 allows a distance of about 1e-5, the same tolerance
        // as the single coordinates below.
        EXPECT_NEAR(origin.LengthSquared(), 0.0f, 1e-10f);
        EXPECT_NEAR(target.x, 0.0f, 1e-5f);
        EXPECT_NEAR(target.y, 0.0f, 1e-5f);
        // In bone space the origin sits at zero and the target on the positive z axis. The up
        // point only has to lie in the half plane x = 0, y > 0; its z is left open because it need
        // not be at a right angle to the bone.
        EXPECT_GT(target.z, 0.0f);
        EXPECT_NEAR(up.x, 0.0f, 1e-5f);
        EXPECT_GT(up.y, 0.0f);
        // An arbitrary point off all axes goes into bone space and back, which would show a wrong
        // rotation or translation in the inverse that a point on the bone could hide.
        const V3 back = (V3(0.3f, -2, 5) * bone.toBoneSpace) * bone.fromBoneSpace;
        EXPECT_NEAR(back.x, 0.3f, 1e-5f);
        EXPECT_NEAR(back.y, -2.0f, 1e-5f);
        EXPECT_NEAR(back.z, 5.0f, 1e-5f);
    }
}

TEST_F(SkeletalMeshFile, SaveAfterLoadGivesTheSameBytes) {
    const std::string image = Image();
    // A face may carry more than one mapping, and this case gives face 1 a second one with its own
    // reserved values, so dropping or reordering mappings changes the saved bytes.
    Km1Fields twoMappings = SmallKm1();
    Km1Mapping second;
    second.reservedWords[0] = 0xDEADBEEF;
    second.reservedBytes[1] = 0x7F;
    second.uv[4] = -8.5f;
    twoMappings.faces[1].mappings.push_back(second);
    const std::pair<const char*, Km1Fields> cases[] = {{"small", SmallKm1()},
                                                       {"textured", TexturedKm1(image)},
                                                       {"empty", EmptyKm1()},
                                                       {"two mappings", twoMappings}};
    for (const auto& [name, fields] : cases) {
        SCOPED_TRACE(name);
        const std::string path = Write(fields);
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
        ASSERT_TRUE(mesh) << kx::io::LastError();
        const std::string copy = dir.Path("copy.km1");
        ASSERT_EQ(SkeletalMesh::Save(copy, mesh.get()), 1) << kx::io::LastError();
        // The expected bytes are built again from the fields, so the reserved values must survive
        // the load although nothing here interprets them.
        EXPECT_EQ(ReadFileBytes(copy), BuildKm1(fields));
        std::unique_ptr<SkeletalMesh> again(SkeletalMesh::Load(copy, 0));
        ASSERT_TRUE(again) << kx::io::LastError();
        ASSERT_EQ(again->bones.size(), mesh->bones.size());
        for (size_t b = 0; b < mesh->bones.size(); ++b) {
            // Loading the copy must lead to the same matrices bit for bit, so a save and load
            // cycle causes no drift in the bone spaces.
            EXPECT_TRUE(SameBits(again->bones[b].toBoneSpace, mesh->bones[b].toBoneSpace));
            EXPECT_TRUE(SameBits(again->bones[b].fromBoneSpace, mesh->bones[b].fromBoneSpace));
        }
    }
}

TEST_F(SkeletalMeshFile, ReservedFloatsTravelBitForBit) {
    Km1Fields fields = SmallKm1();
    // The exponent bits are all ones and the top mantissa bit is clear, which makes the NaN
    // signalling. Passing it through float arithmetic may set that bit and turn 0x7FA01234 into
    // 0x7FE01234, which the byte comparison would catch.
    const uint32_t nanBits = 0x7FA01234u;  // a signalling NaN with a payload
    // memcpy places the bits directly; assigning the integer would convert its value to a float
    // instead.
    std::memcpy(&fields.materials[0].reservedVector[1], &nanBits, 4);
    std::memcpy(&fields.faces[0].mappings[0].uv[5], &nanBits, 4);
    const auto mesh = Load(fields);
    ASSERT_TRUE(mesh) << kx::io::LastError();
    const std::string copy = dir.Path("copy.km1");
    ASSERT_EQ(SkeletalMesh::Save(copy, mesh.get()), 1);
    EXPECT_EQ(ReadFileBytes(copy), BuildKm1(fields));
}

TEST_F(SkeletalMeshFile, EmptyMeshLoadsWithoutBones) {
    const auto mesh = Load(EmptyKm1());
    ASSERT_TRUE(mesh) << kx::io::LastError();
    EXPECT_TRUE(mesh->positions.empty());
    EXPECT_TRUE(mesh->bones.empty());
    EXPECT_TRUE(mesh->textureGroups.empty());
    // A successful load leaves the error text empty, so an empty mesh is told apart from a failure
    // both by its pointer and by the cause.
    EXPECT_STREQ(kx::io::LastError(), "");
}

TEST_F(SkeletalMeshFile, IdentifierFollowsThePathString) {
    const std::string path = Write(SmallKm1());
    std::unique_ptr<SkeletalMesh> a(SkeletalMesh::Load(path, 0));
    std::unique_ptr<SkeletalMesh> b(SkeletalMesh::Load(path, 0));
    // The extra "/./" names the same file through a different string. The identifier is computed
    // from the string as given, so code that looks a mesh up by id must spell the path the same
    // way as the load did.
    const std::string other = dir.Root() + "/./mesh.km1";
    std::unique_ptr<SkeletalMesh> c(SkeletalMesh::Load(other, 0));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->id, b->id);
    EXPECT_NE(a->id, c->id);
    EXPECT_EQ(c->id, kx::io::functions::ComputeID(other));
}

TEST_F(SkeletalMeshFile, EveryCutOfTheFileFails) {
    // The textured variant is used so that the cuts also fall inside a texture entry, a section
    // that the small mesh leaves empty.
    const std::vector<uint8_t> bytes = BuildKm1(TexturedKm1(Image()));
    const std::string path = dir.Path("cut.km1");
    // Runs from the empty file to one byte short of the whole, so the complete file, which would
    // load, is left out.
    for (size_t n = 0; n < bytes.size(); ++n) {
        ASSERT_TRUE(ByteWriter{std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)}.Save(path));
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
        EXPECT_FALSE(mesh) << "cut after " << n << " of " << bytes.size() << " bytes";
        // Past the magic the cause is a field the file ends in, or a count it cannot hold.
        const char* cause = kx::io::LastError();
        // With fewer than 4 bytes even the magic is incomplete, so only the failure is checked
        // there and not its wording.
        if (n >= 4) {
            EXPECT_TRUE(std::strstr(cause, "ends") || std::strstr(cause, "left"))
                << n << ": " << cause;
        }
    }
}

TEST_F(SkeletalMeshFile, TrailingBytesAreNotRead) {
    std::vector<uint8_t> bytes = BuildKm1(SmallKm1());
    // The loader stops after the last section and does not ask for the end of the file, so three
    // extra bytes are no error.
    bytes.insert(bytes.end(), {1, 2, 3});
    const std::string path = dir.Path("tail.km1");
    ASSERT_TRUE(ByteWriter{bytes}.Save(path));
    std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
    EXPECT_TRUE(mesh) << kx::io::LastError();
}

// One way to break a valid mesh. The name becomes part of a GoogleTest test name, so it must be
// unique in the table and made of letters, digits and underscores.
struct BadMesh {
    const char* name;
    std::function<void(Km1Fields&)> spoil;
    const char* cause;  // a part of the cause the load must give
};

// GoogleTest finds this overload by argument lookup when it prints a parameter. Without it the
// output would be the raw bytes of the struct.
void PrintTo(const BadMesh& c, std::ostream* os) {
    *os << c.name;
}

// Sets only the child link, so a row of these bones forms a single chain with one more level for
// each bone.
Km1Bone Chained(int32_t child) {
    Km1Bone bone;
    bone.firstChild = child;
    return bone;
}

// An image outside any fixture, for the table of bad files.
std::string SharedImage() {
    // The static is initialised on the first call, so the image is written once, when a table
    // entry that needs it runs. The entries are plain lambdas on the fields and cannot reach a
    // fixture's scratch folder.
    static const std::string path = [] {
        const std::string p = TempPath("km1_table_skin.bmp");
        WriteTinyBmp(p);
        return p;
    }();
    return path;
}

// Changes the count alone and leaves the entries as they are, so the file announces a number that
// its contents do not match.
void SetCount(Km1Fields& f, Km1Section s, int32_t n) {
    f.Count(s) = n;
}

// Each entry spoils the small mesh, which has 4 positions, 4 normals, 2 faces, 2 materials, 3
// bones and no texture, so the first index out of range is the size itself. Huge counts must be
// refused by comparing the bytes they need with the bytes left: 50000000 positions of 12 bytes
// need 600000000. The causes are matched as substrings, so rewording a loader message means
// changing the table too.
const BadMesh kBadMeshes[] = {
    {"MagicFirstByte", [](Km1Fields& f) { f.magic[0] = 'J'; }, "no KXM1 magic"},
    {"MagicLastByte", [](Km1Fields& f) { f.magic[3] = '2'; }, "no KXM1 magic"},
    {"NegativePositions", [](Km1Fields& f) { SetCount(f, Km1Section::kPositions, -1); },
     "position count -1 is negative"},
    {"NegativeNormals", [](Km1Fields& f) { SetCount(f, Km1Section::kNormals, -7); },
     "normal count -7 is negative"},
    {"NegativeNormalLists", [](Km1Fields& f) { SetCount(f, Km1Section::kNormalLists, -1); },
     "is negative"},
    {"NegativeFaces", [](Km1Fields& f) { SetCount(f, Km1Section::kFaces, INT32_MIN); },
     "face count -2147483648 is negative"},
    {"NegativeMaterials", [](Km1Fields& f) { SetCount(f, Km1Section::kMaterials, -1); },
     "is negative"},
    {"NegativeTextures", [](Km1Fields& f) { SetCount(f, Km1Section::kTextures, -1); },
     "is negative"},
    {"NegativeBones", [](Km1Fields& f) { SetCount(f, Km1Section::kBones, -1); }, "is negative"},
    {"NegativeTextureGroups", [](Km1Fields& f) { SetCount(f, Km1Section::kTextureGroups, -1); },
     "is negative"},
    {"NegativeMappings", [](Km1Fields& f) { f.faces[0].mappingCount = -1; },
     "mapping count -1 is negative"},
    {"NegativeBoneVertices", [](Km1Fields& f) { f.bones[1].vertexCount = -3; },
     "bone vertex count -3 is negative"},
    {"HugePositions", [](Km1Fields& f) { SetCount(f, Km1Section::kPositions, 50000000); },
     "position count 50000000 needs 600000000 bytes"},
    {"HugeNormals", [](Km1Fields& f) { SetCount(f, Km1Section::kNormals, INT32_MAX); }, "needs"},
    {"HugeNormalLists", [](Km1Fields& f) { SetCount(f, Km1Section::kNormalLists, INT32_MAX); },
     "needs"},
    {"HugeFaces", [](Km1Fields& f) { SetCount(f, Km1Section::kFaces, 1000000); }, "needs"},
    {"HugeMaterials", [](Km1Fields& f) { SetCount(f, Km1Section::kMaterials, 1000); }, "needs"},
    {"HugeTextures", [](Km1Fields& f) { SetCount(f, Km1Section::kTextures, 1000); }, "needs"},
    {"HugeBones", [](Km1Fields& f) { SetCount(f, Km1Section::kBones, 100); }, "needs"},
    {"HugeTextureGroups", [](Km1Fields& f) { SetCount(f, Km1Section::kTextureGroups, 9); },
     "needs"},
    {"HugeMappings", [](Km1Fields& f) { f.faces[1].mappingCount = 1 << 30; }, "needs"},
    {"HugeBoneVertices", [](Km1Fields& f) { f.bones[0].vertexCount = 1 << 28; }, "needs"},
    {"FaceVertexPastPositions", [](Km1Fields& f) { f.faces[1].vertex[2] = 4; },
     "face 1: vertex index 4 is outside the 4 positions"},
    {"FaceVertexNegative", [](Km1Fields& f) { f.faces[0].vertex[0] = -1; }, "vertex index -1"},
    {"FaceNormalPastNormals", [](Km1Fields& f) { f.faces[0].normal[1] = 9; },
     "normal index 9 is outside the 4 normals"},
    {"NormalListPastNormals",
     [](Km1Fields& f) {
         // Index 3 is the last valid normal and 4 the first invalid one, so the cause must name
         // the second entry of the list.
         f.normalLists[3] = {3, 4};
     },
     "normal list of vertex 3: index 4"},
    {"TextureIndexWithoutTextures", [](Km1Fields& f) { f.textureGroups[0].textureIndex = 0; },
     "texture index 0 is outside the 0 textures"},
    {"TextureIndexBelowMinusOne", [](Km1Fields& f) { f.textureGroups[0].textureIndex = -2; },
     "texture index -2"},
    {"MaterialIndexPastMaterials",
     [](Km1Fields& f) { f.textureGroups[0].materialGroups[0].materialIndex = 2; },
     "material index 2 is outside the 2 materials"},
    {"FaceIndexPastFaces",
     [](Km1Fields& f) { f.textureGroups[0].materialGroups[0].faceIndices.push_back(2); },
     "face index 2 is outside the 2 faces"},
    {"TexturedFaceWithoutMapping",
     [](Km1Fields& f) {
         // The image has to be real and the texture index valid, or the load would fail on one of
         // those before it looks at the missing mapping.
         f.textures = {{SharedImage()}};
         f.faces[0].mappings.clear();
         f.textureGroups[0].textureIndex = 0;
     },
     "texture group 0: face 0 is textured but has no mapping"},
    {"BoneVertexPastPositions", [](Km1Fields& f) { f.bones[2].vertices.push_back(4); },
     "bone 2: vertex index 4"},
    {"BoneVertexWithoutNormalList", [](Km1Fields& f) { f.normalLists.pop_back(); },
     "bone 2: vertex index 3 is outside the 3 positions with normal lists"},
    {"BoneLinkPastBones", [](Km1Fields& f) { f.bones[2].firstChild = 3; },
     "bone link 3 is outside the 3 bones"},
    {"BoneLinkBelowMinusOne", [](Km1Fields& f) { f.bones[1].nextSibling = -2; }, "bone link -2"},
    {"RootIsItsOwnChild", [](Km1Fields& f) { f.bones[0].firstChild = 0; },
     "bone 0 is reached twice"},
    {"SiblingCycle", [](Km1Fields& f) { f.bones[2].nextSibling = 1; }, "bone 1 is reached twice"},
    {"TwoParents",
     [](Km1Fields& f) {
         // Bone 2 loses its place as sibling of bone 1 and becomes both the child of bone 1 and
         // the sibling of bone 0. That makes exactly two ways to it and no cycle.
         f.bones[1].nextSibling = -1;
         f.bones[1].firstChild = 2;
         f.bones[0].nextSibling = 2;
     },
     "bone 2 is reached twice"},
    {"UnreachedBone", [](Km1Fields& f) { f.bones[1].nextSibling = -1; },
     "bone 2 is not reached from bone 0"},
    {"TooDeep",
     [](Km1Fields& f) {
         f.bones.clear();
         // 1025 bones, each the child of the one before: bone 0 links to 1, bone 1023 to 1024, and
         // bone 1024 ends the chain with -1. That is one level more than the limit.
         for (int32_t b = 0; b < 1025; ++b) f.bones.push_back(Chained(b + 1 < 1025 ? b + 1 : -1));
     },
     "deeper than 1024"},
    {"TextureOfUnknownKind", [](Km1Fields& f) { f.textures = {{"skin.xyz"}}; }, "texture skin.xyz"},
    {"TextureMissing", [](Km1Fields& f) { f.textures = {{"/nonexistent/skin.png"}}; },
     "texture /nonexistent/skin.png"},
};

// Inherits the scratch folder, Write and Load from the fixture and adds only the table entry as
// parameter.
class SkeletalMeshBadFile : public SkeletalMeshFile, public testing::WithParamInterface<BadMesh> {};

TEST_P(SkeletalMeshBadFile, FailsWithItsCause) {
    // Starts from fresh fields for each entry, so a spoiled value never carries over to the next
    // one.
    Km1Fields fields = SmallKm1();
    GetParam().spoil(fields);
    EXPECT_FALSE(Load(fields));
    EXPECT_NE(std::strstr(kx::io::LastError(), GetParam().cause), nullptr)
        << "cause: " << kx::io::LastError();
}

INSTANTIATE_TEST_SUITE_P(Skeletal, SkeletalMeshBadFile, testing::ValuesIn(kBadMeshes),
                         [](const testing::TestParamInfo<BadMesh>& info) {
                             // Gives readable test names such as
                             // Skeletal/SkeletalMeshBadFile.FailsWithItsCause/SiblingCycle, where
                             // the default would be the entry's position in the table.
                             return std::string(info.param.name);
                         });

// The counterpart of the TooDeep entry: 1024 levels load and 1025 do not, which pins the limit
// from both sides.
TEST_F(SkeletalMeshFile, DeepestAllowedChainLoads) {
    Km1Fields fields = SmallKm1();
    fields.bones.clear();
    for (int32_t b = 0; b < 1024; ++b) fields.bones.push_back(Chained(b + 1 < 1024 ? b + 1 : -1));
    EXPECT_TRUE(Load(fields)) << kx::io::LastError();
}

TEST_F(SkeletalMeshFile, BrokenTreeWithValidIndicesFailsAfterTheTexturesWereRead) {
    // The images are read before the bones; a mesh that fails later releases them again.
    Km1Fields fields = TexturedKm1(Image());
    // -1 is a valid link value, so the range checks pass and only the walk from bone 0 finds that
    // bone 1 is cut off.
    fields.bones[0].firstChild = -1;
    EXPECT_FALSE(Load(fields));
    EXPECT_NE(std::strstr(kx::io::LastError(), "bone 1 is not reached"), nullptr);
}

TEST_F(SkeletalMeshFile, TexturesAreReadOnLoadAndMadeLater) {
    // Must exist before the load so that a GL call made while loading would be recorded; the check
    // for no calls below depends on it.
    GlRecorder gl;
    const auto mesh = Load(TexturedKm1(Image()));
    ASSERT_TRUE(mesh) << kx::io::LastError();
    auto& texture = mesh->textures[0];
    EXPECT_EQ(texture.reservedA, 0x0102);
    EXPECT_EQ(texture.reservedB, 0x0304);
    EXPECT_EQ(texture.width, 2);
    EXPECT_TRUE(texture.pixels);
    EXPECT_EQ(texture.glName, 0u);
    EXPECT_TRUE(gl.calls.empty());

    mesh->GenerateTexture();
    // The second call changes nothing, because the texture already has a name; a repeated creation
    // would show up as name 2 instead of 1.
    mesh->GenerateTexture();
    EXPECT_EQ(texture.glName, 1u);
    // The pixels are given up once the texture is made. After DeleteTexture there is therefore
    // nothing left to build from, and the next GenerateTexture leaves the name at 0.
    EXPECT_FALSE(texture.pixels);
    mesh->DeleteTexture();
    EXPECT_EQ(texture.glName, 0u);
    mesh->GenerateTexture();
    EXPECT_EQ(texture.glName, 0u);
    // InitTexture reads the image file again, and with argument 1 it also makes the texture, which
    // gets the recorder's next name, 2.
    EXPECT_EQ(mesh->InitTexture(1), 1);
    EXPECT_EQ(texture.glName, 2u);
}

TEST_F(SkeletalMeshFile, LoadCanMakeTheTexturesAtOnce) {
    GlRecorder gl;
    const auto mesh = Load(TexturedKm1(Image()), 1);
    ASSERT_TRUE(mesh) << kx::io::LastError();
    EXPECT_NE(mesh->textures[0].glName, 0u);
    EXPECT_FALSE(mesh->textures[0].pixels);
}

TEST_F(SkeletalMeshFile, InitTextureStopsAtTheFirstFailingImage) {
    Km1Fields fields = TexturedKm1(Image("a.bmp"));
    fields.textures.push_back({Image("b.bmp")});
    fields.textures.push_back({Image("c.bmp")});
    auto mesh = Load(fields);
    ASSERT_TRUE(mesh) << kx::io::LastError();
    // Drops the pixels kept from the load, so that pixels found afterwards can only come from
    // InitTexture.
    for (auto& t : mesh->textures) t.pixels.reset();
    std::filesystem::remove(dir.Path("b.bmp"));
    // Argument 0 reads the images without making textures, so no GL recorder is needed. The walk
    // reads a.bmp, fails on b.bmp and never gets to c.bmp; what was read before the failure stays.
    EXPECT_EQ(mesh->InitTexture(0), 0);
    EXPECT_TRUE(mesh->textures[0].pixels);
    EXPECT_FALSE(mesh->textures[2].pixels);
    EXPECT_NE(std::strstr(kx::io::LastError(), "b.bmp"), nullptr) << kx::io::LastError();
}

TEST_F(SkeletalMeshFile, SaveFailureLeavesNoFile) {
    const auto mesh = Load(SmallKm1());
    ASSERT_TRUE(mesh);
    const std::string path = dir.Path("full.km1");
    {
        // The 4 positions and 4 normals alone take 96 bytes, so a limit of 64 makes the write fail
        // partway. The block ends the limit before the later checks run.
        const FileSizeLimit full(64);
        EXPECT_EQ(SkeletalMesh::Save(path, mesh.get()), 0);
    }
    // A write that failed partway must not leave a truncated file under the target name.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NE(std::strstr(kx::io::LastError(), "full.km1"), nullptr);
    EXPECT_EQ(SkeletalMesh::Save(dir.Path("no/such/folder/m.km1"), mesh.get()), 0);
    EXPECT_EQ(SkeletalMesh::Save(path, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SkeletalMeshFile, SaveRefusesWhatWouldNotLoadBack) {
    // Each change breaks a rule that loading relies on: the walk 0, 1, 2, 1 reaches a bone twice,
    // vertex 99 is outside the 4 positions, and a std::string can hold a 0 byte inside its length.
    const std::pair<const char*, std::function<void(SkeletalMesh&)>> cases[] = {
        {"bone cycle", [](SkeletalMesh& m) { m.bones[2].nextSibling = 1; }},
        {"face index", [](SkeletalMesh& m) { m.faces[0].vertex[0] = 99; }},
        {"bone name with a 0 byte", [](SkeletalMesh& m) { m.bones[0].name.push_back('\0'); }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        // A new mesh is loaded for each case because spoil changes it in place, and a second
        // defect could hide whether the first one is refused.
        const auto mesh = Load(SmallKm1());
        ASSERT_TRUE(mesh);
        spoil(*mesh);
        const std::string path = dir.Path("refused.km1");
        EXPECT_EQ(SkeletalMesh::Save(path, mesh.get()), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_STRNE(kx::io::LastError(), "");
    }
}

}  // namespace
