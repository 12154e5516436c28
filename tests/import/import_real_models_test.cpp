// Real models of other formats imported and played by the engine: the pose the engine computes
// from the written files must match the pose assimp's own skinning gives, computed here from the
// scene's node animation and bone offset matrices.
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/model_state.h"
#include "graphics/track_data.h"
#include "import/importer.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "support/md5_anim_file.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;
using kx::math::V3;

// A pull of one joint on one vertex, as the source states it.
struct Pull {
    const aiNode* joint;
    const aiMatrix4x4* offset;
    float weight;
    size_t bone;  // the joint's index in the imported bone tree; equal weights go to the lower
};

// assimp's own pose: keys interpolated as its viewer does, the skinned vertex
// joint global * offset * vertex. Without an animation every node keeps its rest transform.
class SourceSkin {
  public:
    explicit SourceSkin(const aiAnimation* animation) : animation(animation) {}

    aiVector3D Skinned(const Pull& pull, const aiVector3D& vertex, double seconds) const {
        const double tps =
            animation && animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 25.0;
        return Global(pull.joint, seconds * tps) * *pull.offset * vertex;
    }

    aiMatrix4x4 Global(const aiNode* node, double ticks) const {
        aiMatrix4x4 m;
        for (; node; node = node->mParent) m = Local(node, ticks) * m;
        return m;
    }

  private:
    const aiAnimation* animation;

    aiMatrix4x4 Local(const aiNode* node, double ticks) const {
        for (unsigned i = 0; animation && i < animation->mNumChannels; ++i) {
            const aiNodeAnim& c = *animation->mChannels[i];
            if (c.mNodeName == node->mName)
                return Animated(*node, c, ticks);
        }
        return node->mTransformation;
    }

    template <typename Key>
    static std::pair<unsigned, float> Find(const Key* keys, unsigned n, double ticks) {
        if (n < 2 || ticks <= keys[0].mTime)
            return {0, 0.0f};
        for (unsigned i = 0; i + 1 < n; ++i)
            if (ticks < keys[i + 1].mTime)
                return {i, float((ticks - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime))};
        return {n - 1, 0.0f};
    }

    static aiVector3D Lerp(const aiVectorKey* keys, unsigned n, double ticks) {
        const auto [i, f] = Find(keys, n, ticks);
        return f == 0.0f ? keys[i].mValue
                         : keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * f;
    }

    static aiMatrix4x4 Animated(const aiNode& node, const aiNodeAnim& c, double ticks) {
        aiVector3D scale, position;
        aiQuaternion rotation;
        node.mTransformation.Decompose(scale, rotation, position);
        if (c.mNumPositionKeys)
            position = Lerp(c.mPositionKeys, c.mNumPositionKeys, ticks);
        if (c.mNumScalingKeys)
            scale = Lerp(c.mScalingKeys, c.mNumScalingKeys, ticks);
        if (c.mNumRotationKeys) {
            const auto [i, f] = Find(c.mRotationKeys, c.mNumRotationKeys, ticks);
            rotation = c.mRotationKeys[i].mValue;
            if (f != 0.0f)
                aiQuaternion::Interpolate(rotation, c.mRotationKeys[i].mValue,
                                          c.mRotationKeys[i + 1].mValue, f);
        }
        return aiMatrix4x4(scale, rotation.Normalize(), position);
    }
};

// The real cube with two joints, bent at its root: an MD5 mesh takes its motion from the
// .md5anim of the same base name beside it.
kx::test::Md5AnimFields SimpleCubeBends() {
    kx::test::Md5AnimFields anim;
    anim.joints = {{"origin", -1, {0, 0, 0}, {0, 0, 0}},
                   {"root", 0, {0, 0, 0}, {-0.5001951456f, 0.4998047054f, -0.4998047054f}, true},
                   {"joint1", 1, {31.9803431f, 0, 0}, {0, 0, 0.7068305718f}, true}};
    anim.frames = {{-0.500195f, 0.499805f, -0.499805f, 0, 0, 0.7068306f},
                   {-0.299086f, 0.298586f, -0.640740f, 0, 0, 0.85f},
                   {-0.612510f, 0.612234f, -0.353314f, 0, 0, 0.45f},
                   {-0.500195f, 0.499805f, -0.499805f, 0, 0, 0.7068306f}};
    return anim;
}

