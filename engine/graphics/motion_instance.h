// A model state's own view of one shared motion.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/motion.h"

namespace kx::graphics {

// Forwards its queries, GetModelType aside, to the shared motion and caches nothing, so a change
// to the clip shows at once in each state that plays it. The getters dereference the pointer
// unchecked: it must be non-null and outlive the instance. Only GetLength goes through a virtual
// method of the motion.
class MotionInstance {
  public:
    Motion* motion;  // not owned

    explicit MotionInstance(Motion* motion_) : motion(motion_) {}
    MotionInstance(const MotionInstance&) = delete;
    MotionInstance& operator=(const MotionInstance&) = delete;
    virtual ~MotionInstance() = default;

    virtual ModelEnum GetModelType() const = 0;
    virtual uint32_t GetID() const { return motion->id; }
    virtual const std::string& GetName() const { return motion->name; }
    virtual MotionEnum GetMotionType() const { return motion->motionType; }
    virtual float GetLength() const { return motion->GetLength(); }
    virtual float GetAttackLength() const { return motion->attackLength; }
    virtual float GetDecayLength() const { return motion->decayLength; }
};

}  // namespace kx::graphics
