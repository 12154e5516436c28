#include "import/morph_builder.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <unordered_map>

#include "foundation/last_error.h"
#include "import/mesh_builder.h"
#include "import/source_pose.h"
#include "import/textures.h"

namespace kx::import {

namespace fs = std::filesystem;

namespace {

// Frames times vertices of one motion: 4 Mi vertices are 96 MiB of kv1.
constexpr size_t kFrameVertexBudget = size_t(1) << 22;
constexpr size_t kMaxFramesPerMotion = 10000;

struct Instance {
    const aiNode* node = nullptr;
    const aiMesh* mesh = nullptr;
};

// Every use of a mesh by a node, depth first.
void CollectInstances(const aiScene& scene, const aiNode& node, std::vector<Instance>& out) {
    for (unsigned i = 0; i < node.mNumMeshes; ++i)
        if (node.mMeshes[i] < scene.mNumMeshes)
            out.push_back({&node, scene.mMeshes[node.mMeshes[i]]});
    for (unsigned c = 0; c < node.mNumChildren; ++c)
        CollectInstances(scene, *node.mChildren[c], out);
}

std::vector<Instance> Instances(const aiScene& scene) {
    std::vector<Instance> out;
    if (scene.mRootNode)
        CollectInstances(scene, *scene.mRootNode, out);
    return out;
}

// A target the mesh can blend: as many vertices as the mesh.
bool Blendable(const aiMesh& mesh, const aiAnimMesh& target) {
    return target.mVertices && target.mNumVertices == mesh.mNumVertices;
}

// Weights of a morph channel at `ticks`, interpolated linearly between its keys and held at
// either end; a target a key does not name has weight 0 there.
double KeyWeight(const aiMeshMorphKey& key, unsigned target) {
    for (unsigned i = 0; i < key.mNumValuesAndWeights; ++i)
        if (key.mValues[i] == target)
            return key.mWeights[i];
    return 0.0;
}

std::vector<double> ChannelWeights(const aiMeshMorphAnim& channel, unsigned targets, double ticks) {
    std::vector<double> weights(targets, 0.0);
    const aiMeshMorphKey* keys = channel.mKeys;
    const unsigned count = channel.mNumKeys;
    if (!count)
        return weights;
    unsigned i = 0;
    double f = 0.0;
    if (ticks >= keys[count - 1].mTime) {
        i = count - 1;
    } else if (ticks > keys[0].mTime) {
        while (i + 2 < count && keys[i + 1].mTime <= ticks) ++i;
        const double span = keys[i + 1].mTime - keys[i].mTime;
        f = span > 0 ? (ticks - keys[i].mTime) / span : 0.0;
    }
    for (unsigned t = 0; t < targets; ++t) {
        const double a = KeyWeight(keys[i], t);
        weights[t] = f == 0.0 ? a : a + (KeyWeight(keys[i + 1], t) - a) * f;
    }
    return weights;
}

// One animation of the scene (or its rest pose) as whole frames of every instance.
class MorphSource {
  public:
    MorphSource(const aiScene& scene, const aiAnimation* animation)
        : instances_(Instances(scene)), pose_(scene, animation) {
        for (unsigned c = 0; animation && c < animation->mNumMorphMeshChannels; ++c) {
            const aiMeshMorphAnim* channel = animation->mMorphMeshChannels[c];
            const aiNode* node = scene.mRootNode->FindNode(channel->mName);
            if (node && !morphs_.count(node))
                morphs_[node] = channel;
        }
    }

    size_t VertexCount() const {
        size_t n = 0;
        for (const Instance& instance : instances_) n += instance.mesh->mNumVertices;
        return n;
    }

    graphics::ModelFrame At(double ticks) {
        pose_.Evaluate(ticks);
        graphics::ModelFrame frame;
        frame.vertices.reserve(VertexCount());
        for (const Instance& instance : instances_) AddInstance(instance, ticks, frame);
        return frame;
    }

  private:
    std::vector<double> Weights(const Instance& instance, double ticks) const {
        const aiMesh& mesh = *instance.mesh;
        const auto it = morphs_.find(instance.node);
        if (it != morphs_.end())
            return ChannelWeights(*it->second, mesh.mNumAnimMeshes, ticks);
        std::vector<double> weights;
        for (unsigned t = 0; t < mesh.mNumAnimMeshes; ++t)
            weights.push_back(mesh.mAnimMeshes[t]->mWeight);
        return weights;
    }

