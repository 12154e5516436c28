// The importer on a small scene built here field by field: the bone tree, the rigid choice of
// joint per vertex, texture coordinates and groups, the embedded image, and a turn that the
// engine's linear keys alone would cut short.
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/functions.h"
#include "image/texture.h"
#include "import/importer.h"
#include "import/up_axis.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;
using kx::math::V2;
using kx::math::V3;

aiMatrix4x4 Moved(float x, float y, float z) {
    aiMatrix4x4 m;
    aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
    return m;
}

aiNode* Child(aiNode* parent, const char* name, const aiMatrix4x4& local) {
    auto* node = new aiNode(name);
    node->mTransformation = local;
    node->mParent = parent;
    auto** children = new aiNode*[parent->mNumChildren + 1];
    for (unsigned i = 0; i < parent->mNumChildren; ++i) children[i] = parent->mChildren[i];
    children[parent->mNumChildren++] = node;
    delete[] parent->mChildren;
    parent->mChildren = children;
    return node;
}

void Hang(aiNode* node, unsigned mesh) {
    node->mMeshes = new unsigned[1]{mesh};
    node->mNumMeshes = 1;
}

aiMesh* Triangle(std::vector<aiVector3D> corners, unsigned material) {
    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3];
    for (int i = 0; i < 3; ++i) mesh->mVertices[i] = corners[i];
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    mesh->mMaterialIndex = material;
    return mesh;
}

aiBone* Joint(const char* name, const aiMatrix4x4& offset,
              std::vector<std::pair<unsigned, float>> weights) {
    auto* bone = new aiBone();
    bone->mName = name;
    bone->mOffsetMatrix = offset;
    bone->mNumWeights = unsigned(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    for (size_t i = 0; i < weights.size(); ++i)
        bone->mWeights[i] = aiVertexWeight(weights[i].first, weights[i].second);
    return bone;
}

// The scene's one animation: ten ticks a second for a second, moving one node.
void Animate(aiScene& scene, const char* name, aiNodeAnim* channel) {
    auto* animation = new aiAnimation();
    animation->mName = name;
    animation->mDuration = 10;
    animation->mTicksPerSecond = 10;
    animation->mNumChannels = 1;
    animation->mChannels = new aiNodeAnim* [1] { channel };
    scene.mNumAnimations = 1;
    scene.mAnimations = new aiAnimation* [1] { animation };
}

// The character's skinned positions after playing its first motion alone at weight 1 for
// `seconds`, the way kxtool render plays it.
std::vector<V3> Posed(kx::import::Character& character, float seconds) {
    gfx::SkeletalModel model;
    model.AddMesh(&character.mesh);
    gfx::SkeletalMotion& motion = *character.motions.at(0).motion;
    model.AddMotion(&motion);
    gfx::SkeletalModelState state(&model);
    state.SetIdleTrack(gfx::TrackData(motion.GetID(), gfx::CYCLE));
    state.AddTrack(gfx::TrackData(motion.GetID(), gfx::CYCLE, 1, 1, 1e-4f, 0, -1e-4f));
    return dynamic_cast<const gfx::SkeletalMeshState*>(state.Update(seconds))->positions;
}

// A 2 x 1 PNG as the bytes of an embedded texture.
aiTexture* EmbeddedPng(const std::string& scratch) {
    gfx::Texture image;
    image.width = 2;
    image.height = 1;
    image.pixels.reset(new uint8_t[8]{255, 0, 0, 255, 0, 0, 255, 255});
    EXPECT_TRUE(image.WritePng(scratch));
    const std::vector<uint8_t> bytes = kx::test::ReadFileBytes(scratch);
    auto* texture = new aiTexture();
    texture->mWidth = unsigned(bytes.size());
    texture->mHeight = 0;
    std::strcpy(texture->achFormatHint, "png");
    texture->pcData = new aiTexel[(bytes.size() + 3) / 4];
    std::memcpy(texture->pcData, bytes.data(), bytes.size());
    return texture;
}

// scene -> hip -> knee, and scene -> prop. The skinned triangle hangs on the scene node; the
// prop's triangle has no joints.
struct Rig {
    std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();

    explicit Rig(const std::string& scratch) {
        aiNode* root = scene->mRootNode = new aiNode("scene");
        Hang(root, 0);
        Child(Child(root, "hip", Moved(0, 1, 0)), "knee", Moved(0, 1, 0));
        Hang(Child(root, "prop", Moved(3, 0, 0)), 1);

        aiMesh* skin = Triangle({{0, 1, 0}, {0, 2, 0}, {1, 3, 0}}, 0);
        // The knee comes first, so a tie that went by the source's order would pick it.
        skin->mNumBones = 2;
        skin->mBones = new aiBone* [2] {
            Joint("knee", Moved(0, -2, 0), {{1, 0.5f}, {2, 0.7f}}),
                Joint("hip", Moved(0, -1, 0), {{0, 1.0f}, {1, 0.5f}, {2, 0.3f}})
        };
        skin->mNumUVComponents[0] = 2;
        skin->mTextureCoords[0] = new aiVector3D[3]{{2.25f, 3.5f, 0}, {3, 3, 0}, {2, 4, 0}};
        aiMesh* prop = Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
        scene->mNumMeshes = 2;
        scene->mMeshes = new aiMesh* [2] { skin, prop };

        scene->mNumTextures = 1;
        scene->mTextures = new aiTexture* [1] { EmbeddedPng(scratch) };
        auto* textured = new aiMaterial();
        const aiString embedded("*0");
        textured->AddProperty(&embedded, AI_MATKEY_TEXTURE_DIFFUSE(0));
        auto* plain = new aiMaterial();
        const aiColor3D violet(0.5f, 0.25f, 1.0f);
        plain->AddProperty(&violet, 1, AI_MATKEY_COLOR_DIFFUSE);
        scene->mNumMaterials = 2;
        scene->mMaterials = new aiMaterial* [2] { textured, plain };
        AddKneeTurn();
    }

    // The knee turns a quarter about z in one second, between two keys only.
    void AddKneeTurn() {
        auto* channel = new aiNodeAnim();
        channel->mNodeName = "knee";
        channel->mNumPositionKeys = 1;
        channel->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0, aiVector3D(0, 1, 0))};
        channel->mNumScalingKeys = 1;
        channel->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0, aiVector3D(1, 1, 1))};
        channel->mNumRotationKeys = 2;
        channel->mRotationKeys =
            new aiQuatKey[2]{aiQuatKey(0, aiQuaternion()),
                             aiQuatKey(10, aiQuaternion(aiVector3D(0, 0, 1), M_PI / 2))};
        Animate(*scene, "wave", channel);
    }
};