// The four heaviest pulls of a vertex, the way the importer keeps them: one joint named twice
// adds up, equal weights go to the lower bone.
std::vector<Pull> Heaviest(const std::vector<Pull>& pulls) {
    std::vector<Pull> merged;
    for (const Pull& pull : pulls) {
        const auto same = std::find_if(merged.begin(), merged.end(),
                                       [&](const Pull& m) { return m.bone == pull.bone; });
        if (same != merged.end())
            same->weight += pull.weight;
        else
            merged.push_back(pull);
    }
    std::sort(merged.begin(), merged.end(), [](const Pull& x, const Pull& y) {
        return x.weight > y.weight || (x.weight == y.weight && x.bone < y.bone);
    });
    if (merged.size() > 4)
        merged.resize(4);
    return merged;
}

// Where the source's linear blend of a vertex's kept joints puts it.
aiVector3D Blended(const SourceSkin& skin, const std::vector<Pull>& pulls, const aiVector3D& vertex,
                   double seconds) {
    const std::vector<Pull> kept = Heaviest(pulls);
    aiVector3D want(0, 0, 0);
    float sum = 0;
    for (const Pull& pull : kept) sum += pull.weight;
    for (const Pull& pull : kept) want += skin.Skinned(pull, vertex, seconds) * (pull.weight / sum);
    return want;
}

struct ModelCase {
    const char* file;  // under the assimp test models
    const char* name;
    // Written beside a copy of the file as NAME.md5anim, when the folder holds no motion for it.
    kx::test::Md5AnimFields (*md5Anim)() = nullptr;
};

const ModelCase kModels[] = {
    {"glTF2/simple_skin/simple_skin.gltf", "simple_skin"},
    {"X/anim_test.x", "anim_test"},
    {"FBX/huesitos.fbx", "huesitos"},
    {"Collada/box_nested_animation.dae", "box_nested_animation"},
    {"X/BCN_Epileptic.X", "BCN_Epileptic"},
    {"X/Testwuson.X", "Testwuson"},
    {"SMD/WusonSMD.smd", "WusonSMD"},
    {"SMD/holy_grailref.smd", "holy_grailref"},
    {"FBX/animation_with_skeleton.fbx", "animation_with_skeleton"},
    {"MD5/SimpleCube.md5mesh", "SimpleCube", SimpleCubeBends},
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.file;
}

std::string ModelPath(const ModelCase& c) {
    return std::string(KX_ASSIMP_MODELS_DIR) + "/" + c.file;
}

class ImportedRealModel : public ::testing::TestWithParam<ModelCase> {
  protected:
    void SetUp() override {
        std::string path = ModelPath(GetParam());
        ASSERT_TRUE(fs::exists(path))
            << path << " is missing: install Debian's assimp-testmodels (./kx setup does)";
        if (GetParam().md5Anim)
            path = WithMd5Anim(path, GetParam().md5Anim());
        scene = kx::import::ReadScene(importer, path);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        std::string error;
        ASSERT_TRUE(kx::import::ImportFile(path, folder.Root(), {}, character, error)) << error;
        ASSERT_TRUE(Server::Initialize());
        modelID = Server::Load(std::string(GetParam().name) + ".km3");
        ASSERT_NE(modelID, 0u) << kx::io::LastError();
        model = dynamic_cast<gfx::SkeletalModel*>(Server::GetModel(modelID));
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override { Server::Destroy(); }

    std::string WithMd5Anim(const std::string& path, const kx::test::Md5AnimFields& anim) const {
        const fs::path copy = fs::path(source.Root()) / fs::path(path).filename();
        fs::copy_file(path, copy);
        source.Write(copy.stem().string() + ".md5anim", kx::test::Md5AnimText(anim));
        return copy.string();
    }

    using Server = gfx::Server;

    // The engine's skinned positions after playing motion `index` alone at weight 1 for
    // `seconds`, the way kxtool render plays it.
    std::vector<V3> EnginePose(int index, float seconds) const {
        std::unique_ptr<gfx::ModelState> state(Server::GetModelState(modelID));
        const uint32_t motion = state->GetMotionID(index);
        state->SetIdleTrack(gfx::TrackData(motion, gfx::CYCLE));
        state->AddTrack(gfx::TrackData(motion, gfx::CYCLE, 1.0f, 1.0f, 1e-4f, 0.0f, -1e-4f));
        const auto* mesh = dynamic_cast<const gfx::SkeletalMeshState*>(state->Update(seconds));
        return mesh->positions;
    }

    // Per written vertex of the km1: the joints that pull it, found through the importer's
    // map from each instance's source vertices to the written ones.
    std::vector<std::vector<Pull>> Pulls() const {
        std::map<std::string, size_t> boneIndex;
        const auto& bones = model->meshes[0]->bones;
        for (size_t b = 0; b < bones.size(); ++b) boneIndex.emplace(bones[b].name, b);
        std::vector<std::vector<Pull>> pulls(model->meshes[0]->positions.size());
        for (size_t i = 0; i < character.instances.size(); ++i) {
            const aiMesh& mesh = *scene->mMeshes[character.instances[i].mesh];
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                const aiBone& bone = *mesh.mBones[b];
                const aiNode* joint = scene->mRootNode->FindNode(bone.mName);
                for (unsigned w = 0; joint && w < bone.mNumWeights; ++w)
                    if (bone.mWeights[w].mWeight > 0)
                        pulls.at(character.WrittenVertex(i, bone.mWeights[w].mVertexId))
                            .push_back({joint, &bone.mOffsetMatrix, bone.mWeights[w].mWeight,
                                        boneIndex.at(bone.mName.C_Str())});
            }
        }
        return pulls;
    }