    // Targets hold whole positions and normals; the morph adds each target's difference from
    // the base mesh at its weight (glTF's relative morphing).
    void AddInstance(const Instance& instance, double ticks, graphics::ModelFrame& frame) const {
        const aiMesh& mesh = *instance.mesh;
        const std::vector<double> weights = Weights(instance, ticks);
        const Affine& place = pose_.Global(instance.node);
        const Affine normals = place.NormalMatrix();
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& base = mesh.mVertices[v];
            const aiVector3D baseNormal = mesh.mNormals ? mesh.mNormals[v] : aiVector3D(0, 0, 1);
            Vec3 p{base.x, base.y, base.z}, n{baseNormal.x, baseNormal.y, baseNormal.z};
            for (unsigned t = 0; t < mesh.mNumAnimMeshes; ++t) {
                const aiAnimMesh& target = *mesh.mAnimMeshes[t];
                if (weights[t] == 0.0 || !Blendable(mesh, target))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    p[k] += weights[t] * (double(target.mVertices[v][k]) - base[k]);
                    if (target.mNormals && mesh.mNormals)
                        n[k] += weights[t] * (double(target.mNormals[v][k]) - baseNormal[k]);
                }
            }
            frame.vertices.push_back(
                {ToV3(place.Apply(p)), ToV3(Normalized(normals.ApplyLinear(n)))});
        }
    }

    std::vector<Instance> instances_;
    SourcePose pose_;
    std::unordered_map<const aiNode*, const aiMeshMorphAnim*> morphs_;
};

double Distance(const math::V3& a, const math::V3& b) {
    return Length(Vec3{double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z});
}

// The largest distance of the frame between a and b at `f` from the source's frame.
double Stray(const graphics::ModelFrame& a, const graphics::ModelFrame& b, double f,
             const graphics::ModelFrame& source) {
    double worst = 0.0;
    for (size_t v = 0; v < source.vertices.size(); ++v) {
        const math::V3& pa = a.vertices[v].position;
        const math::V3& pb = b.vertices[v].position;
        const math::V3 blend(float(pa.x + (double(pb.x) - pa.x) * f),
                             float(pa.y + (double(pb.y) - pa.y) * f),
                             float(pa.z + (double(pb.z) - pa.z) * f));
        worst = std::max(worst, Distance(blend, source.vertices[v].position));
    }
    return worst;
}

// The diagonal of the frame's bounds; 1 for a frame without extent.
double Size(const graphics::ModelFrame& frame) {
    if (frame.vertices.empty())
        return 1.0;
    math::V3 lo = frame.vertices.front().position, hi = lo;
    for (const graphics::FrameVertex& v : frame.vertices) {
        lo = math::V3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y),
                      std::min(lo.z, v.position.z));
        hi = math::V3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y),
                      std::max(hi.z, v.position.z));
    }
    const double size = Distance(lo, hi);
    return size > 1e-6 ? size : 1.0;
}

// A set that ignores times that are not finite, which no frame can be placed at.
struct TimeSet : std::set<double> {
    void insert(double t) {
        if (std::isfinite(t))
            std::set<double>::insert(t);
    }
};

// Every key time of the animation's morph and node channels, sorted, without repeats.
std::vector<double> KeyTimes(const aiAnimation& animation) {
    TimeSet times;
    for (unsigned c = 0; c < animation.mNumMorphMeshChannels; ++c) {
        const aiMeshMorphAnim& channel = *animation.mMorphMeshChannels[c];
        for (unsigned k = 0; k < channel.mNumKeys; ++k) times.insert(channel.mKeys[k].mTime);
    }
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        for (unsigned k = 0; k < channel.mNumPositionKeys; ++k)
            times.insert(channel.mPositionKeys[k].mTime);
        for (unsigned k = 0; k < channel.mNumRotationKeys; ++k)
            times.insert(channel.mRotationKeys[k].mTime);
        for (unsigned k = 0; k < channel.mNumScalingKeys; ++k)
            times.insert(channel.mScalingKeys[k].mTime);
    }
    return {times.begin(), times.end()};
}

// The longest step that puts every key on a frame (keys at whole multiples of it), trying
// the smallest gap between keys and its first few fractions; 0 when there is none.
double Beat(const std::vector<double>& keys, double span) {
    double gap = 0.0;
    for (size_t i = 1; i < keys.size(); ++i) {
        const double d = keys[i] - keys[i - 1];
        if (d > span * 1e-9 && (gap == 0.0 || d < gap))
            gap = d;
    }
    for (int parts = 1; gap > 0.0 && parts <= 8; ++parts) {
        const double step = gap / parts;
        const bool fits = std::all_of(keys.begin(), keys.end(), [&](double t) {
            return std::abs(t / step - std::round(t / step)) < 1e-4;
        });
        if (fits)
            return step;
    }
    return 0.0;
}

