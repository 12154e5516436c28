// A morph-animated model: every key frame stores all vertices again, motions play runs of key
// frames, and one list of strips and fans with one texture says how to draw them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/arena.h"
#include "foundation/math.h"
#include "graphics/model.h"
#include "image/texture.h"
#include "vertex/vertex_motion.h"

namespace kx::graphics {

class MotionIdentifiers;

struct FrameVertex {
    math::V3 position;
    math::V3 normal;
};

// A key frame's vertices; a loader may carve every frame's from one arena (io::Arena).
using FrameVertices = std::vector<FrameVertex, io::ArenaAllocator<FrameVertex>>;

struct ModelFrame {
    std::string name;  // from the MD2 importer; not stored in the file
    // vertexCount entries: a vector of FrameVertex whose allocator may take its storage from the
    // loader's arena, so that a model's frames cost one allocation.
    FrameVertices vertices;
};

struct CommandVertex {
    float s = 0.0f;
    float t = 0.0f;
    int32_t index = 0;  // into the frame's vertices
};

struct DrawCommand {
    int32_t type = 0;  // 1 triangle strip, anything else triangle fan
    std::vector<CommandVertex> vertices;
};

class VertexModel : public Model {
  public:
    int32_t vertexCount = 0;
    std::vector<ModelFrame> frames;
    std::vector<DrawCommand> commands;
    Texture texture;
    // Owns every motion that `motions` lists, in the same order; the base keeps the plain list
    // that the shared interface reads.
    std::vector<std::unique_ptr<Motion>> ownedMotions;

    VertexModel();
    ~VertexModel() override;

    ModelEnum GetModelType() const override { return VERTEX; }
    int InitTexture(int generateTexture) override;
    void GenerateTexture() override { texture.Upload(); }
    void DeleteTexture() override { texture.DeleteGL(); }
    // Extent and centre of frame 0; a model without frames keeps its earlier values.
    void CalculateBounds() override;
    // Appends a motion the model then owns; the motion is deleted if the lists cannot grow.
    // Motions of different names whose identifiers collide are told apart: the later one takes
    // another identifier, as graphics/motion_identifiers.h says, so GetMotion finds each motion
    // by the identifier it holds.
    void AddMotion(Motion* motion) override;
    // A vertex model owns its motions and every state holds an instance of each, so motions
    // are never taken away: always false.
    bool RemoveMotion(uint32_t motionID) override;
    // AddMotion for a motion held in a unique_ptr; returns the motion, now the model's.
    VertexMotion* AdoptMotion(std::unique_ptr<VertexMotion> motion);

    // The texture is BaseName(path) + ".bmp", read before the geometry, relative to the current
    // directory, or beside the model's file when the current directory has none; a model whose
    // image cannot be read does not load. InitTexture reads the image found here again. Null on
    // failure.
    static VertexModel* Load(const std::string& path, int generateTexture);
    // 1 when the file was written, 0 when it could not be opened or the model is inconsistent
    // (a frame with fewer than vertexCount vertices), in which case no file is touched.
    static int Save(const std::string& path, VertexModel* model);

  private:
    std::unique_ptr<MotionIdentifiers> motionIDs;  // of the motions added; made by the first
};

}  // namespace kx::graphics
