#include "sample_skeletal.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "sample_geometry.h"
#include "skeletal/skeletal_motion.h"

namespace kxtool::sample {
namespace {

namespace gfx = kx::graphics;
using kx::io::functions::ComputeID;

// First child and next sibling from the parent of each bone, children in bone order.
void LinkBones(const Character& hero, std::vector<gfx::Bone>& bones) {
    for (size_t b = bones.size(); b-- > 1;) {
        const auto parent = static_cast<size_t>(hero.bones[b].parent);
        bones[b].nextSibling = bones[parent].firstChild;
        bones[parent].firstChild = static_cast<int32_t>(b);
    }
}

std::vector<gfx::Bone> MakeBones(const Character& hero) {
    std::vector<gfx::Bone> bones(hero.bones.size());
    for (size_t b = 0; b < bones.size(); ++b) {
        const BoneRig& rig = hero.bones[b];
        bones[b].name = rig.name;
        bones[b].boneID = ComputeID(rig.name);
        bones[b].origin = rig.origin;
        bones[b].target = rig.target;
        bones[b].upPoint = rig.upPoint;
        bones[b].toBoneSpace = kx::math::Mat44::LookAt(rig.origin, rig.target, rig.upPoint);
        bones[b].fromBoneSpace = bones[b].toBoneSpace.RigidInverse();
    }
    for (size_t v = 0; v < hero.boneOf.size(); ++v)
        bones[static_cast<size_t>(hero.boneOf[v])].vertices.push_back(static_cast<int32_t>(v));
    LinkBones(hero, bones);
    return bones;
}

// The plain parts, each with its colour, in a group without a texture, drawn first: the render
// pass leaves the last bound texture enabled for untextured groups, so drawn after the skin they
// would be tinted by its last texel. Then the painted parts in one group with the skin bound.
std::vector<gfx::TextureGroup> MakeGroups(const Character& hero,
                                          const std::vector<Triangle>& triangles) {
    gfx::TextureGroup painted{0, {}}, plain{-1, {}};
    for (size_t m = 0; m < hero.materials.size(); ++m) {
        gfx::MaterialGroup group{static_cast<int32_t>(m), {}};
        for (size_t f = 0; f < triangles.size(); ++f) {
            if (triangles[f].material == static_cast<int32_t>(m))
                group.faceIndices.push_back(static_cast<int32_t>(f));
        }
        (hero.materials[m].textured ? painted : plain).materialGroups.push_back(std::move(group));
    }
    return {std::move(plain), std::move(painted)};
}

// A channel that never changes is one key; one that does has a key per frame.
std::vector<gfx::MotionKey> Channel(const std::vector<float>& values, float fps, int mode) {
    bool varies = false;
    for (const float v : values) varies = varies || std::fabs(v - values.front()) > 1e-6f;
    std::vector<gfx::MotionKey> keys;
    const size_t count = varies ? values.size() : 1;
    for (size_t i = 0; i < count; ++i) {
        gfx::MotionKey key;
        key.time = float(i) / fps;
        key.value = values[i];
        // The reader recomputes every tangent, so none are stored.
        key.flags = static_cast<uint8_t>(gfx::kKeyWithoutTangents | (mode << gfx::kKeyModeShift));
        keys.push_back(key);
    }
    return keys;
}

bool Moves(const Action& action, const std::string& bone) {
    if (action.bones.empty())
        return true;
    for (const std::string& name : action.bones) {
        if (name == bone)
            return true;
    }
    return false;
}

// The mesh as hero.km1 holds it, with the bone spaces its loader computes.
std::unique_ptr<gfx::SkeletalMesh> HeroMesh(const std::string& skinName) {
    const Character& hero = Hero();
    const std::vector<Triangle> triangles = hero.Triangles();
    auto mesh = std::make_unique<gfx::SkeletalMesh>();
    mesh->positions = hero.positions;
    mesh->normals = hero.normals;
    for (size_t v = 0; v < hero.positions.size(); ++v)
        mesh->vertexNormalLists.push_back({static_cast<int32_t>(v)});
    for (const Triangle& t : triangles) {
        gfx::Face face;
        gfx::FaceMapping mapping;
        for (int k = 0; k < 3; ++k) {
            face.vertex[k] = face.normal[k] = t.corner[k].vertex;
            // Texture coordinates go to OpenGL as they are, and the skin's first row is its
            // bottom row, so v counts from the bottom here.
            mapping.uv[k] = kx::math::V2(t.corner[k].u, 1.0f - t.corner[k].v);
        }
        face.mappings.push_back(mapping);
        mesh->faces.push_back(std::move(face));
    }
    for (const MaterialEntry& m : hero.materials) {
        gfx::Material material;
        material.color = m.color;
        mesh->materials.push_back(material);
    }
    mesh->textures.resize(1);
    mesh->textures[0].fileName = skinName;
    mesh->bones = MakeBones(hero);
    mesh->textureGroups = MakeGroups(hero, triangles);
    return mesh;
}

// Cycles end on their first pose, so the last key closes the loop; a one-shot ends on its
// last frame.
std::unique_ptr<gfx::SkeletalMotion> HeroMotion(const Action& action) {
    const Character& hero = Hero();
    const int keyCount = action.loops ? action.frames + 1 : action.frames;
    std::vector<std::vector<BoneKey>> frames;
    for (int f = 0; f < keyCount; ++f) frames.push_back(BoneKeys(hero, PoseAt(action, float(f))));

    auto motion = std::make_unique<gfx::SkeletalMotion>();
    motion->motionType = action.loops ? gfx::CYCLE : gfx::OVERLAY;
    motion->length = float(action.frames) / kFramesPerSecond;
    motion->SetDefaultLengths();
    for (size_t b = 0; b < hero.bones.size(); ++b) {
        if (!Moves(action, hero.bones[b].name))
            continue;
        gfx::BoneTrack track;
        track.name = hero.bones[b].name;
        track.boneID = ComputeID(track.name);
        for (int c = 0; c < gfx::CHANNEL_COUNT; ++c) {
            std::vector<float> values;
            for (const std::vector<BoneKey>& keys : frames) {
                const BoneKey& k = keys[b];
                values.push_back(c < 3 ? k.position[c] : c < 6 ? 1.0f : k.rotation[c - 6]);
            }
            // Turns follow smooth curves; the body's shift moves straight from key to key.
            const int mode = c < 3 ? gfx::LINEAR : gfx::CUBIC;
            track.channels[static_cast<size_t>(c)] = Channel(values, kFramesPerSecond, mode);
        }
        motion->boneTracks.push_back(std::move(track));
    }
    return motion;
}

std::string Joined(const SkeletalFiles& files) {
    std::string text = files.mesh;
    for (const std::string& m : files.motions) text += "\n" + m;
    return text;
}

}  // namespace

SkeletalFiles SkeletalFileNames() {
    SkeletalFiles files{"hero.km1", {}, "hero.km3"};
    for (const Action& a : Actions()) files.motions.push_back(a.name + ".km2");
    return files;
}

bool WriteSkeletal(const std::string& dir, const std::string& skinName, std::string& error) {
    const std::filesystem::path folder(dir);
    const SkeletalFiles files = SkeletalFileNames();
    auto failed = [&](const std::string& name) {
        const std::string cause = kx::io::LastError();
        error = "cannot write " + (folder / name).string() + (cause.empty() ? "" : ": " + cause);
        return false;
    };
    kx::io::ClearLastError();
    const std::unique_ptr<gfx::SkeletalMesh> mesh = HeroMesh(skinName);
    if (!gfx::SkeletalMesh::Save((folder / files.mesh).string(), mesh.get()))
        return failed(files.mesh);
    for (size_t i = 0; i < files.motions.size(); ++i) {
        const std::unique_ptr<gfx::SkeletalMotion> motion = HeroMotion(Actions()[i]);
        if (!gfx::SkeletalMotion::Save((folder / files.motions[i]).string(), motion.get()))
            return failed(files.motions[i]);
    }
    // Every line is a path of its own, also an empty one, so the list ends without a newline.
    std::ofstream manifest(folder / files.manifest, std::ios::binary | std::ios::trunc);
    manifest << Joined(files);
    manifest.close();
    if (!manifest)
        return failed(files.manifest);
    return true;
}

PosedHero::PosedHero() : mesh(HeroMesh("")), state(mesh.get()) {}

const gfx::SkeletalMeshState& PosedHero::Show(const std::vector<BoneKey>& keys) {
    for (size_t b = 0; b < mesh->bones.size(); ++b) {
        const gfx::Bone& bone = mesh->bones[b];
        // Rotation, then translation, in the bone's own frame.
        kx::math::Mat44 key(keys[b].rotation);
        key.SetTranslation(keys[b].position);
        state.BoneMatrix(static_cast<int32_t>(b)) = bone.toBoneSpace * key * bone.fromBoneSpace;
    }
    // The hero's own mesh always skins: its tree and indices are built right above.
    if (!state.Skin())
        std::abort();
    return state;
}

}  // namespace kxtool::sample