    // Per written vertex: the source vertex it was written from.
    std::vector<aiVector3D> SourceVertices() const {
        std::vector<aiVector3D> vertices(model->meshes[0]->positions.size());
        for (size_t i = 0; i < character.instances.size(); ++i) {
            const aiMesh& mesh = *scene->mMeshes[character.instances[i].mesh];
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                vertices.at(character.WrittenVertex(i, v)) = mesh.mVertices[v];
        }
        return vertices;
    }

    // Per written vertex: where the source's skeleton at rest puts it, each node at its own
    // transformation, skinned as assimp skins it (a vertex on no joint follows its mesh's node).
    std::vector<V3> SourceRest() const {
        const auto pulls = Pulls();
        const auto vertices = SourceVertices();
        std::vector<const aiNode*> owners(vertices.size());
        for (size_t i = 0; i < character.instances.size(); ++i) {
            const aiNode* node = scene->mRootNode->FindNode(character.instances[i].node.c_str());
            const unsigned n = scene->mMeshes[character.instances[i].mesh]->mNumVertices;
            for (unsigned v = 0; v < n; ++v) owners.at(character.WrittenVertex(i, v)) = node;
        }
        const SourceSkin rest(nullptr);
        std::vector<V3> out;
        for (size_t v = 0; v < vertices.size(); ++v) {
            const aiVector3D p = pulls[v].empty() ? rest.Global(owners[v], 0.0) * vertices[v]
                                                  : Blended(rest, pulls[v], vertices[v], 0.0);
            out.emplace_back(p.x, p.y, p.z);
        }
        return out;
    }

    // The engine's skinned positions `seconds` into motion `index` while its track fades in,
    // at `weight`: the rest pose takes the weight the track leaves.
    std::vector<V3> EngineFade(int index, float seconds, float weight) const {
        std::unique_ptr<gfx::ModelState> state(Server::GetModelState(modelID));
        const uint32_t motion = state->GetMotionID(index);
        // The idle track of the same motion keeps the cycle clock at the motion's own length.
        state->SetIdleTrack(gfx::TrackData(motion, gfx::CYCLE));
        constexpr float kStarted = 1e-4f;
        const float attack = (seconds + kStarted) / weight;
        state->AddTrack(gfx::TrackData(motion, gfx::CYCLE, 1.0f, 1.0f, attack, 0.0f, -kStarted));
        const auto* mesh = dynamic_cast<const gfx::SkeletalMeshState*>(state->Update(seconds));
        return mesh->positions;
    }

    float Size() const {
        const V3 s = model->GetSize();
        return std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    }

