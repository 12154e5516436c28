// An animated instance of a vertex model. Each Update blends the key frames that its playing
// tracks show into one set of positions and normals, handed out as a VertexMeshState.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "foundation/math.h"
#include "graphics/mesh_state.h"
#include "graphics/model_state.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_motion.h"

namespace kx::graphics {

class VertexModelState;

class VertexMeshState : public MeshState {
  public:
    std::vector<math::V3> positions;  // vertexCount entries
    std::vector<math::V3> normals;    // vertexCount entries
    VertexModelState* owner;          // not owned

    explicit VertexMeshState(VertexModelState* owner_);

    ModelEnum GetModelType() const override { return VERTEX; }
    const std::vector<DrawCommand>& GetCommands() const;
    Texture& GetTexture() const;
};

class VertexModelState : public ModelState {
  public:
    float fps;                 // the rate last given to this state
    float totalWeight = 0.0f;  // weight blended so far in this Update
    // Scratch, vertexCount entries each: the running blend of this Update, exchanged with the
    // mesh state's buffers on every Update that blends something, so the output is never
    // copied. Between updates they hold the output before last, which the next Update
    // overwrites; only the blend should write them.
    std::vector<math::V3> positions;
    std::vector<math::V3> normals;
    VertexModel* vertexModel;  // the same object as model; not owned
    // The output; owned, so held by a unique_ptr rather than a raw pointer.
    std::unique_ptr<VertexMeshState> meshState;

    VertexModelState(VertexModel* model_, float fps_);
    ~VertexModelState() override;

    ModelEnum GetModelType() const override { return VERTEX; }
    // Overlays first, then cycle tracks while weight is missing, then the idle track fills the
    // rest. An update in which nothing can be blended leaves the mesh state as it was.
    const MeshState* Update(float dtime) override;
    const MeshState* UpdateFinite(float dtime, UpdateScratch& scratch) override;

    float GetFps() const { return fps; }
    // This state only: every motion instance plays at the new rate.
    void SetFps(float framesPerSecond);

    // Adds frame a blended towards frame b by f, at weight w, to the running weighted mean.
    // False, leaving the buffers alone, when either frame does not exist or holds fewer than
    // vertexCount vertices.
    bool BlendFrames(int a, int b, float f, float w);
    // Read-only views of positions and normals.
    std::span<const math::V3> BlendedPositions() const { return positions; }
    std::span<const math::V3> BlendedNormals() const { return normals; }

  private:
    bool blendedThisUpdate = false;

    // What Update does once the tracks have advanced.
    const MeshState* BlendTracks();
    bool BlendTrack(const Track& track, float weight, bool overlay);
};

}  // namespace kx::graphics
