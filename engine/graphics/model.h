// A loaded model with its motions. The graphics server owns every registered model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math.h"
#include "graphics/model_enum.h"
#include "graphics/motion.h"

namespace kx::graphics {

class Model {
  public:
    std::string name;  // set by the server when it registers the model
    // The path the server registered the model under, which tells two models apart when their
    // paths hash alike; empty for a model the server did not load.
    std::string path;
    // Set by the loader, then by the server to the identifier it registers the model under
    // (Server::Load says how a taken one is replaced); 0 until then so that no read sees garbage.
    uint32_t id = 0;
    // In the order added. The list itself owns nothing: a vertex model owns its motions
    // (VertexModel::ownedMotions), a skeletal model borrows them from the server's registry.
    std::vector<Motion*> motions;
    math::V3 size;
    math::V3 center;

    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    virtual ~Model() = default;
    virtual ModelEnum GetModelType() const = 0;
    // Loads the texture image(s) and, when generateTexture is non-zero, makes the GL textures too.
    virtual int InitTexture(int generateTexture) = 0;
    virtual void GenerateTexture() = 0;
    virtual void DeleteTexture() = 0;
    virtual void CalculateBounds() = 0;
    // Appends the motion; a vertex model takes ownership of it, a skeletal model borrows it.
    virtual void AddMotion(Motion* motion);
    virtual Motion* GetMotion(uint32_t motionID);
    // Drops the first motion with that identifier from the list; the motion itself lives on.
    virtual bool RemoveMotion(uint32_t motionID);

    math::V3 GetSize() const { return size; }
    math::V3 GetCenter() const { return center; }
};

}  // namespace kx::graphics
