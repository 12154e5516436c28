// Working memory that one thread lends to the model state updates it runs one after another:
// what an update fills again every frame and keeps nothing of. Each kind of state keeps its own
// part in it, made by the first update of that kind that uses it; UpdateAll lends one to each
// of its workers, so that a crowd's states carry only what lasts from frame to frame.
#pragma once

#include <memory>

#include "graphics/model_enum.h"

namespace kx::graphics {

class UpdateScratch {
  public:
    // What the states of one kind keep here.
    struct Part {
        virtual ~Part() = default;
    };

    // The part of the states of `kind`: null until one of them makes it.
    std::unique_ptr<Part>& PartOf(ModelEnum kind) { return parts[kind == VERTEX ? 1 : 0]; }

  private:
    std::unique_ptr<Part> parts[2];
};

}  // namespace kx::graphics
