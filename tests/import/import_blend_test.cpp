// Imported characters in cross-fades: the engine blends each bone's pose (position, rotation,
// scale) between motions, so a joint holds only where every motion keeps the child bone's joint
// fixed to its parent. Checked on real files as the engine would play them, with the poses of
// two motions, or two times of one, blended at fixed weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "import/importer.h"
#include "skeletal/skeletal_curves.h"
#include "skeletal/skeletal_model_state.h"
#include "support/scratch_dir.h"

namespace {

namespace gfx = kx::graphics;
using kx::math::Mat44;
using kx::math::V3;

// The engine's pose of one bone: scale, then rotation, then translation in the bone's frame.
Mat44 PoseMatrix(const gfx::BonePose& p) {
    Mat44 m;
    m(0, 0) = p.scale.x;
    m(1, 1) = p.scale.y;
    m(2, 2) = p.scale.z;
    m = m * Mat44(p.rotation);
    m.SetTranslation(p.position);
    return m;
}

gfx::BonePose Sample(const gfx::SkeletalMotion& motion, size_t bone, float time) {
    gfx::TrackCursors cursors{};
    const gfx::TrackSample s = gfx::EvaluateBoneTrack(cursors, motion.boneTracks[bone], time);
    gfx::BonePose pose;
    pose.position = s.position;
    pose.scale = s.scale;
    pose.rotation = s.rotation;
    return pose;
}

// Each bone's world matrix under the blend of a at `weight` and b at 1 - weight (the importer
// writes the tracks in bone order).
std::vector<Mat44> BlendedWorlds(const gfx::SkeletalMesh& mesh, const gfx::SkeletalMotion& a,
                                 float ta, const gfx::SkeletalMotion& b, float tb, float weight) {
    std::vector<Mat44> world(mesh.bones.size());
    std::vector<int> parent(mesh.bones.size(), -1);
    for (size_t p = 0; p < mesh.bones.size(); ++p)
        for (int c = mesh.bones[p].firstChild; c != -1; c = mesh.bones[c].nextSibling)
            parent[c] = int(p);
    // Depth first order: a parent comes before its children.
    for (size_t i = 0; i < mesh.bones.size(); ++i) {
        gfx::BonePose pose;
        gfx::Blend(pose, Sample(a, i, ta), weight);
        gfx::Blend(pose, Sample(b, i, tb), 1.0f - weight);
        const gfx::Bone& bone = mesh.bones[i];
        const Mat44 node = bone.toBoneSpace * PoseMatrix(pose) * bone.fromBoneSpace;
        world[i] = parent[i] < 0 ? node : node * world[parent[i]];
    }
    return world;
}

float Size(const gfx::SkeletalMesh& mesh) {
    V3 lo = mesh.positions.front(), hi = lo;
    for (const V3& p : mesh.positions) {
        lo = V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const V3 d = hi - lo;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

struct BlendCase {
    const char* file;  // under the assimp test models
    const char* name;
    int motionA, motionB;
    float timeA, timeB;  // as shares of each motion's length
};

void PrintTo(const BlendCase& c, std::ostream* os) {
    *os << c.file;
}

const BlendCase kBlends[] = {
    {"X/Testwuson.X", "Testwuson_two_motions", 0, 1, 0.3f, 0.6f},
    {"X/BCN_Epileptic.X", "BCN_Epileptic_two_times", 0, 0, 0.2f, 0.7f},
};

class ImportedBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(ImportedBlend, EveryChildJointStaysWhereItsParentCarriesIt) {
    const BlendCase& c = GetParam();
    kx::test::TestFolder folder;
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ImportFile(std::string(KX_ASSIMP_MODELS_DIR) + "/" + c.file,
                                       folder.Root(), {}, character, error))
        << error;
    ASSERT_GT(character.motions.size(), size_t(std::max(c.motionA, c.motionB)));
    const gfx::SkeletalMesh& mesh = character.mesh;
    const gfx::SkeletalMotion& a = *character.motions[c.motionA].motion;
    const gfx::SkeletalMotion& b = *character.motions[c.motionB].motion;
    const float tolerance = 1e-4f * Size(mesh);
    for (float weight : {0.25f, 0.5f, 0.75f}) {
        const std::vector<Mat44> world =
            BlendedWorlds(mesh, a, a.GetLength() * c.timeA, b, b.GetLength() * c.timeB, weight);
        for (size_t p = 0; p < mesh.bones.size(); ++p)
            for (int ch = mesh.bones[p].firstChild; ch != -1; ch = mesh.bones[ch].nextSibling) {
                const V3 joint = mesh.bones[ch].origin;
                const V3 d = joint * world[ch] - joint * world[p];
                EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), tolerance)
                    << "bone '" << mesh.bones[ch].name << "' under '" << mesh.bones[p].name
                    << "' at weight " << weight;
            }
    }
}

// A source bone that only turns keeps one position, so its joint cannot drift in any blend.
TEST_P(ImportedBlend, BonesThatOnlyTurnKeepOnePosition) {
    const std::string path = std::string(KX_ASSIMP_MODELS_DIR) + "/" + GetParam().file;
    Assimp::Importer importer;
    const aiScene* scene = kx::import::ReadScene(importer, path);
    ASSERT_NE(scene, nullptr);
    kx::test::TestFolder folder;
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ImportFile(path, folder.Root(), {}, character, error)) << error;
    size_t checked = 0;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const aiAnimation& animation = *scene->mAnimations[a];
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim& channel = *animation.mChannels[c];
            bool turnsOnly = true;
            for (unsigned k = 1; k < channel.mNumPositionKeys; ++k)
                turnsOnly &= channel.mPositionKeys[k].mValue == channel.mPositionKeys[0].mValue;
            for (unsigned k = 1; k < channel.mNumScalingKeys; ++k)
                turnsOnly &= channel.mScalingKeys[k].mValue == channel.mScalingKeys[0].mValue;
            for (const gfx::BoneTrack& track : character.motions[a].motion->boneTracks) {
                if (!turnsOnly || track.name != channel.mNodeName.C_Str())
                    continue;
                ++checked;
                for (int axis = gfx::POSITION_X; axis < gfx::SCALE_X; ++axis)
                    EXPECT_EQ(track.channels[axis].size(), 1u) << track.name << " axis " << axis;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, ImportedBlend, ::testing::ValuesIn(kBlends),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