class ImportedScene : public ::testing::Test {
  protected:
    void SetUp() override {
        Rig rig(folder.Path("source.png"));
        ASSERT_TRUE(kx::import::ConvertScene(*rig.scene, folder.Root(), folder.Root(), "rig", {},
                                             character, error))
            << error;
    }

    kx::test::TestFolder folder;
    kx::import::Character character;
    std::string error;
};

TEST_F(ImportedScene, BoneTreeHoldsTheJointsAndTheRigidMeshesNodeUnderTheirCommonAncestor) {
    const auto& bones = character.mesh.bones;
    ASSERT_EQ(bones.size(), 4u);
    const char* names[] = {"scene", "hip", "knee", "prop"};
    for (size_t b = 0; b < bones.size(); ++b) EXPECT_EQ(bones[b].name, names[b]);
    EXPECT_EQ(bones[0].firstChild, 1);
    EXPECT_EQ(bones[1].firstChild, 2);
    EXPECT_EQ(bones[1].nextSibling, 3);
    EXPECT_EQ(bones[2].firstChild, -1);
    // Equal weights go to the lower bone; the prop follows its own node.
    EXPECT_EQ(bones[1].vertices, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(bones[2].vertices, (std::vector<int32_t>{2}));
    EXPECT_EQ(bones[3].vertices, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(character.mesh.positions[4], V3(4, 0, 0));
    // The look-at frame of each bone is its bind frame: here a plain move to the joint.
    EXPECT_EQ(bones[2].toBoneSpace.GetTranslation(), V3(0, -2, 0));
}

// Each vertex keeps its weights, heaviest first (equal ones to the lower bone); a vertex of no
// joint is wholly its node's bone. Weights are kept, so nothing is printed about them.
TEST_F(ImportedScene, VerticesKeepTheirJointWeightsHeaviestFirst) {
    struct Expected {
        int count;
        int bone[2];
        float weight[2];
    };
    const Expected expected[] = {{1, {1}, {1.0f}},          {2, {1, 2}, {0.5f, 0.5f}},
                                 {2, {2, 1}, {0.7f, 0.3f}}, {1, {3}, {1.0f}},
                                 {1, {3}, {1.0f}},          {1, {3}, {1.0f}}};
    const auto& influences = character.mesh.influences;
    ASSERT_EQ(influences.size(), std::size(expected));
    for (size_t v = 0; v < influences.size(); ++v) {
        ASSERT_EQ(influences[v].count, expected[v].count) << "vertex " << v;
        for (int i = 0; i < expected[v].count; ++i) {
            EXPECT_EQ(influences[v].bone[i], expected[v].bone[i]) << "vertex " << v;
            EXPECT_FLOAT_EQ(influences[v].weight[i], expected[v].weight[i]) << "vertex " << v;
        }
    }
    for (const auto& entry : character.report.entries)
        EXPECT_EQ(entry.text.find("influence"), std::string::npos) << entry.text;
}

TEST_F(ImportedScene, EmbeddedImageIsWrittenAndFacesMoveIntoItsFirstTileRightWayUp) {
    ASSERT_EQ(character.images.at(0), "rig_0.png");
    EXPECT_EQ(character.mesh.textures.at(0).fileName, "rig_0.png");
    gfx::Texture written;
    ASSERT_TRUE(written.LoadImage(folder.Path("rig_0.png")));
    EXPECT_EQ(written.width, 2);
    // PNG rows come top row first, so v counts down from the top.
    const auto& uv = character.mesh.faces[0].mappings.at(0).uv;
    EXPECT_EQ(uv[0], V2(0.25f, 0.5f));
    EXPECT_EQ(uv[1], V2(1.0f, 1.0f));
    EXPECT_EQ(uv[2], V2(0.0f, 0.0f));
    const auto& groups = character.mesh.textureGroups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].textureIndex, 0);
    EXPECT_EQ(groups[0].materialGroups.at(0).faceIndices, (std::vector<int32_t>{0}));
}

