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
    std::vector<SkeletalMesh*> meshes;  // in the order added; borrowed from the server

    ModelEnum GetModelType() const override { return SKELETAL; }
    // The texture loops of the meshes, in list order; InitTexture stops at the first image that
    // fails and gives 0, and gives 1 when there are no meshes.
    int InitTexture(int generateTexture) override;
    void GenerateTexture() override;
    void DeleteTexture() override;
    // Bounds of the first mesh's positions; zero without meshes or positions.
    void CalculateBounds() override;

    void AddMesh(SkeletalMesh* mesh) { meshes.push_back(mesh); }
    // Drops the first mesh with that identifier; the mesh itself belongs to the server.
    bool RemoveMesh(uint32_t meshID);
};

}  // namespace kx::graphics
