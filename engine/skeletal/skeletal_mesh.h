// The shared geometry and skeleton of one skinned piece of a character, owned by the graphics
// server and borrowed by skeletal models. So far it carries what the registry and the model
// bounds need; faces, materials, textures and bones join with the km1 reader.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math.h"

namespace kx::graphics {

class SkeletalMesh {
  public:
    std::vector<math::V3> positions;  // bind pose, model space
    uint32_t id = 0;                  // ComputeID of the path exactly as loaded
};

}  // namespace kx::graphics
