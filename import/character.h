// What an import makes in memory before it writes it: the character (its mesh, motions, images
// and report) and the options that shape it. The importer fills it and the builders of each
// kind of scene share it, so it stands below them all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_motion.h"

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

}  // namespace kx::import
