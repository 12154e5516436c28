// Where an MD2's skin is looked for, and an MD2 file read straight into a vertex model with it.
// The skin table's folders are those of the machine the model was made on, so only their file
// names are looked for, beside the model: what follows a name's last '/' or '\\', never a name
// that would leave the model's folder ("..", an absolute path, a drive).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "md2/md2.h"
#include "vertex/vertex_model.h"

namespace kx::md2 {

// Which names of the skin table are tried.
enum class SkinNames {
    kBase,             // each name's file name, without its extension, with each image extension
    kWrittenThenBase,  // each name's file name as written first, then as kBase
};

// The files tried for the skin, in order: the model's base name with each image extension
// (bmp, tga, png, jpg), then the names of the skin table, all in the model's folder.
std::vector<std::filesystem::path> SkinCandidates(const std::string& md2Path, const Md2& md2,
                                                  SkinNames names);

// "looked for NAME, NAME ... in FOLDER": the candidates' file names, each once, for a cause.
std::string SkinsLookedFor(const std::string& md2Path,
                           const std::vector<std::filesystem::path>& candidates);

// Reads the first of the kBase candidates whose image reads into texture, and names it there.
// False when none reads, with the cause of the first that is there but does not read, or, when
// none is there, saying what was looked for.
bool FindSkin(const std::string& md2Path, const Md2& md2, graphics::Texture& texture);

// An MD2 file read, converted and given its skin: a new, unregistered model whose identifier is
// ComputeID(path), as a kv1's would be; null, with the cause, when the file does not read or no
// skin is found. With generateTexture non-zero the skin's OpenGL texture is made too.
graphics::VertexModel* LoadVertexModel(const std::string& path, int generateTexture);

}  // namespace kx::md2