struct SampledMotion {
    std::vector<graphics::ModelFrame> frames;
    double fps = 0.0;
    bool capped = false;   // the frame budget could not hold the tolerance
    bool wrapped = false;  // the last pose differs from the first: one more frame blends back
    double stray = 0.0;    // the largest distance measured between frames and the source
};

// Frames every `step` ticks over [0, span] and how far blending them strays from the source
// at the middle of each step and at every key between frames.
double SampleAt(MorphSource& source, double step, size_t steps, const std::vector<double>& keys,
                std::vector<graphics::ModelFrame>& frames) {
    frames.clear();
    for (size_t i = 0; i <= steps; ++i) frames.push_back(source.At(double(i) * step));
    double worst = 0.0;
    size_t key = 0;
    for (size_t i = 0; i < steps; ++i) {
        const double start = double(i) * step, end = start + step;
        std::vector<double> probes{start + step * 0.5};
        for (; key < keys.size() && keys[key] < end; ++key)
            if (keys[key] > start)
                probes.push_back(keys[key]);
        for (double t : probes)
            worst =
                std::max(worst, Stray(frames[i], frames[i + 1], (t - start) / step, source.At(t)));
    }
    return worst;
}

SampledMotion SampleMotion(const aiScene& scene, const aiAnimation& animation,
                           const MorphSampling& sampling, double ticksPerSecond) {
    // Here sampling.tolerance is in model units.
    MorphSource source(scene, &animation);
    const std::vector<double> keys = KeyTimes(animation);
    const double span = std::max(animation.mDuration, keys.empty() ? 0.0 : keys.back());
    SampledMotion out;
    if (!(span > 0.0) || !std::isfinite(span)) {
        out.frames.push_back(source.At(0.0));
        out.fps = sampling.fps;
        return out;
    }
    const double beat = Beat(keys, span);
    double step = beat > 0.0 ? beat : ticksPerSecond / sampling.fps;
    const size_t cap = std::max<size_t>(
        2, std::min(kMaxFramesPerMotion,
                    kFrameVertexBudget / std::max<size_t>(1, source.VertexCount())));
    size_t steps = 0;
    for (;;) {
        const double ratio = span / step;
        steps = ratio < double(cap) ? std::max<size_t>(1, size_t(std::llround(ratio))) : cap;
        if (steps + 1 > cap) {
            steps = cap - 1;
            out.capped = true;
        }
        out.stray = SampleAt(source, span / double(steps), steps, keys, out.frames);
        if (out.stray <= sampling.tolerance || out.capped)
            break;
        step = span / double(steps) * 0.5;
    }
    out.capped = out.capped && out.stray > sampling.tolerance;
    // The motion cycles: after its last frame it blends into its first. A source that ends
    // where it began needs no frame at its end; one that does not keeps it, and one more step
    // blends it back to the start.
    double endGap = 0.0;
    for (size_t v = 0; v < out.frames.front().vertices.size(); ++v)
        endGap = std::max(endGap, Distance(out.frames.front().vertices[v].position,
                                           out.frames.back().vertices[v].position));
    out.wrapped = endGap > sampling.tolerance;
    if (!out.wrapped)
        out.frames.pop_back();
    out.fps = double(steps) * ticksPerSecond / span;
    return out;
}

std::string MotionName(const aiAnimation& animation, unsigned index, std::set<std::string>& used) {
    std::string base = animation.mName.C_Str();
    if (base.empty())
        base = "animation" + std::to_string(index);
    std::string name = base;
    for (int n = 2; !used.insert(name).second; ++n) name = base + "_" + std::to_string(n);
    return name;
}

void NoteSampling(const std::string& name, const SampledMotion& sampled, double tolerance,
                  ImportReport& report) {
    const std::string motion = "motion '" + name + "': ";
    if (sampled.capped)
        report.Approximated(motion + std::to_string(sampled.frames.size()) +
                            " frames stray up to " + std::to_string(sampled.stray) +
                            " from the source (more than " + std::to_string(tolerance) + ")");
    if (sampled.wrapped)
        report.Approximated(
            motion + "its last pose is not its first: the cycle blends back over one frame more");
}

double TicksPerSecond(const aiAnimation& animation, ImportReport& report) {
    if (animation.mTicksPerSecond > 0 && std::isfinite(animation.mTicksPerSecond))
        return animation.mTicksPerSecond;
    report.Approximated(std::string("motion '") + animation.mName.C_Str() +
                    "': the file gives no tick rate, 25 ticks per second assumed");
    return 25.0;
}

