// Where kxtool looks for an MD2's skin. The skin table's folders are those of the machine the
// model was made on, so only their file names are looked for, beside the model.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "md2/md2.h"

namespace kxtool {

// Which names of the skin table are tried.
enum class SkinNames {
    kBase,             // each name's base name with each image extension
    kWrittenThenBase,  // each name's own file name first, then as kBase
};

// The files tried for the skin, in order: the model's base name with each image extension
// (bmp, tga, png, jpg), then the names of the skin table, all in the model's folder.
std::vector<std::filesystem::path> SkinCandidates(const std::string& md2Path,
                                                  const kx::md2::Md2& md2, SkinNames names);

}  // namespace kxtool
