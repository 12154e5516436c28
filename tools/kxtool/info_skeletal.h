// The JSON of a skeletal motion, shared by `info` of a km2 file and of a km3 manifest.
#pragma once

#include "output.h"
#include "skeletal/skeletal_motion.h"

namespace kxtool {

// name, id, motionType, length, attackLength, decayLength, rampFactor and boneTracks.
JsonObject SkeletalMotionJson(const kx::graphics::SkeletalMotion& motion);

}  // namespace kxtool
