// One clip of a vertex model: a run of key-frame indices played at a frame rate, and each model
// state's own view of it, which may play at another rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/motion.h"
#include "graphics/motion_instance.h"

namespace kx::graphics {

// A motion without frame indices or without a positive frame rate has length 0 and cannot be
// played: every operation below keeps such a motion defined instead of dividing by zero.
class VertexMotion : public Motion {
  public:
    std::vector<uint32_t> frameIndices;  // into the owning model's frames, in play order
    float fps = 15.0f;

    explicit VertexMotion(const std::string& motionName);

    ModelEnum GetModelType() const override { return VERTEX; }
    // Keeps the length and derives the frame rate from it.
    void SetLength(float seconds) override;
    void SetDefaultLengths() override;

    float GetFps() const { return fps; }
    void SetFps(float framesPerSecond);
    float ComputeLength();
    void AddFrame(uint32_t frameIndex) { frameIndices.push_back(frameIndex); }
};

class VertexMotionInstance : public MotionInstance {
  public:
    float fps;                   // frames per second for this state
    float length;                // seconds per pass for this state
    VertexMotion* vertexMotion;  // the same object as motion; not owned

    explicit VertexMotionInstance(VertexMotion* motion);

    ModelEnum GetModelType() const override { return VERTEX; }
    float GetLength() const override { return length; }

    void SetFps(float framesPerSecond);
    // The two frames to blend at `time` and the fraction of the way from frameA to frameB.
    // False, with frame 0 shown whole, when the motion cannot be played.
    bool GetFrames(float time, int& frameA, int& frameB, float& fraction) const;
};

}  // namespace kx::graphics
