// A skeletal model: meshes and motions borrowed from the graphics server's registries,
// assembled by the server from a km3 manifest.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/model.h"
#include "skeletal/skeletal_mesh.h"

namespace kx::graphics {

class SkeletalModel : public Model {
  public:
    std::vector<SkeletalMesh*> meshes;  // in the order added; not owned

    ModelEnum GetModelType() const override { return SKELETAL; }
    // Meshes carry no texture entries yet, so there is no image that could fail.
    int InitTexture(int) override { return 1; }
    void GenerateTexture() override {}
    void DeleteTexture() override {}
    void CalculateBounds() override;

    void AddMesh(SkeletalMesh* mesh) { meshes.push_back(mesh); }
    // Drops the first mesh with that identifier; the mesh itself belongs to the server.
    bool RemoveMesh(uint32_t meshID);
};

}  // namespace kx::graphics
