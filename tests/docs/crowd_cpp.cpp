#include "crowd_cpp.h"

#include "graphics/track_data.h"
#include "graphics/update_all.h"
#include "server/server.h"

namespace kx::example {

using kx::graphics::MeshState;
using kx::graphics::ModelState;

std::vector<std::unique_ptr<ModelState>> MakeCrowd(uint32_t modelID, int count) {
    std::vector<std::unique_ptr<ModelState>> crowd;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<ModelState> state(kx::graphics::Server::GetModelState(modelID));
        if (!state)
            break;
        // A negative delay starts the track that far into its motion.
        kx::graphics::TrackData idle(state->GetMotionID(0), kx::graphics::CYCLE);
        idle.delayStart = -0.1f * static_cast<float>(i);
        state->SetIdleTrack(idle);
        crowd.push_back(std::move(state));
    }
    return crowd;
}

std::vector<const MeshState*> AdvanceCrowd(const std::vector<std::unique_ptr<ModelState>>& crowd,
                                           float seconds) {
    std::vector<ModelState*> states;
    for (const auto& state : crowd) states.push_back(state.get());
    std::vector<const MeshState*> meshes(states.size());
    // Each state gives the very bits its own Update would; the states must not be touched by
    // another thread meanwhile. Drawing stays on the thread with the OpenGL context.
    if (!kx::graphics::UpdateAll(states, seconds, meshes))
        return {};  // the cause is in kx::io::LastError()
    return meshes;
}

}  // namespace kx::example
