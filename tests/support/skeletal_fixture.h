// Skeletal meshes and motions built in memory, for tests and benchmarks that pose and skin
// without files: named bones linked by their parents, vertices each with its own normal, and
// motions whose tracks are keyed by a rule of the caller's. Names give identifiers as the
// loaders give them (ComputeID of the name).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math.h"
#include "graphics/motion_enum.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_motion.h"

namespace kx::test {

// A bone named `name`, its boneID the name's, moving `vertices`; not linked to any other.
graphics::Bone NamedBone(const std::string& name, std::vector<int32_t> vertices = {});

// Links bones into trees by the parent of each (-1: none), a parent's children in bone order:
// its firstChild is its first child, and each child's nextSibling the next one. A bone without
// a parent other than bone 0 is left out of the tree.
void LinkBones(std::vector<graphics::Bone>& bones, const std::vector<int32_t>& parents);

// Appends a vertex at `position` with a normal of its own, moved by bone `bone` (-1: by none).
void AddVertex(graphics::SkeletalMesh& mesh, const math::V3& position, const math::V3& normal,
               int32_t bone);

// A motion named `name`, its id the name's, with no tracks and ramps of no length (call
// SetDefaultLengths for the usual ones).
std::unique_ptr<graphics::SkeletalMotion> NamedMotion(const std::string& name, float length,
                                                      graphics::MotionEnum type);

// A track for the bone named `bone`, its boneID the name's, with no keys.
graphics::BoneTrack NamedTrack(const std::string& bone);

// Keys at the (time, value) points, all in `mode` (graphics::KeyMode), tangents computed.
std::vector<graphics::MotionKey> Keys(const std::vector<std::array<float, 2>>& points, int mode);

// The time of key `key` of `keys` spread evenly over `length` seconds, the first at 0 and the
// last at `length`: where KeyedTrack puts them.
float EvenKeyTime(float length, int key, int keys);

// The value of `channel` at key `key` of a KeyedTrack.
using KeyValue = std::function<float(int key, int channel)>;

// A NamedTrack whose every channel has `keys` cubic keys at the EvenKeyTime of `length`, with
// values value(key, channel); tangents computed.
graphics::BoneTrack KeyedTrack(const std::string& bone, float length, int keys,
                               const KeyValue& value);

}  // namespace kx::test
