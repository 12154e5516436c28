#include "framing.h"

#include <algorithm>

namespace kxtool {
namespace {

namespace gfx = kx::graphics;

// Each motion is posed a few dozen times; a model of hundreds is framed by its first ones.
constexpr size_t kMostMotionsFramed = 32;

}  // namespace

gfx::Framing FrameMotions(gfx::Model& model) {
    const size_t motions = std::min(model.motions.size(), kMostMotionsFramed);
    if (motions == 0)
        return gfx::FrameModel(model, -1);
    gfx::Framing all;
    size_t sideways = 0;
    for (size_t i = 0; i < motions; ++i) {
        const gfx::Framing one = gfx::FrameModel(model, static_cast<int>(i));
        if (one.empty)
            continue;
        all.Add(one.lo);
        all.Add(one.hi);
        sideways += one.azimuth != 0.0f ? 1 : 0;
    }
    if (all.empty)
        return gfx::FrameModel(model, -1);
    // The side most motions show the model broader on.
    all.azimuth = 2 * sideways > motions ? 90.0f : 0.0f;
    return all;
}

}  // namespace kxtool
