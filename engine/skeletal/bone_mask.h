// A weight in [0, 1] per bone of one skeletal mesh, for partial blending: attached to a track of
// a skeletal state, it scales that track's weight bone by bone, so that a wave plays on the upper
// body only while the legs keep walking. Where a mask gives 0 the track does not touch the bone at
// all, and the other tracks (overlays, then cycles, then the rest pose) fill it as if the track
// were not playing; where it gives 1 the track blends exactly as without a mask.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "skeletal/skeletal_mesh.h"

namespace kx::graphics {

class BoneMask {
  public:
    // Weight 0 for every bone of mesh: built up with SetSubtree, SetBones and SetWeight.
    explicit BoneMask(const SkeletalMesh& mesh);

    // The first bone named `name` and every bone below it (through firstChild and nextSibling)
    // get `weight`, clamped to [0, 1]. False, with nothing changed, when no bone has the name.
    bool SetSubtree(std::string_view name, float weight = 1.0f);
    // Each bone named in `names` (the first of that name) gets `weight`; false, with nothing
    // changed, when a name names no bone.
    bool SetBones(const std::vector<std::string_view>& names, float weight = 1.0f);
    // Bone `bone` (an index into the mesh's bones) gets `weight`; false when out of range.
    bool SetWeight(int32_t bone, float weight);
    // Every bone gets `weight`.
    void Fill(float weight);

    // 0 for a bone out of range.
    float Weight(int32_t bone) const {
        return bone >= 0 && static_cast<size_t>(bone) < weights.size()
                   ? weights[static_cast<size_t>(bone)]
                   : 0.0f;
    }
    int32_t NumBones() const { return static_cast<int32_t>(weights.size()); }
    const SkeletalMesh& Mesh() const { return *mesh; }
    const float* Weights() const { return weights.data(); }

  private:
    int32_t FindBone(std::string_view name) const;

    const SkeletalMesh* mesh;
    std::vector<float> weights;  // one per bone of mesh
};

}  // namespace kx::graphics
