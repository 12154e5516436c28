/*
 * Collects the losses of an import as text entries and turns them into printable lines.
 * NoteSceneExtras counts parts of the scene that the written models do not hold and adds an entry
 * for each kind it finds, while Label and Line give an entry its printed form.
 */
#include "import/import_report.h"

#include <assimp/scene.h>

#include <algorithm>
#include <string>

namespace kx::import {

bool ImportReport::Mentions(Kind kind, const std::string& part) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.kind == kind && e.text.find(part) != std::string::npos;
    });
}

void NoteSceneExtras(const aiScene& scene, ImportReport& report) {
    unsigned sets = 0, meshes = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        unsigned extra = 0;
        // Starts at 1 because the first set is kept. A mesh with sets 0, 1 and 2 adds 2 to the
        // sets and 1 to the meshes.
        for (unsigned c = 1; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
            extra += scene.mMeshes[m]->mTextureCoords[c] != nullptr;
        sets += extra;
        meshes += extra > 0;
    }
    if (sets)
        report.LeftOut(std::to_string(sets) + " texture coordinate sets after the first, of " +
                       std::to_string(meshes) + " meshes (faces map one image by one set)");
    // A count of zero adds no entry, so a scene without such extras leaves the report unchanged.
    if (scene.mNumCameras)
        report.LeftOut(std::to_string(scene.mNumCameras) +
                       " cameras (the written files hold a model only)");
    if (scene.mNumLights)
        report.LeftOut(std::to_string(scene.mNumLights) +
                       " lights (the written files hold a model only)");
}

const char* Label(ImportReport::Kind kind) {
    return kind == ImportReport::Kind::kApproximated ? "approximated" : "left out";
}

std::string Line(const ImportReport::Entry& entry) {
    return std::string(Label(entry.kind)) + ": " + entry.text;
}

}  // namespace kx::import