// The engine draws an untextured group with the texture bound before it, which would tint the
// prop's violet with a texel of the rig's image: the prop's material draws through a white
// image instead, and its faces map to the middle of that image's one texel.
TEST_F(ImportedScene, UntexturedMaterialBesideATexturedOneDrawsItsColourThroughWhite) {
    ASSERT_EQ(character.images, (std::vector<std::string>{"rig_0.png", "rig_1.png"}));
    ASSERT_EQ(character.mesh.textures.size(), 2u);
    EXPECT_EQ(character.mesh.textures[1].fileName, "rig_1.png");
    gfx::Texture white;
    ASSERT_TRUE(white.LoadImage(folder.Path("rig_1.png")));
    ASSERT_EQ(white.width * white.height, 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(white.pixels[c], 255) << c;
    const auto& groups = character.mesh.textureGroups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].textureIndex, 1);
    ASSERT_EQ(groups[1].materialGroups.size(), 1u);
    EXPECT_EQ(groups[1].materialGroups[0].materialIndex, 1);
    EXPECT_EQ(character.mesh.materials[1].color, V3(0.5f, 0.25f, 1.0f));
    for (int32_t f : groups[1].materialGroups[0].faceIndices)
        for (const V2& uv : character.mesh.faces[f].mappings.at(0).uv)
            EXPECT_EQ(uv, V2(0.5f, 0.5f));
}

// Collada's human: the skin material has no image, the eyes have one; the skin keeps its
// colour and draws through the white image.
TEST(ImportedHuman, SkinDrawsItsDiffuseColourBesideTheTexturedEyes) {
    kx::test::TestFolder folder;
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ImportFile(std::string(KX_ASSIMP_MODELS_DIR) + "/Collada/human.zae",
                                       folder.Root(), {}, character, error))
        << error;
    const auto& mesh = character.mesh;
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0].color, V3(0.5903f, 0.44f, 0.338f));
    ASSERT_EQ(mesh.textures.size(), 2u);
    for (const auto& group : mesh.textureGroups) {
        ASSERT_GE(group.textureIndex, 0);
        for (const auto& materials : group.materialGroups)
            EXPECT_EQ(group.textureIndex == 1, materials.materialIndex == 0)
                << "material " << materials.materialIndex << " with texture " << group.textureIndex;
    }
}

// An embedded image that cannot be written whole (a full disk) leaves no file behind; its faces
// draw in the material colour.
TEST(ImportedSceneOnAFullDisk, LeavesNoHalfWrittenImage) {
    kx::test::TestFolder folder;
    Rig rig(folder.Path("source.png"));
    const std::string out = folder.Path("out");
    std::filesystem::create_directory(out);
    kx::import::Character character;
    std::string error;
    {
        const kx::test::FileSizeLimit full(16);
        ASSERT_TRUE(
            kx::import::ConvertScene(*rig.scene, folder.Root(), out, "rig", {}, character, error))
            << error;
    }
    EXPECT_TRUE(character.images.empty());
    EXPECT_TRUE(character.mesh.textures.empty());
    EXPECT_FALSE(std::filesystem::exists(out + "/rig_0.png"));
}

