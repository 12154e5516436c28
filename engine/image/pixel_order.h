// Puts a texture's pixels into the byte order a writer needs and restores the caller's order
// when the writer is done, whichever way it leaves.
#pragma once

#include "image/texture.h"

namespace kx::graphics::image {

class PixelOrder {
  public:
    PixelOrder(Texture& texture, bool red) : texture(texture), changed(texture.SetOrder(red)) {}
    ~PixelOrder() {
        if (changed)
            texture.SetOrder(!texture.redFirst);
    }
    PixelOrder(const PixelOrder&) = delete;
    PixelOrder& operator=(const PixelOrder&) = delete;

  private:
    Texture& texture;
    bool changed;
};

}  // namespace kx::graphics::image
