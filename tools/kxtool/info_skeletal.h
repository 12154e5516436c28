// What `info` of km1, km2 and km3 files shares: the JSON of a skeletal motion and the failure
// to read one of them.
#pragma once

#include <string>

#include "output.h"
#include "skeletal/skeletal_motion.h"

namespace kxtool {

// name, id, motionType, length, attackLength, decayLength, rampFactor, boneTracks and
// degenerate (the tracks with degenerate rotation keys).
JsonObject SkeletalMotionJson(const kx::graphics::SkeletalMotion& motion);
// ", degenerate rotation keys in 2 tracks" for a motion whose tracks have rotation keys that
// are zero or not finite (the pose takes the identity there); empty otherwise.
std::string DegenerateTracksNote(const kx::graphics::SkeletalMotion& motion);
// "info: cannot read WHAT: " and the engine's cause, which names the file, else `path`;
// returns kFailed.
int CannotRead(const char* what, const std::string& path);

}  // namespace kxtool