// A quarter turn between two keys: blending the quaternion components straight would lag
// behind the source's slerp by almost a degree, so keys are added between.
TEST_F(ImportedScene, TurnBetweenTwoKeysPlaysAsTheSourceSlerp) {
    ASSERT_EQ(character.motions.size(), 1u);
    EXPECT_EQ(character.motions[0].fileName, "wave.km2");
    for (float t : {0.25f, 0.5f, 0.8f}) {
        const std::vector<V3> skinned = Posed(character, t);
        // Vertex 2 sits at (1, 1) from the knee, which turns t quarters about z, and is pulled
        // 0.7 by the knee and 0.3 by the hip, which stays where it is (at (1, 3)).
        const double a = t * M_PI / 2;
        const V3 p = skinned.at(2);
        EXPECT_NEAR(p.x, 0.7 * (std::cos(a) - std::sin(a)) + 0.3 * 1, 1e-4) << t;
        EXPECT_NEAR(p.y, 0.7 * (2 + std::sin(a) + std::cos(a)) + 0.3 * 3, 1e-4) << t;
    }
    EXPECT_TRUE(character.report.Mentions(kx::import::ImportReport::Kind::kApproximated,
                                          "resampled at 30 fps"));
}

}  // namespace

namespace {

// What neither written model holds is named, one line each: a second set of texture
// coordinates, the cameras and the lights.
TEST(ImportedSceneExtras, SecondUvSetCamerasAndLightsAreLeftOutAloud) {
    kx::test::TestFolder folder;
    Rig rig(folder.Path("source.png"));
    aiMesh& skin = *rig.scene->mMeshes[0];
    skin.mNumUVComponents[1] = 2;
    skin.mTextureCoords[1] = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    rig.scene->mNumCameras = 1;
    rig.scene->mCameras = new aiCamera* [1] { new aiCamera() };
    rig.scene->mNumLights = 2;
    rig.scene->mLights = new aiLight* [2] { new aiLight(), new aiLight() };
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ConvertScene(*rig.scene, folder.Root(), folder.Root(), "rig", {},
                                         character, error))
        << error;
    using Kind = kx::import::ImportReport::Kind;
    EXPECT_TRUE(character.report.Mentions(
        Kind::kLeftOut, "1 texture coordinate sets after the first, of 1 meshes"));
    EXPECT_TRUE(character.report.Mentions(Kind::kLeftOut, "1 cameras"));
    EXPECT_TRUE(character.report.Mentions(Kind::kLeftOut, "2 lights"));
}

// The same scene without them says nothing of them.
TEST_F(ImportedScene, NamesNoCamerasLightsOrUvSetsItDoesNotHave) {
    for (const auto& entry : character.report.entries)
        for (const char* word : {"cameras (", "lights (", "coordinate sets"})
            EXPECT_EQ(entry.text.find(word), std::string::npos) << entry.text;
}

}  // namespace

namespace {

template <typename Key>
Key* CopyKeys(const Key* keys, unsigned count) {
    Key* copy = new Key[count];
    std::copy(keys, keys + count, copy);
    return copy;
}

aiNodeAnim* CopyChannel(const aiNodeAnim& from) {
    auto* channel = new aiNodeAnim();
    channel->mNodeName = from.mNodeName;
    channel->mNumPositionKeys = from.mNumPositionKeys;
    channel->mPositionKeys = CopyKeys(from.mPositionKeys, from.mNumPositionKeys);
    channel->mNumRotationKeys = from.mNumRotationKeys;
    channel->mRotationKeys = CopyKeys(from.mRotationKeys, from.mNumRotationKeys);
    channel->mNumScalingKeys = from.mNumScalingKeys;
    channel->mScalingKeys = CopyKeys(from.mScalingKeys, from.mNumScalingKeys);
    return channel;
}

// The rig's animation again under each name, the knee turning in each.
void NameAnimations(aiScene& scene, const std::vector<std::string>& names) {
    const aiAnimation& wave = *scene.mAnimations[0];
    auto** animations = new aiAnimation*[names.size()];
    for (size_t a = 0; a < names.size(); ++a) {
        auto* copy = new aiAnimation();
        copy->mName = names[a];
        copy->mDuration = wave.mDuration;
        copy->mTicksPerSecond = wave.mTicksPerSecond;
        copy->mNumChannels = 1;
        copy->mChannels = new aiNodeAnim* [1] { CopyChannel(*wave.mChannels[0]) };
        animations[a] = copy;
    }
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) delete scene.mAnimations[a];
    delete[] scene.mAnimations;
    scene.mAnimations = animations;
    scene.mNumAnimations = unsigned(names.size());
}

