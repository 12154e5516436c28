// kxtool looks for an MD2's skin where the engine does (md2/md2_skin.h), so that render, convert
// and the graphics server's MD2 loading find the same image.
#pragma once

#include "md2/md2_skin.h"

namespace kxtool {

using kx::md2::SkinCandidates;
using kx::md2::SkinNames;

}  // namespace kxtool
