// One km2 motion per source animation: for every bone the local transform relative to its
// frame that the engine's pose model needs so that the skinned vertices land where the source's
// own skinning puts them, as linear position, scale and rotation channels.
#pragma once

#include <memory>

#include "import/skeleton.h"
#include "skeletal/skeletal_motion.h"

struct aiAnimation;

namespace kx::import {

struct MotionCounts {
    size_t resampledTracks = 0;  // tracks that needed keys between the source's own
    size_t keys = 0;
    double shear = 0.0;  // largest shear the pose model could not hold
    bool guessedTickRate = false;
};

struct MotionSettings {
    double fps = 30.0;   // resampling rate where the source's keys do not suffice
    double reach = 1.0;  // the model's size: how far a turn's error carries
};

std::unique_ptr<graphics::SkeletalMotion> BuildMotion(const aiScene& scene,
                                                      const aiAnimation& animation,
                                                      const Skeleton& skeleton,
                                                      const MotionSettings& settings,
                                                      MotionCounts& counts);

}  // namespace kx::import