// Motion files keep the animations' own names only when every one of them can: distinct (also
// when case is ignored), non-empty, a file name as it stands, and taken by no other model's file
// in the folder (a file this model's km3 names is its own, written by an earlier import).
TEST(ImportedMotionNames, KeepTheSourcesNamesOnlyWhenNoneIsAmbiguous) {
    struct Case {
        const char* what;
        std::vector<std::string> animations;
        std::vector<std::string> files;  // already in the folder; "rig.km3:X" writes a km3 naming X
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"plain names", {"wave", "run-2"}, {}, {"wave.km2", "run-2.km2"}},
        {"a name twice", {"wave", "wave"}, {}, {"rig_wave.km2", "rig_wave_2.km2"}},
        {"names apart by case only", {"wave", "Wave"}, {}, {"rig_wave.km2", "rig_Wave.km2"}},
        {"a name missing", {"wave", ""}, {}, {"rig_wave.km2", "rig_animation1.km2"}},
        {"no file name", {"Armature|Action"}, {}, {"rig_Armature_Action.km2"}},
        {"a dot", {"walk.v2"}, {}, {"rig_walk_v2.km2"}},
        {"another model's file", {"wave"}, {"WAVE.km2"}, {"rig_wave.km2"}},
        {"this model's own file", {"wave"}, {"wave.km2", "rig.km3:wave.km2"}, {"wave.km2"}},
    };
    for (const Case& c : cases) {
        kx::test::TestFolder folder;
        Rig rig(folder.Path("source.png"));
        NameAnimations(*rig.scene, c.animations);
        const std::string out = folder.Path("out");
        fs::create_directory(out);
        for (const std::string& file : c.files) {
            const size_t colon = file.find(':');
            std::ofstream(out + "/" + file.substr(0, colon))
                << (colon == std::string::npos ? "" : file.substr(colon + 1) + "\n");
        }
        kx::import::Character character;
        std::string error;
        ASSERT_TRUE(
            kx::import::ConvertScene(*rig.scene, folder.Root(), out, "rig", {}, character, error))
            << error;
        ASSERT_EQ(character.motions.size(), c.written.size()) << c.what;
        for (size_t m = 0; m < c.written.size(); ++m) {
            EXPECT_EQ(character.motions[m].fileName, c.written[m]) << c.what;
            EXPECT_EQ(character.motions[m].motion->name + ".km2", c.written[m]) << c.what;
            EXPECT_EQ(character.motions[m].sourceName, c.animations[m]) << c.what;
        }
        // The table of renamed motions: a line per motion, source name to motion name.
        const bool renamed = c.written[0].rfind("rig_", 0) != 0;
        const auto first =
            std::find_if(character.notes.begin(), character.notes.end(),
                         [](const std::string& n) { return n.rfind("motions keep", 0) == 0; });
        const std::vector<std::string> notes(first, character.notes.end());
        ASSERT_EQ(notes.size(), renamed ? c.written.size() + 1 : 1) << c.what;
        for (size_t m = 0; renamed && m < c.written.size(); ++m)
            EXPECT_EQ(notes[m + 1],
                      "  '" + c.animations[m] + "' -> motion " + character.motions[m].motion->name)
                << c.what;
    }
}

// Gives the node, its joints and its animation channels another name.
void RenameNode(aiScene& scene, const char* from, const char* to) {
    if (aiNode* node = scene.mRootNode->FindNode(from))
        node->mName = to;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (unsigned b = 0; b < scene.mMeshes[m]->mNumBones; ++b)
            if (scene.mMeshes[m]->mBones[b]->mName == aiString(from))
                scene.mMeshes[m]->mBones[b]->mName = to;
    for (unsigned a = 0; a < scene.mNumAnimations; ++a)
        for (unsigned c = 0; c < scene.mAnimations[a]->mNumChannels; ++c)
            if (scene.mAnimations[a]->mChannels[c]->mNodeName == aiString(from))
                scene.mAnimations[a]->mChannels[c]->mNodeName = to;
}

