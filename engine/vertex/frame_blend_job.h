// Blends one pair of key frames into a running weighted mean of vertex positions and normals:
// the per-vertex work of a vertex state's update, kept apart from the tracks that choose the
// frames and weights. Every input and output is a span the caller owns, so the loop allocates
// nothing, and the checks run before the first vertex is written.
#pragma once

#include <span>

#include "foundation/math.h"
#include "vertex/vertex_model.h"

namespace kx::graphics {

struct FrameBlendJob {
    std::span<const ModelFrame> frames;  // the model's key frames
    int from = 0;                        // index of the key frame shown at fraction 0
    int to = 0;                          // index of the key frame shown at fraction 1
    float fraction = 0.0f;
    float weight = 0.0f;  // this pair's weight in the mean
    // Weight already in the outputs. 0 means they hold no contribution yet: the pair is written
    // as it is, whatever its own weight.
    float blendedWeight = 0.0f;
    std::span<math::V3> positions;  // one entry per vertex blended
    std::span<math::V3> normals;    // as many entries as positions

    // Both indices name key frames, each holding at least as many vertices as the outputs, and
    // the outputs have the same length.
    bool Validate() const { return Holds(from) && Holds(to) && normals.size() == positions.size(); }
    // False, leaving the outputs alone, when Validate fails; otherwise every output vertex
    // becomes lerp(from, to, fraction) when blendedWeight is 0, else
    // mean + weight / TotalWeight() * (lerp - mean), per component and in this order.
    bool Run() const;
    // The outputs' weight once Run has added this pair.
    float TotalWeight() const { return blendedWeight == 0.0f ? weight : blendedWeight + weight; }

  private:
    bool Holds(int frame) const {
        return frame >= 0 && static_cast<size_t>(frame) < frames.size() &&
               frames[static_cast<size_t>(frame)].vertices.size() >= positions.size();
    }
};

}  // namespace kx::graphics
