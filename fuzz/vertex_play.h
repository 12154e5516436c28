// Plays every motion of a loaded vertex model for a few updates, so that whatever a loader let
// through is also safe to animate and to draw.
#pragma once

#include <cstdlib>

#include "graphics/track_data.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kxfuzz {

inline void PlayAndCheck(kx::graphics::VertexModel& model) {
    using namespace kx::graphics;
    for (const DrawCommand& command : model.commands) {
        for (const CommandVertex& corner : command.vertices) {
            if (corner.index < 0 || corner.index >= model.vertexCount)
                std::abort();
        }
    }
    VertexModelState state(&model, 15.0f);
    if (!model.motions.empty())
        state.SetIdleTrack(TrackData(model.motions[0]->id, CYCLE));
    for (const Motion* motion : model.motions) {
        state.AddTrack(TrackData(motion->id, DEFAULT, 1, 1, 0.1f, 0.1f));
    }
    for (int i = 0; i < 4; ++i) {
        const auto* mesh = static_cast<const VertexMeshState*>(state.Update(0.07f));
        if (mesh->positions.size() != static_cast<size_t>(model.vertexCount))
            std::abort();
    }
    state.SetFps(0.0f);
    state.Update(0.07f);
}

}  // namespace kxfuzz