// Motion tracks drive the bones whose boneID equals theirs, so bones whose names hash alike
// ("arm0_left", "arm10001_left") would move as one. The importer renames the later one until
// its boneID is its own, in the km1 and in every km2 as written; the rig then plays as it does
// under names that hash apart.
TEST(ImportedBoneNames, NamesThatHashAlikeGetBoneIDsOfTheirOwnInEveryFile) {
    ASSERT_EQ(kx::io::functions::ComputeID("arm0_left"),
              kx::io::functions::ComputeID("arm10001_left"));
    kx::test::TestFolder folder;
    kx::import::Character plain, colliding;
    std::string error;
    Rig plainRig(folder.Path("source.png"));
    ASSERT_TRUE(kx::import::ConvertScene(*plainRig.scene, folder.Root(), folder.Root(), "plain", {},
                                         plain, error))
        << error;
    Rig rig(folder.Path("source.png"));
    RenameNode(*rig.scene, "hip", "arm0_left");
    RenameNode(*rig.scene, "knee", "arm10001_left");
    NameAnimations(*rig.scene, {"wave", "bow"});
    ASSERT_TRUE(kx::import::ConvertScene(*rig.scene, folder.Root(), folder.Root(), "rig", {},
                                         colliding, error))
        << error;
    EXPECT_TRUE(colliding.report.Mentions(kx::import::ImportReport::Kind::kApproximated,
                                          "bone 'arm10001_left' renamed"));

    ASSERT_TRUE(gfx::SkeletalMesh::Save(folder.Path("rig.km1"), &colliding.mesh));
    std::unique_ptr<gfx::SkeletalMesh> mesh(gfx::SkeletalMesh::Load(folder.Path("rig.km1"), 0));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->bones.size(), 4u);
    std::set<uint32_t> ids;
    for (const gfx::Bone& bone : mesh->bones) EXPECT_TRUE(ids.insert(bone.boneID).second);
    for (const kx::import::ImportedMotion& imported : colliding.motions) {
        const std::string path = folder.Path(imported.fileName);
        ASSERT_TRUE(gfx::SkeletalMotion::Save(path, imported.motion.get()));
        std::unique_ptr<gfx::SkeletalMotion> motion(gfx::SkeletalMotion::Load(path));
        ASSERT_TRUE(motion);
        ASSERT_EQ(motion->boneTracks.size(), mesh->bones.size());
        for (size_t b = 0; b < mesh->bones.size(); ++b)
            EXPECT_EQ(motion->boneTracks[b].boneID, mesh->bones[b].boneID)
                << imported.fileName << " bone " << b;
    }
    EXPECT_EQ(Posed(colliding, 0.5f), Posed(plain, 0.5f));
}

}  // namespace

namespace {

void SetMetaInt(aiScene& scene, const char* key, int value) {
    if (!scene.mMetaData)
        scene.mMetaData = new aiMetadata();
    scene.mMetaData->Add(key, int32_t(value));
}

// Where the turn a source's axes call for takes the point (1, 2, 3): each source's up becomes
// +Y and its right +X, with front completing a right-handed frame; a y-up source stays as it is.
TEST(ImportedUpAxis, EachStatedOrImpliedUpAxisIsTurnedToY) {
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, int>> meta;  // FBX axis settings
        aiVector3D at;
        bool turned;
    };
    const Case cases[] = {
        {"max.fbx", {{"UpAxis", 2}, {"UpAxisSign", 1}, {"CoordAxis", 0}}, {1, 3, -2}, true},
        {"maya.fbx", {{"UpAxis", 1}, {"UpAxisSign", 1}, {"CoordAxis", 0}}, {1, 2, 3}, false},
        {"down.fbx", {{"UpAxis", 1}, {"UpAxisSign", -1}, {"CoordAxis", 0}}, {1, -2, -3}, true},
        {"side.fbx", {{"UpAxis", 0}, {"UpAxisSign", 1}, {"CoordAxis", 1}}, {2, 1, -3}, true},
        {"bad.fbx", {{"UpAxis", 2}, {"CoordAxis", 2}}, {1, 2, 3}, false},
        {"source.smd", {}, {1, 3, -2}, true},
        {"source.SMD", {}, {1, 3, -2}, true},
        {"capture.csm", {}, {1, 3, -2}, true},
        {"source.gltf", {}, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        kx::test::TestFolder folder;
        Rig rig(folder.Path("source.png"));
        for (const auto& [key, value] : c.meta) SetMetaInt(*rig.scene, key, value);
        const std::string said = kx::import::StandUp(*rig.scene, c.file);
        EXPECT_EQ(!said.empty(), c.turned) << c.file << ": " << said;
        const aiVector3D p = rig.scene->mRootNode->mTransformation * aiVector3D(1, 2, 3);
        EXPECT_NEAR((p - c.at).Length(), 0.0f, 1e-6f) << c.file;
    }
}

// A Z-up rig that rises 2 along its z while the knee turns: imported, every vertex is where the
// y-up rig's is, turned, and the rise plays along y (the root's own keys turn with it).
TEST(ImportedUpAxis, ZUpRigStandsAndRisesAlongY) {
    kx::test::TestFolder folder;
    Rig plain(folder.Path("source.png")), raised(folder.Path("source.png"));
    auto* rise = new aiNodeAnim();
    rise->mNodeName = "scene";
    rise->mNumPositionKeys = 2;
    rise->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0, aiVector3D(0, 0, 0)),
                                             aiVectorKey(10, aiVector3D(0, 0, 2))};
    aiAnimation& wave = *raised.scene->mAnimations[0];
    aiNodeAnim** knee = wave.mChannels;
    wave.mChannels = new aiNodeAnim* [2] { knee[0], rise };
    delete[] knee;
    wave.mNumChannels = 2;
    SetMetaInt(*raised.scene, "UpAxis", 2);
    EXPECT_EQ(kx::import::StandUp(*raised.scene, "rig.fbx"), "up axis +Z turned to +Y");
    kx::import::Character flat, standing;
    std::string error;
    ASSERT_TRUE(kx::import::ConvertScene(*plain.scene, folder.Root(), folder.Root(), "rig", {},
                                         flat, error));
    ASSERT_TRUE(kx::import::ConvertScene(*raised.scene, folder.Root(), folder.Root(), "rig", {},
                                         standing, error));
    for (float t : {0.0f, 0.5f}) {
        const std::vector<V3> was = Posed(flat, t), is = Posed(standing, t);
        ASSERT_EQ(was.size(), is.size());
        for (size_t v = 0; v < was.size(); ++v) {
            const V3 want(was[v].x, was[v].z + 2 * t, -was[v].y);
            EXPECT_NEAR(is[v].x, want.x, 1e-4) << "vertex " << v << " at " << t;
            EXPECT_NEAR(is[v].y, want.y, 1e-4) << "vertex " << v << " at " << t;
            EXPECT_NEAR(is[v].z, want.z, 1e-4) << "vertex " << v << " at " << t;
        }
    }
}