    // Times across one pass of the animation: its ends, its own key times and points between.
    // A motion of length 0 (a reference pose stored as an animation) is tried at 0.
    static std::vector<float> TimesOf(const aiAnimation& animation, float length) {
        std::vector<float> times{0.0f};
        for (int k = 1; k < 9; ++k) times.push_back(length * (k - 0.37f) / 8.0f);
        const double tps = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
        const aiNodeAnim& first = *animation.mChannels[0];
        for (unsigned i = 0; i < first.mNumRotationKeys; i += 3)
            times.push_back(float(first.mRotationKeys[i].mTime / tps));
        times.erase(std::remove_if(times.begin(), times.end(),
                                   [&](float t) { return t > 0.0f && t >= length; }),
                    times.end());
        return times;
    }

    kx::test::ScratchDir source;  // a real file and the motion written beside it
    kx::test::TestFolder folder;  // the current directory: the km3 names its files from here
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    kx::import::Character character;
    uint32_t modelID = 0;
    gfx::SkeletalModel* model = nullptr;
};

TEST_P(ImportedRealModel, WrittenFilesLoadBackAsOneModelWithEveryAnimation) {
    ASSERT_EQ(model->meshes.size(), 1u);
    size_t vertices = 0;
    for (const auto& instance : character.instances)
        vertices += scene->mMeshes[instance.mesh]->mNumVertices;
    EXPECT_EQ(model->meshes[0]->positions.size(), vertices);
    ASSERT_EQ(model->motions.size(), scene->mNumAnimations);
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const aiAnimation& animation = *scene->mAnimations[a];
        EXPECT_EQ(model->motions[a]->GetMotionType(), gfx::CYCLE);
        EXPECT_FLOAT_EQ(model->motions[a]->GetLength(),
                        float(animation.mDuration / animation.mTicksPerSecond));
    }
    const auto& bones = model->meshes[0]->bones;
    for (const gfx::Bone& bone : bones)
        EXPECT_EQ(bone.boneID, kx::io::functions::ComputeID(bone.name)) << bone.name;
}

// The written km1 loads and saves back byte for byte: the weights of a vertex pulled by more
// than four joints (1515 of them in animation_with_skeleton) sum to 1 over the four kept, so
// the loader keeps them as written.
TEST_P(ImportedRealModel, WrittenMeshLoadsAndSavesBackByteForByte) {
    const std::string written = folder.Path(std::string(GetParam().name) + ".km1");
    std::unique_ptr<gfx::SkeletalMesh> mesh(gfx::SkeletalMesh::Load(written, 0));
    ASSERT_NE(mesh, nullptr) << kx::io::LastError();
    const std::string again = source.Path("again.km1");
    ASSERT_EQ(gfx::SkeletalMesh::Save(again, mesh.get()), 1) << kx::io::LastError();
    EXPECT_TRUE(kx::test::ReadFileBytes(again) == kx::test::ReadFileBytes(written));
}

// Every vertex, on one joint or many, lands where assimp's linear blend of its weighted joints
// puts it; a vertex pulled by more than four joints, where the importer keeps the four heaviest,
// where the blend of those four scaled to sum 1 puts it.
TEST_P(ImportedRealModel, EveryVertexLandsWhereTheSourceBlendOfItsJointsPutsIt) {
    const auto pulls = Pulls();
    const auto vertices = SourceVertices();
    const float tolerance = 1e-3f * Size();
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const SourceSkin skin(scene->mAnimations[a]);
        const std::vector<float> times =
            TimesOf(*scene->mAnimations[a], model->motions[a]->GetLength());
        ASSERT_GE(times.size(), 10u);
        for (float t : times) {
            const std::vector<V3> engine = EnginePose(int(a), t);
            for (size_t v = 0; v < vertices.size(); ++v) {
                if (pulls[v].empty())
                    continue;
                const aiVector3D want = Blended(skin, pulls[v], vertices[v], t);
                const V3 d = engine[v] - V3(want.x, want.y, want.z);
                ASSERT_LE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), tolerance)
                    << "vertex " << v << " at " << t << " s, " << pulls[v].size() << " joints";
            }
        }
    }
}

