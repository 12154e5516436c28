// Skinned, animated models of the formats artists use (glTF, FBX, COLLADA, DirectX .x, SMD,
// MD5 and whatever else assimp reads) turned into the engine's own files: one km1 holding every
// mesh, one km2 per animation, the textures, and a km3 naming them, all in one folder.
//
// Each vertex keeps up to four of its joint weights and sits in its heaviest joint's vertex list,
// so a reader of rigid km1 files draws it following that joint; the engine blends the weighted
// joints, and its pose at any time of a motion (played alone at weight 1) is the source's own
// linear blend skinning.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_motion.h"

struct aiScene;
namespace Assimp {
class Importer;
}

namespace kx::import {

struct ImportOptions {
    std::string name;   // base of the written file names; empty: the input's base name
    double fps = 30.0;  // keys per second where the source's own keys cannot be kept
};

struct ImportedMotion {
    std::string sourceName;  // the animation's name in the source file
    std::string fileName;    // NAME_<animation>.km2
    std::unique_ptr<graphics::SkeletalMotion> motion;
};

// One node's use of a source mesh, as written: its vertices follow on from `firstVertex` in the
// source's order.
struct MeshInstance {
    unsigned mesh = 0;  // index into the scene's meshes
    std::string node;   // the node that uses it
    int32_t firstVertex = 0;
};

// A character in memory, as it is written. The mesh's positions are the source's vertices in
// order, one use of a mesh by a node after the other (see `instances`); its texture entries
// name images relative to the output folder.
struct Character {
    graphics::SkeletalMesh mesh;
    // In mesh order, each mesh's uses in the hierarchy's order; a skinned mesh is written once.
    std::vector<MeshInstance> instances;
    std::vector<ImportedMotion> motions;
    std::vector<std::string> images;   // written image files, relative to the output folder
    ImportReport report;               // what could not be kept exactly
    std::vector<std::string> summary;  // a line per written file
    // What the import did beside writing: the turn to y-up, mesh instances, renamed motions.
    std::vector<std::string> notes;

    // Where source vertex `vertex` of instance `instance` was written.
    int32_t WrittenVertex(size_t instance, unsigned vertex) const {
        return instances[instance].firstVertex + int32_t(vertex);
    }
};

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