// The size of the meshes as their nodes place them.
aiVector3D Extent(const aiScene& scene) {
    aiVector3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> todo{{scene.mRootNode, {}}};
    while (!todo.empty()) {
        const auto [node, parent] = todo.back();
        todo.pop_back();
        const aiMatrix4x4 global = parent * node->mTransformation;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh& mesh = *scene.mMeshes[node->mMeshes[i]];
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D p = global * mesh.mVertices[v];
                for (int k = 0; k < 3; ++k)
                    lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
            }
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            todo.push_back({node->mChildren[i], global});
    }
    return hi - lo;
}

// Real files: the SMD bison, Z-up by its format, and the CSM fencer, Z-up as 3ds Max captures
// are, stand after import (their height, the source's z extent, is the model's y extent);
// assimp turns Collada's stated Z-up and the Z-up of MD5 and ASE, which are not turned again;
// y-up FBX and glTF stay as they are.
TEST(ImportedUpAxis, RealFilesStandOnY) {
    struct Case {
        const char* file;
        bool turned;
    };
    const Case cases[] = {{"SMD/WusonSMD.smd", true},
                          {"CSM/ThomasFechten.csm", true},
                          {"ASE/MotionCaptureROM.ase", false},
                          {"Collada/box_nested_animation.dae", false},
                          {"MD5/SimpleCube.md5mesh", false},
                          {"FBX/huesitos.fbx", false},
                          {"glTF2/simple_skin/simple_skin.gltf", false}};
    for (const Case& c : cases) {
        const std::string path = std::string(KX_ASSIMP_MODELS_DIR) + "/" + c.file;
        Assimp::Importer as, ours;
        const aiScene* source = as.ReadFile(path, aiProcess_Triangulate);
        ASSERT_NE(source, nullptr) << c.file;
        std::string said;
        const aiScene* read = kx::import::ReadScene(ours, path, &said);
        ASSERT_NE(read, nullptr) << c.file;
        EXPECT_EQ(!said.empty(), c.turned) << c.file;
        const aiVector3D was = Extent(*source), is = Extent(*read);
        const aiVector3D want = c.turned ? aiVector3D(was.x, was.z, was.y) : was;
        EXPECT_NEAR((is - want).Length(), 0.0f, 1e-4f * was.Length()) << c.file;
    }
    kx::test::TestFolder folder;
    kx::import::Character bison;
    std::string error;
    ASSERT_TRUE(kx::import::ImportFile(std::string(KX_ASSIMP_MODELS_DIR) + "/SMD/WusonSMD.smd",
                                       folder.Root(), {}, bison, error))
        << error;
    float lo = 1e30f, hi = -1e30f;
    for (const V3& p : bison.mesh.positions) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    EXPECT_NEAR(hi - lo, 1.5158f, 1e-3f);  // the bison's height, legs to back
}

