// Updates a crowd of model states in one call, spread over the machine's cores. Model states
// share nothing that their Update writes (the models, motions and textures are only read; the
// tracks, motion instances, scratch buffers and mesh states belong to each state), so states can
// run side by side and each gives the same bits as when the states are updated one by one.
#pragma once

#include <span>

#include "graphics/mesh_state.h"
#include "graphics/model_state.h"

namespace kx::graphics {

// meshStates[i] receives states[i]->Update(dtime). False, with the cause in the last error and
// no state touched, when the spans differ in length, a state is null or one state appears twice
// (two threads would then update it at once). The workers run with the caller's floating-point
// settings, so rounding and denormal modes are the caller's as in a serial loop. An exception
// from a state's update (memory running out on its first skinning) reaches the caller once the
// other workers have stopped; the batch is then advanced in part.
bool UpdateAll(std::span<ModelState* const> states, float dtime,
               std::span<const MeshState*> meshStates);

}  // namespace kx::graphics
