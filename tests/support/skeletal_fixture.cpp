/*
 * Assembles posable meshes and motions without files. For a mesh, bones come from NamedBone,
 * LinkBones ties them into trees, and AddVertex then appends vertices to bones the mesh already
 * holds. For a motion, KeyedTrack samples the caller's rule at even times and passes the points
 * through Keys. A bone and a track of the same name get the same boneID, since both take it from
 * ComputeID.
 */
#include "support/skeletal_fixture.h"

#include <utility>

#include "foundation/functions.h"

namespace kx::test {

using io::functions::ComputeID;

graphics::Bone NamedBone(const std::string& name, std::vector<int32_t> vertices) {
    graphics::Bone bone;
    bone.name = name;
    bone.boneID = ComputeID(name);
    bone.vertices = std::move(vertices);
    return bone;
}

void LinkBones(std::vector<graphics::Bone>& bones, const std::vector<int32_t>& parents) {
    // The child linked most recently under each parent, or -1. Parents {-1, 0, 0, 1} make bone 1
    // the firstChild of 0, bone 2 the nextSibling of 1, and bone 3 the firstChild of 1.
    std::vector<int32_t> lastChild(bones.size(), -1);
    for (size_t b = 0; b < bones.size() && b < parents.size(); ++b) {
        const int32_t parent = parents[b];
        if (parent < 0)
            continue;
        // A first child is hung on its parent, a later one on the sibling before it. Parent
        // indices must lie within bones, and links not assigned here keep their values.
        const auto p = static_cast<size_t>(parent);
        (lastChild[p] < 0 ? bones[p].firstChild
                          : bones[static_cast<size_t>(lastChild[p])].nextSibling) =
            static_cast<int32_t>(b);
        lastChild[p] = static_cast<int32_t>(b);
    }
}

void AddVertex(graphics::SkeletalMesh& mesh, const math::V3& position, const math::V3& normal,
               int32_t bone) {
    // Taken before the append, so it is the new vertex's index.
    const auto v = static_cast<int32_t>(mesh.positions.size());
    mesh.positions.push_back(position);
    mesh.normals.push_back(normal);
    // The normal's index is taken from its own list, which may differ in length from the
    // positions.
    mesh.vertexNormalLists.push_back({static_cast<int32_t>(mesh.normals.size()) - 1});
    if (bone >= 0)
        mesh.bones[static_cast<size_t>(bone)].vertices.push_back(v);
}

std::unique_ptr<graphics::SkeletalMotion> NamedMotion(const std::string& name, float length,
                                                      graphics::MotionEnum type) {
    auto motion = std::make_unique<graphics::SkeletalMotion>();
    motion->name = name;
    motion->id = ComputeID(name);
    motion->length = length;
    motion->motionType = type;
    return motion;
}

graphics::BoneTrack NamedTrack(const std::string& bone) {
    graphics::BoneTrack track;
    track.name = bone;
    track.boneID = ComputeID(bone);
    return track;
}

std::vector<graphics::MotionKey> Keys(const std::vector<std::array<float, 2>>& points, int mode) {
    std::vector<graphics::MotionKey> keys;
    for (const auto& [time, value] : points) {
        graphics::MotionKey key;
        key.time = time;
        key.value = value;
        key.flags = static_cast<uint8_t>(mode << graphics::kKeyModeShift);
        keys.push_back(key);
    }
    // Works on the whole list, so it has to wait for the last key.
    graphics::ComputeTangents(keys);
    return keys;
}

// The divisor is the number of gaps, so keys must be at least 2. A length of 2 with 5 keys gives
// 0, 0.5, 1, 1.5 and 2.
float EvenKeyTime(float length, int key, int keys) {
    return length * static_cast<float>(key) / (keys - 1);
}

graphics::BoneTrack KeyedTrack(const std::string& bone, float length, int keys,
                               const KeyValue& value) {
    graphics::BoneTrack track = NamedTrack(bone);
    // All channels share the same key times; only the values from the caller's rule differ.
    for (int c = 0; c < graphics::CHANNEL_COUNT; ++c) {
        std::vector<std::array<float, 2>> points;
        for (int k = 0; k < keys; ++k)
            points.push_back({EvenKeyTime(length, k, keys), value(k, c)});
        track.channels[static_cast<size_t>(c)] = Keys(points, graphics::CUBIC);
    }
    return track;
}

}  // namespace kx::test