// Motion captures hold no mesh; their readers draw the skeleton with a stand-in of pyramids
// whose normals point against the faces' winding. Imported, every corner's normal faces the
// side its face shows, so that the lit side is the one drawn.
TEST(ImportedSkeletonStandIn, NormalsFaceTheWayTheFacesShow) {
    for (const char* file : {"CSM/ThomasFechten.csm", "BVH/01_01.bvh"}) {
        kx::test::TestFolder folder;
        kx::import::Character capture;
        std::string error;
        ASSERT_TRUE(kx::import::ImportFile(std::string(KX_ASSIMP_MODELS_DIR) + "/" + file,
                                           folder.Root(), {}, capture, error))
            << error;
        const kx::graphics::SkeletalMesh& mesh = capture.mesh;
        ASSERT_FALSE(mesh.faces.empty()) << file;
        size_t against = 0;
        for (const kx::graphics::Face& face : mesh.faces) {
            const V3 a = mesh.positions[face.vertex[0]];
            const V3 shown = kx::math::Cross(mesh.positions[face.vertex[1]] - a,
                                             mesh.positions[face.vertex[2]] - a);
            if (kx::math::Dot(shown, shown) == 0.0f)
                continue;  // a collapsed face shows no side
            for (int k = 0; k < 3; ++k)
                against += kx::math::Dot(mesh.normals[face.normal[k]], shown) <= 0.0f;
        }
        EXPECT_EQ(against, 0u) << file << ": corners of " << mesh.faces.size() << " faces";
    }
}

}  // namespace

namespace {

// truck -> front (z 2) and back (z -2), both using the one wheel mesh; the front wheel rises 1
// in a second. Both wheels are written, each placed by its own node and moved by its own bone.
TEST(ImportedMeshInstances, OneMeshUsedByTwoNodesIsWrittenForEach) {
    auto scene = std::make_unique<aiScene>();
    aiNode* truck = scene->mRootNode = new aiNode("truck");
    Hang(Child(truck, "front", Moved(0, 0, 2)), 0);
    Hang(Child(truck, "back", Moved(0, 0, -2)), 0);
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { Triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0) };
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };
    auto* rise = new aiNodeAnim();
    rise->mNodeName = "front";
    rise->mNumPositionKeys = 2;
    rise->mPositionKeys = new aiVectorKey[2]{aiVectorKey(0, aiVector3D(0, 0, 2)),
                                             aiVectorKey(10, aiVector3D(0, 1, 2))};
    Animate(*scene, "bump", rise);

    kx::test::TestFolder folder;
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ConvertScene(*scene, folder.Root(), folder.Root(), "truck", {},
                                         character, error))
        << error;
    ASSERT_EQ(character.instances.size(), 2u);
    EXPECT_EQ(character.instances[0].node, "front");
    EXPECT_EQ(character.instances[1].node, "back");
    EXPECT_EQ(character.notes.at(0),
              "2 mesh instances (uses of the file's 1 meshes by nodes: unskinned ones placed by "
              "their node, skinned ones by their joints)");
    for (const auto& entry : character.report.entries)
        EXPECT_EQ(entry.text.find("further uses"), std::string::npos) << entry.text;
    const std::vector<V3> posed = Posed(character, 0.5f);
    const aiMesh& wheel = *scene->mMeshes[0];
    for (unsigned v = 0; v < wheel.mNumVertices; ++v) {
        const aiVector3D& p = wheel.mVertices[v];
        EXPECT_EQ(character.mesh.positions[character.WrittenVertex(0, v)], V3(p.x, p.y, p.z + 2));
        EXPECT_EQ(character.mesh.positions[character.WrittenVertex(1, v)], V3(p.x, p.y, p.z - 2));
        const V3 front = posed[character.WrittenVertex(0, v)] - V3(p.x, p.y + 0.5f, p.z + 2);
        const V3 back = posed[character.WrittenVertex(1, v)] - V3(p.x, p.y, p.z - 2);
        EXPECT_LT(std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z), 1e-4f) << v;
        EXPECT_LT(std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z), 1e-4f) << v;
    }
    EXPECT_EQ(character.mesh.faces.size(), 2u);
}

}  // namespace
