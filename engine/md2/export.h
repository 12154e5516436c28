// Turns a model read from an MD2 file into a vertex model: the frames become key frames, frames
// whose names differ only in their number become one motion, and the command list becomes the
// draw commands.
#pragma once

#include <string>

#include "md2/md2.h"
#include "vertex/vertex_model.h"

namespace kx::md2 {

class Export {
  public:
    // A new, unregistered model owned by the caller (its texture names an image but holds none),
    // or null when md2 is null.
    static graphics::VertexModel* ToVertexModel(const Md2* md2);
    // The same model from an MD2 model that is no longer needed: its frames' vertices move into
    // the key frames instead of being copied (md2 keeps its header, commands and frame names).
    static graphics::VertexModel* ToVertexModel(Md2&& md2);
    // The motion a frame belongs to: its name without the frame number.
    static std::string MotionName(const std::string& frameName);
};

}  // namespace kx::md2
