// One animation clip, shared by every state that plays it.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/model_enum.h"
#include "graphics/motion_enum.h"

namespace kx::graphics {

class Motion {
  public:
    float attackLength = 0.0f;  // for tracks whose attack is 0
    float decayLength = 0.0f;   // for tracks whose decay is 0
    std::string name;
    // ComputeID of the name, set by the loaders; a vertex model or the graphics server gives a
    // motion whose identifier another motion of another name holds the next free one.
    uint32_t id = 0;
    MotionEnum motionType = CYCLE;
    float rampFactor = 0.15f;  // share of the length that SetDefaultLengths ramps over
    float length = 0.0f;       // seconds of one pass

    Motion() = default;
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    virtual ModelEnum GetModelType() const = 0;
    virtual float GetLength() const { return length; }
    virtual void SetLength(float seconds) { length = seconds; }
    virtual void SetDefaultLengths() { attackLength = decayLength = length * rampFactor; }
    // A vertex model owns its motions through this base (of whatever kind they are), so the
    // destructor is virtual; it comes last to keep the order of the operations above.
    virtual ~Motion() = default;

    float GetAttackLength() const { return attackLength; }
    void SetAttackLength(float seconds) { attackLength = seconds; }
    float GetDecayLength() const { return decayLength; }
    void SetDecayLength(float seconds) { decayLength = seconds; }
    float GetRampFactor() const { return rampFactor; }
    void SetRampFactor(float factor) { rampFactor = factor; }
    const std::string& GetName() const { return name; }
    uint32_t GetID() const { return id; }
    MotionEnum GetMotionType() const { return motionType; }
    void SetMotionType(MotionEnum type) { motionType = type; }
};

}  // namespace kx::graphics
