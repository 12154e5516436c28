// A vertex (morph) model: whole vertex frames, its motions and its texture. The kv1 reader and
// the model's data join in their own change; the graphics server registers models of this kind.
#pragma once

#include "graphics/model.h"

namespace kx::graphics {

class VertexModel : public Model {
  public:
    ModelEnum GetModelType() const override { return VERTEX; }
};

}  // namespace kx::graphics
