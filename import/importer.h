// Skinned, animated models of the formats artists use (glTF, FBX, COLLADA, DirectX .x, SMD,
// MD5 and whatever else assimp reads) turned into the engine's own files: one km1 holding every
// mesh, one km2 per animation, the textures, and a km3 naming them, all in one folder.
//
// Each vertex keeps up to four of its joint weights and sits in its heaviest joint's vertex list,
// so a reader of rigid km1 files draws it following that joint; the engine blends the weighted
// joints, and its pose at any time of a motion (played alone at weight 1) is the source's own
// linear blend skinning. The written mesh is the source's skeleton at rest, skinned as assimp
// skins it, wherever that keeps the poses exact (the report says where it does not), so the
// weight a fade leaves to the rest pose goes to the pose the artist rests the character in.
#pragma once

#include <string>

#include "import/character.h"

struct aiScene;
namespace Assimp {
class Importer;
}

namespace kx::import {

// Reads a source file the way the importer does (triangulated, normals generated where
// missing, identical vertices joined, turned y-up as StandUp does; `turned` gets what StandUp
// said); null with the cause in importer.GetErrorString().
const aiScene* ReadScene(Assimp::Importer& importer, const std::string& path,
                         std::string* turned = nullptr);

// Converts a scene that ReadScene gave. Textures are written into outDir as they are found.
// False with the cause in `error` (a scene without triangles).
bool ConvertScene(const aiScene& scene, const std::string& sourceDir, const std::string& outDir,
                  const std::string& name, const ImportOptions& options, Character& character,
                  std::string& error);

// The whole import: reads `input`, writes NAME.km1, NAME_<animation>.km2 per animation, the
// textures and NAME.km3 into outDir (made when missing). The km3 names its files relative to
// outDir, so the server loads it with outDir as the current directory.
bool ImportFile(const std::string& input, const std::string& outDir, const ImportOptions& options,
                Character& character, std::string& error);

}  // namespace kx::import
