/*
 * Converts between frame count, rate and length, and maps a play time to the two key frames around
 * it. An instance copies the motion's rate and length when built, so a later rate change on either
 * one does not reach the other, but it still reads the motion's own frameIndices.
 */
#include "vertex/vertex_motion.h"

#include <cmath>

#include "foundation/functions.h"

namespace kx::graphics {

namespace {

// N / rate, or 0 when the rate is not positive (a NaN rate included).
float FramesOver(size_t frameCount, float rate) {
    return rate > 0.0f ? static_cast<float>(static_cast<uint32_t>(frameCount)) / rate : 0.0f;
}

}  // namespace

VertexMotion::VertexMotion(const std::string& motionName) {
    name = motionName;
    id = io::functions::ComputeID(motionName);
}

void VertexMotion::SetLength(float seconds) {
    length = seconds;
    fps = FramesOver(frameIndices.size(), seconds);
}

// Call this after the frames are added: AddFrame does not refresh the length, and both ramps are
// scaled from it.
void VertexMotion::SetDefaultLengths() {
    ComputeLength();
    attackLength = decayLength = length * rampFactor;
}

void VertexMotion::SetFps(float framesPerSecond) {
    fps = framesPerSecond;
    ComputeLength();
}

float VertexMotion::ComputeLength() {
    length = FramesOver(frameIndices.size(), fps);
    return length;
}

VertexMotionInstance::VertexMotionInstance(VertexMotion* motion)
    : MotionInstance(motion),
      fps(motion->GetFps()),
      length(motion->GetLength()),
      vertexMotion(motion) {}

void VertexMotionInstance::SetFps(float framesPerSecond) {
    fps = framesPerSecond;
    length = FramesOver(vertexMotion->frameIndices.size(), framesPerSecond);
}

bool VertexMotionInstance::GetFrames(float time, int& frameA, int& frameB, float& fraction) const {
    const std::vector<uint32_t>& indices = vertexMotion->frameIndices;
    const auto n = static_cast<uint32_t>(indices.size());
    if (n == 0 || !(length > 0.0f) || !(fps > 0.0f)) {
        frameA = frameB = 0;
        fraction = 0.0f;
        return false;
    }
    // At 10 frames per second with 4 frames, time 0.75 wraps past the 0.4 second length to 0.35,
    // so p is 3.5: halfway from the last frame back to the first.
    float p = std::fmod(time, length) * fps;
    // A time that is not finite has no place in the motion; show its start.
    if (!std::isfinite(p))
        p = 0.0f;
    const auto e = static_cast<int64_t>(p);
    fraction = p - static_cast<float>(e);
    const auto k = static_cast<uint32_t>(e);
    // Rounding can bring p up to n, so both lookups wrap.
    frameA = static_cast<int>(indices[k % n]);
    frameB = static_cast<int>(indices[(k + 1) % n]);
    return true;
}

}  // namespace kx::graphics
