// An animation clip for skeletal models, owned by the graphics server. The bone tracks and the
// km2 reader join in their own change; for now it is the common Motion with its kind.
#pragma once

#include "graphics/motion.h"

namespace kx::graphics {

class SkeletalMotion : public Motion {
  public:
    ModelEnum GetModelType() const override { return SKELETAL; }
};

}  // namespace kx::graphics