// The kv1's one texture and how faces find their place in it.
struct Skin {
    graphics::Texture image;
    int imageIndex = -1;  // into the written images; -1: the palette of material colours
    bool flipV = false;   // the image's first row is its top
    int paletteWidth = 0;
};

// One texel per material in a row (a power of two wide, for OpenGL 1.1), so that untextured
// faces keep their material's colour in a model that draws only with its texture.
void Palette(const aiScene& scene, Skin& skin) {
    int width = 2;
    while (width < int(scene.mNumMaterials)) width *= 2;
    skin.paletteWidth = width;
    skin.image.width = width;
    skin.image.height = 1;
    skin.image.redFirst = true;
    skin.image.pixels.reset(new uint8_t[size_t(width) * 4]());
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const math::V3 c = DiffuseColor(*scene.mMaterials[m]);
        uint8_t* p = &skin.image.pixels[m * 4];
        const float channels[3] = {c.x, c.y, c.z};
        for (int k = 0; k < 3; ++k)
            p[k] = uint8_t(std::lround(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f));
        p[3] = 255;
    }
}

// The first image a drawn face uses, read back from the output folder; else the palette.
bool ChooseSkin(const aiScene& scene, const std::vector<Instance>& instances,
                const WrittenImages& images, const std::string& outDir, Skin& skin) {
    for (const Instance& instance : instances) {
        const MaterialTexture& texture = images.materials[instance.mesh->mMaterialIndex];
        if (texture.index < 0 || !instance.mesh->mTextureCoords[0])
            continue;
        skin.imageIndex = texture.index;
        skin.flipV = texture.flipV;
        return skin.image.LoadImage((fs::path(outDir) / images.fileNames[texture.index]).string());
    }
    Palette(scene, skin);
    return true;
}

struct FaceCounts {
    size_t drawn = 0;
    size_t skipped = 0;    // points and lines
    size_t otherSkin = 0;  // their material uses another image or none, the model's image shows
};

// A face's corners in the texture: the material's texel of the palette, or the texture
// coordinates moved by whole tiles into the first one (the engine clamps at the edge).
graphics::DrawCommand Triangle(const aiMesh& mesh, const aiFace& face, int32_t first,
                               const Skin& skin) {
    graphics::DrawCommand command;
    command.type = 0;
    const aiVector3D* uv = mesh.mTextureCoords[0];
    float shift[2] = {0, 0};
    for (int axis = 0; uv && axis < 2; ++axis) {
        shift[axis] = uv[face.mIndices[0]][axis];
        for (int k = 1; k < 3; ++k) shift[axis] = std::min(shift[axis], uv[face.mIndices[k]][axis]);
        shift[axis] = std::floor(shift[axis]);
    }
    for (int k = 0; k < 3; ++k) {
        graphics::CommandVertex corner;
        corner.index = first + int32_t(face.mIndices[k]);
        if (skin.imageIndex < 0) {
            corner.s = (float(mesh.mMaterialIndex) + 0.5f) / float(skin.paletteWidth);
            corner.t = 0.5f;
        } else if (uv) {
            corner.s = uv[face.mIndices[k]].x - shift[0];
            const float v = uv[face.mIndices[k]].y - shift[1];
            corner.t = skin.flipV ? 1.0f - v : v;
        }
        command.vertices.push_back(corner);
    }
    return command;
}

FaceCounts AddCommands(const std::vector<Instance>& instances, const WrittenImages& images,
                       const Skin& skin, graphics::VertexModel& model) {
    FaceCounts counts;
    int32_t first = 0;
    for (const Instance& instance : instances) {
        const aiMesh& mesh = *instance.mesh;
        const bool ownSkin =
            skin.imageIndex < 0 || images.materials[mesh.mMaterialIndex].index == skin.imageIndex;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            if (mesh.mFaces[f].mNumIndices != 3) {
                ++counts.skipped;
                continue;
            }
            model.commands.push_back(Triangle(mesh, mesh.mFaces[f], first, skin));
            ++counts.drawn;
            counts.otherSkin += !ownSkin;
        }
        first += int32_t(mesh.mNumVertices);
    }
    return counts;
}

void NoteFaces(const FaceCounts& counts, const WrittenImages& images, const Skin& skin,
               ImportReport& report) {
    if (counts.skipped)
        report.LeftOut(std::to_string(counts.skipped) +
                       " points and lines (the model draws triangles only)");
    if (counts.otherSkin)
        report.Approximated(std::to_string(counts.otherSkin) +
                        " faces of materials with another texture or none show " +
                        images.fileNames[skin.imageIndex] + " (a vertex model has one texture)");
}