float BoxSize(const std::vector<V3>& points) {
    V3 lo(HUGE_VALF, HUGE_VALF, HUGE_VALF), hi = -lo;
    for (const V3& p : points) {
        lo = V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const V3 box = hi - lo;
    return std::sqrt(box.x * box.x + box.y * box.y + box.z * box.z);
}

float Distance(const V3& a, const V3& b) {
    const V3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The share of the model's size that the importer says the rest pose strays by, where it says
// so ("... up to X of the model's size ..."); 0 where it rests as the source does.
double StatedRestError(const kx::import::ImportReport& report) {
    for (const auto& entry : report.entries) {
        const size_t at = entry.text.find("rests away from its bind pose");
        const size_t upTo = entry.text.find("up to ");
        if (entry.kind == kx::import::ImportReport::Kind::kApproximated &&
            at != std::string::npos && upTo != std::string::npos)
            return std::stod(entry.text.substr(upTo + 6));
    }
    return 0.0;
}

// With no track playing the engine shows its rest pose, and every fade sends the weight its
// tracks leave there: that pose is the source's skeleton at rest, each node at its own
// transformation, skinned as assimp skins it (a vertex on no joint follows its mesh's node).
// Where joints sharing vertices rest away from their bind pose no rest pose can be exact with
// exact poses; the importer says so, and its figure holds.
TEST_P(ImportedRealModel, NoTrackPoseIsTheSourceSkeletonAtRest) {
    const std::vector<V3> want = SourceRest();
    const float size = BoxSize(want);
    std::unique_ptr<gfx::ModelState> state(Server::GetModelState(modelID));
    const auto* mesh = dynamic_cast<const gfx::SkeletalMeshState*>(state->Update(0.0f));
    ASSERT_NE(mesh, nullptr);
    float worst = 0.0f;
    size_t worstVertex = 0;
    for (size_t v = 0; v < want.size(); ++v) {
        const V3 d = mesh->positions[v] - want[v];
        const float off = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (off > worst) {
            worst = off;
            worstVertex = v;
        }
    }
    const double stated = StatedRestError(character.report);
    if (stated == 0.0) {
        EXPECT_LE(worst, 1e-3f * size) << "vertex " << worstVertex << " of " << want.size();
    } else {
        EXPECT_GT(stated, 1e-4) << "a rest pose within rounding is not worth a line";
        EXPECT_LE(worst, (stated * 1.01 + 1e-6) * size) << "vertex " << worstVertex;
        EXPECT_GT(worst, stated * 0.99 * size) << "the stated figure is the worst vertex's";
    }
}

// A track fading in (or out) blends its pose with the rest pose bone by bone. Where the rest
// pose is the source's, each vertex of the fade stays near the straight blend of where the
// source's motion and the source's rest put it: no further from it than those two are apart.
// A rest pose lying down where the source stands tips every fade over. Where the importer says
// the rest pose is approximated, the fade is held to the engine's own rest pose.
TEST_P(ImportedRealModel, FadeStaysBetweenTheMotionAndTheRestPose) {
    const auto pulls = Pulls();
    const auto vertices = SourceVertices();
    std::vector<V3> rest = SourceRest();
    if (StatedRestError(character.report) != 0.0) {
        // The importer says its rest pose strays from the source's: the fade goes to its own.
        std::unique_ptr<gfx::ModelState> state(Server::GetModelState(modelID));
        rest = dynamic_cast<const gfx::SkeletalMeshState*>(state->Update(0.0f))->positions;
    }
    const float size = BoxSize(rest);
    float worst = 0.0f;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const SourceSkin skin(scene->mAnimations[a]);
        const float length = model->motions[a]->GetLength();
        for (float share : {0.2f, 0.55f, 0.9f})
            for (float weight : {0.3f, 0.6f}) {
                const float t = length * share;
                const std::vector<V3> fade = EngineFade(int(a), t, weight);
                for (size_t v = 0; v < vertices.size(); ++v) {
                    if (pulls[v].empty())
                        continue;
                    const aiVector3D p = Blended(skin, pulls[v], vertices[v], t);
                    const V3 posed(p.x, p.y, p.z);
                    const V3 straight = posed * weight + rest[v] * (1.0f - weight);
                    const float off = Distance(fade[v], straight);
                    worst = std::max(worst, off / size);
                    ASSERT_LE(off, Distance(posed, rest[v]) + 1e-3f * size)
                        << "vertex " << v << " at " << t << " s, weight " << weight;
                }
            }
    }
    RecordProperty("fade_off_straight_blend_share_of_size", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, ImportedRealModel, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
