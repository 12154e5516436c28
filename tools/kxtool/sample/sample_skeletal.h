// The skeletal version of the sample character: one km1 mesh with its bone tree and material
// colours, one km2 motion per action, and the km3 manifest that names them; and the same mesh in
// memory, skinned by the engine, which is where the MD2 frames come from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sample_motions.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"

namespace kxtool::sample {

// The files of the skeletal sample, as the manifest names them (relative to the folder).
struct SkeletalFiles {
    std::string mesh;                  // hero.km1
    std::vector<std::string> motions;  // idle.km2 ...
    std::string manifest;              // hero.km3
};

SkeletalFiles SkeletalFileNames();
// Writes every file of the skeletal sample into dir; false with the cause in `error`.
bool WriteSkeletal(const std::string& dir, const std::string& skinName, std::string& error);

// The hero's bind pose moved by the engine's own skinning: a mesh state of hero.km1's mesh whose
// bone matrices are a frame's bone keys, put in bone space as a model state puts a pose at full
// weight. The MD2 frames come from here rather than from a model state playing the km2 motions:
// those keep a channel whose values stay within 1e-6 as one key, and the engine normalises every
// rotation it samples once more, which moves the last bits of some positions and with them the
// bounds each MD2 frame stores.
class PosedHero {
  public:
    PosedHero();
    PosedHero(const PosedHero&) = delete;
    PosedHero& operator=(const PosedHero&) = delete;

    // The mesh posed by `keys`, one per bone; valid until the next call.
    const kx::graphics::SkeletalMeshState& Show(const std::vector<BoneKey>& keys);

  private:
    std::unique_ptr<kx::graphics::SkeletalMesh> mesh;
    kx::graphics::SkeletalMeshState state;
};

}  // namespace kxtool::sample
