// Morph-target animation imported as a vertex model: a two-target triangle written here as a
// glTF whose weights are known at every time, and the real morphing cube of assimp's models,
// each checked through the kv1 the engine loads back.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "import/importer.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;

struct WeightKey {
    float time;
    float weights[2];
};

struct MorphCase {
    const char* label;
    std::vector<WeightKey> keys;  // the animation's weights, interpolated linearly
    size_t frames;                // in the motion
    float fps;
};

// A triangle whose target 0 lifts corner 0 by 1 in y and whose target 1 pushes corner 1 by 2
// in x.
const float kBase[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const float kTargets[2][9] = {{0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 2, 0, 0, 0, 0, 0}};

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t n = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (left > 2 ? bytes[i + 2] : 0);
        for (size_t k = 0; k < 4; ++k) out += k <= left ? digits[(n >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

void Append(std::vector<uint8_t>& bytes, const float* values, size_t count) {
    const size_t at = bytes.size();
    bytes.resize(at + count * 4);
    std::memcpy(bytes.data() + at, values, count * 4);
}

std::string Accessor(int view, int count, const char* type, const std::string& bounds = "") {
    return "{\"bufferView\": " + std::to_string(view) +
           ", \"componentType\": 5126, \"count\": " + std::to_string(count) + ", \"type\": \"" +
           type + "\"" + bounds + "}";
}

std::string View(size_t offset, size_t length) {
    return "{\"buffer\": 0, \"byteOffset\": " + std::to_string(offset) +
           ", \"byteLength\": " + std::to_string(length) + "}";
}

// The triangle with its two targets and one weights animation, "blend", over `keys`.
std::string MorphGltf(const std::vector<WeightKey>& keys) {
    std::vector<uint8_t> bytes;
    Append(bytes, kBase, 9);
    Append(bytes, kTargets[0], 9);
    Append(bytes, kTargets[1], 9);
    std::vector<float> times, weights;
    for (const WeightKey& key : keys) {
        times.push_back(key.time);
        weights.insert(weights.end(), key.weights, key.weights + 2);
    }
    Append(bytes, times.data(), times.size());
    Append(bytes, weights.data(), weights.size());
    const size_t n = keys.size();
    const std::string box = ", \"min\": [0, 0, 0], \"max\": [2, 1, 0]";
    return "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],"
           "\"nodes\": [{\"mesh\": 0, \"name\": \"tri\"}],"
           "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0},"
           "\"targets\": [{\"POSITION\": 1}, {\"POSITION\": 2}]}], \"weights\": [0, 0]}],"
           "\"animations\": [{\"name\": \"blend\", \"channels\": [{\"sampler\": 0, \"target\": "
           "{\"node\": 0, \"path\": \"weights\"}}], \"samplers\": [{\"input\": 3, \"output\": 4, "
           "\"interpolation\": \"LINEAR\"}]}],"
           "\"accessors\": [" +
           Accessor(0, 3, "VEC3", box) + ", " + Accessor(1, 3, "VEC3", box) + ", " +
           Accessor(2, 3, "VEC3", box) + ", " +
           Accessor(3, int(n), "SCALAR",
                    ", \"min\": [" + std::to_string(keys.front().time) + "], \"max\": [" +
                        std::to_string(keys.back().time) + "]") +
           ", " + Accessor(4, int(n * 2), "SCALAR") +
           "],"
           "\"bufferViews\": [" +
           View(0, 36) + ", " + View(36, 36) + ", " + View(72, 36) + ", " + View(108, n * 4) +
           ", " + View(108 + n * 4, n * 8) +
           "],"
           "\"buffers\": [{\"byteLength\": " +
           std::to_string(bytes.size()) + ", \"uri\": \"data:application/octet-stream;base64," +
           Base64(bytes) + "\"}]}";
}

// The source's shape at `time`: the weights interpolated between keys, held beyond them.
std::vector<float> SourceShape(const std::vector<WeightKey>& keys, float time) {
    float w[2] = {keys.back().weights[0], keys.back().weights[1]};
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        if (time <= keys[k + 1].time) {
            const float f =
                std::max(0.0f, (time - keys[k].time) / (keys[k + 1].time - keys[k].time));
            for (int i = 0; i < 2; ++i)
                w[i] = keys[k].weights[i] + (keys[k + 1].weights[i] - keys[k].weights[i]) * f;
            break;
        }
    }
    std::vector<float> shape(kBase, kBase + 9);
    for (int i = 0; i < 9; ++i) shape[i] += w[0] * kTargets[0][i] + w[1] * kTargets[1][i];
    return shape;
}

// What a vertex model state shows at `time` of the motion: its two frames blended.
std::vector<float> PlayedShape(const gfx::VertexModel& model, gfx::VertexMotion& motion,
                               float time) {
    gfx::VertexMotionInstance instance(&motion);
    int a = 0, b = 0;
    float f = 0;
    EXPECT_TRUE(instance.GetFrames(time, a, b, f));
    std::vector<float> shape;
    for (size_t v = 0; v < 3; ++v) {
        const kx::math::V3& pa = model.frames[a].vertices[v].position;
        const kx::math::V3& pb = model.frames[b].vertices[v].position;
        for (int k = 0; k < 3; ++k) shape.push_back(pa[k] + (pb[k] - pa[k]) * f);
    }
    return shape;
}

class ImportedMorph : public ::testing::TestWithParam<MorphCase> {};

TEST_P(ImportedMorph, PlaysTheSourceWeightsAtItsSpeed) {
    const MorphCase& c = GetParam();
    kx::test::TestFolder folder;  // the kv1 finds its bmp from the current directory
    const std::string source = folder.Write("morph.gltf", MorphGltf(c.keys));
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ImportFile(source, folder.Root(), {}, character, error)) << error;
    std::unique_ptr<gfx::VertexModel> model(gfx::VertexModel::Load("morph.kv1", 0));
    ASSERT_TRUE(model) << kx::io::LastError();
    ASSERT_EQ(model->vertexCount, 3);
    ASSERT_EQ(model->motions.size(), 1u);
    auto& motion = *static_cast<gfx::VertexMotion*>(model->motions[0]);
    EXPECT_EQ(motion.name, "blend");
    EXPECT_EQ(motion.frameIndices.size(), c.frames);
    EXPECT_NEAR(motion.fps, c.fps, c.fps * 1e-5);
    // The source's span plays in its own seconds; a shape that does not end where it began
    // takes one frame more to blend back.
    const float span = c.keys.back().time;
    const bool loops = std::memcmp(c.keys.front().weights, c.keys.back().weights, 8) == 0;
    EXPECT_NEAR(motion.GetLength(), span + (loops ? 0 : 1 / c.fps), 1e-5);
    for (int i = 0; i <= 40; ++i) {
        const float time = span * float(i) / 40.0f * 0.999f;
        const std::vector<float> played = PlayedShape(*model, motion, time);
        const std::vector<float> wanted = SourceShape(c.keys, time);
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(played[k], wanted[k], 1e-5 * std::sqrt(5.0f) + 1e-6)
                << "time " << time << " coordinate " << k;
    }
}

const MorphCase kMorphCases[] = {
    {"keys_on_one_beat_loop", {{0, {0, 0}}, {0.5f, {1, 0.5f}}, {1, {0, 0}}}, 2, 2},
    // 0.2 and 0.5 share a beat of 0.1 s; the last pose is not the first.
    {"uneven_keys_end_apart", {{0, {0, 0}}, {0.2f, {1, 0}}, {0.5f, {0.5f, 1}}}, 6, 10},
};

INSTANTIATE_TEST_SUITE_P(TwoTargets, ImportedMorph, ::testing::ValuesIn(kMorphCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The morphing cube of the glTF samples: one weights channel on its node, 127 keys at 30 a
// second. Each key's frame is the node's transform of the base plus its targets at that key's
// weights.
TEST(ImportedMorphCube, FramesAreTheSourceTargetsAtEachKey) {
    const std::string source = std::string(KX_ASSIMP_MODELS_DIR) +
                               "/glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/"
                               "AnimatedMorphCube.gltf";
    if (!fs::exists(source))
        GTEST_SKIP() << source << " is missing";
    kx::test::TestFolder folder;
    kx::import::Character character;
    std::string error;
    ASSERT_TRUE(kx::import::ImportFile(source, folder.Root(), {}, character, error)) << error;
    std::unique_ptr<gfx::VertexModel> model(gfx::VertexModel::Load("AnimatedMorphCube.kv1", 0));
    ASSERT_TRUE(model) << kx::io::LastError();
    ASSERT_EQ(model->motions.size(), 1u);
    auto& motion = *static_cast<gfx::VertexMotion*>(model->motions[0]);
    EXPECT_EQ(motion.frameIndices.size(), 126u);  // the last key repeats the first
    EXPECT_NEAR(motion.GetLength(), 4.2, 1e-4);

    Assimp::Importer importer;
    const aiScene* scene = kx::import::ReadScene(importer, source);
    ASSERT_TRUE(scene);
    const aiMesh& mesh = *scene->mMeshes[0];
    const aiMeshMorphAnim& channel = *scene->mAnimations[0]->mMorphMeshChannels[0];
    const aiMatrix4x4& place = scene->mRootNode->mTransformation;
    ASSERT_EQ(size_t(model->vertexCount), size_t(mesh.mNumVertices));
    double moved = 0;
    for (unsigned k = 0; k < 126; k += 5) {
        const aiMeshMorphKey& key = channel.mKeys[k];
        const gfx::ModelFrame& frame = model->frames[motion.frameIndices[k]];
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            aiVector3D p = mesh.mVertices[v];
            for (unsigned i = 0; i < key.mNumValuesAndWeights; ++i)
                p += float(key.mWeights[i]) *
                     (mesh.mAnimMeshes[key.mValues[i]]->mVertices[v] - mesh.mVertices[v]);
            const aiVector3D wanted = place * p;
            const kx::math::V3& got = frame.vertices[v].position;
            for (int a = 0; a < 3; ++a) ASSERT_NEAR(got[a], wanted[a], 2e-5) << "key " << k;
            moved = std::max(moved, double((wanted - place * mesh.mVertices[v]).Length()));
        }
    }
    EXPECT_GT(moved, 0.1);  // the keys checked do change the shape
}

}  // namespace
