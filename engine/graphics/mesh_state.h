// What one update of a model state produces for drawing. Owned by its model state; the server's
// render lists only borrow it.
#pragma once

#include <cstdint>

#include "graphics/model_enum.h"

namespace kx::graphics {

class MeshState {
  public:
    // Read by the facade; no part of the engine numbers mesh states, so it stays 0.
    uint32_t id = 0;

    MeshState() = default;
    MeshState(const MeshState&) = delete;
    MeshState& operator=(const MeshState&) = delete;
    virtual ~MeshState() = default;

    virtual ModelEnum GetModelType() const = 0;
};

}  // namespace kx::graphics
