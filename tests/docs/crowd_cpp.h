// The crowd of the "threads and UpdateAll" guide, which shows crowd_cpp.cpp whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/mesh_state.h"
#include "graphics/model_state.h"

namespace kx::example {

// `count` states of a loaded model, each playing its first motion as the idle track, each a
// tenth of a second further into it than the one before.
std::vector<std::unique_ptr<kx::graphics::ModelState>> MakeCrowd(uint32_t modelID, int count);

// One frame of the whole crowd: every state advanced by `seconds`, spread over the cores; the
// mesh states in the crowd's order, empty when the batch was refused.
std::vector<const kx::graphics::MeshState*> AdvanceCrowd(
    const std::vector<std::unique_ptr<kx::graphics::ModelState>>& crowd, float seconds);

}  // namespace kx::example