void Summarise(const std::string& name, const graphics::VertexModel& model, const FaceCounts& faces,
               Character& character) {
    std::ostringstream line;
    line << name << ".kv1 (" << model.vertexCount << " vertices, " << faces.drawn << " triangles, "
         << model.frames.size() << " frames; motions";
    for (const graphics::Motion* motion : model.motions) {
        const auto& vertexMotion = *static_cast<const graphics::VertexMotion*>(motion);
        line << " '" << motion->name << "' " << vertexMotion.frameIndices.size() << " frames at "
             << vertexMotion.fps << " fps, " << motion->GetLength() << " s;";
    }
    std::string text = line.str();
    text.back() = ')';
    character.summary.push_back(text);
    character.summary.push_back(name + ".bmp");
}

bool WriteModel(const std::string& outDir, const std::string& name, Skin& skin,
                graphics::VertexModel& model, std::string& error) {
    const std::string bmp = (fs::path(outDir) / (name + ".bmp")).string();
    const std::string kv1 = (fs::path(outDir) / (name + ".kv1")).string();
    io::ClearLastError();
    if (!skin.image.WriteBmp(bmp)) {
        error = "cannot write " + bmp + ": " + io::LastError();
        return false;
    }
    if (!graphics::VertexModel::Save(kv1, &model)) {
        error = "cannot write " + kv1 + ": " + io::LastError();
        std::error_code ec;
        fs::remove(bmp, ec);
        return false;
    }
    return true;
}

}  // namespace

bool HasMorphAnimation(const aiScene& scene) {
    for (unsigned a = 0; a < scene.mNumAnimations; ++a)
        if (scene.mAnimations[a]->mNumMorphMeshChannels)
            return true;
    return false;
}

bool HasSkinning(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        if (scene.mMeshes[m]->mNumBones)
            return true;
    return false;
}

std::string LeftOutMorphs(const aiScene& scene) {
    if (!HasMorphAnimation(scene))
        return "";
    return "morph target animation (the skinned model holds joints only)";
}

void BuildMorphFrames(const aiScene& scene, const MorphSampling& sampling,
                      graphics::VertexModel& model, ImportReport& report) {
    MorphSource rest(scene, nullptr);
    model.vertexCount = int32_t(rest.VertexCount());
    model.frames.push_back(rest.At(0.0));
    MorphSampling within = sampling;
    within.tolerance = sampling.tolerance * Size(model.frames.front());
    std::set<std::string> used;
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation& animation = *scene.mAnimations[a];
        const SampledMotion sampled =
            SampleMotion(scene, animation, within, TicksPerSecond(animation, report));
        auto motion = std::make_unique<graphics::VertexMotion>(MotionName(animation, a, used));
        for (const graphics::ModelFrame& frame : sampled.frames) {
            motion->AddFrame(uint32_t(model.frames.size()));
            model.frames.push_back(frame);
        }
        motion->SetFps(float(sampled.fps));
        motion->SetDefaultLengths();
        NoteSampling(motion->name, sampled, within.tolerance, report);
        model.AdoptMotion(std::move(motion));
    }
}

bool ImportMorphScene(const aiScene& scene, const std::string& sourceDir, const std::string& outDir,
                      const std::string& name, const ImportOptions& options, Character& character,
                      std::string& error) {
    try {
        const std::vector<Instance> instances = Instances(scene);
        graphics::VertexModel model;
        // The images go out as the skeletal path writes them; the one the model keeps is
        // written again as NAME.bmp, and they all go.
        const WrittenImages images = WriteImages(scene, sourceDir, outDir, name, character.report);
        Skin skin;
        const bool skinned = ChooseSkin(scene, instances, images, outDir, skin);
        std::error_code ec;
        for (const std::string& image : images.fileNames) fs::remove(fs::path(outDir) / image, ec);
        if (!skinned) {
            error = "cannot read back " + images.fileNames[skin.imageIndex];
            return false;
        }
        const FaceCounts faces = AddCommands(instances, images, skin, model);
        if (!faces.drawn) {
            error = "the file holds no mesh with triangles";
            return false;
        }
        NoteFaces(faces, images, skin, character.report);
        BuildMorphFrames(scene, {options.fps, 1e-5}, model, character.report);
        NoteSceneExtras(scene, character.report);
        if (!WriteModel(outDir, name, skin, model, error))
            return false;
        Summarise(name, model, faces, character);
        return true;
    } catch (const std::exception& e) {
        error = std::string("the scene does not fit in memory (") + e.what() + ")";
        return false;
    }
}

}  // namespace kx::import
