// The skin an MD2 draws with, chosen the same way by every command that opens one (convert,
// import, render, view): the image named with --skin when one is, else the engine's own search
// (md2::FindSkin), so that a model kxtool shows is one the engine loads.
#pragma once

#include <string>

#include "image/texture.h"
#include "md2/md2.h"

namespace kxtool {

// The advice every command adds when the engine's search finds no skin.
inline constexpr const char* kNameASkin = "name the skin with --skin FILE";

// Reads the skin of the MD2 at `md2Path` into `skin`: `given` when not empty, else the first
// image the engine finds. False with one line of cause in `error`: the image given that does not
// read, or the engine's search and what it looked for, then kNameASkin.
bool ChooseSkin(const std::string& md2Path, const kx::md2::Md2& md2, const std::string& given,
                kx::graphics::Texture& skin, std::string& error);

}  // namespace kxtool
