// The node transforms of a source scene at one time of one of its animations, played the way
// assimp's own viewer plays them: position and scale keys interpolated linearly, rotation keys by
// the shorter slerp, each channel held at its first and last key beyond its ends. Nodes without
// a channel keep their own transformation.
#pragma once

#include <unordered_map>

#include "import/affine.h"

struct aiAnimation;
struct aiNode;
struct aiNodeAnim;
struct aiScene;
template <typename T>
class aiMatrix4x4t;

namespace kx::import {

Affine FromAssimp(const aiMatrix4x4t<float>& m);

class SourcePose {
  public:
    const aiScene& scene;
    std::unordered_map<const aiNode*, const aiNodeAnim*> channels;
    std::unordered_map<const aiNode*, Affine> globals;  // at the time of the last Evaluate

    // A null animation gives the rest pose of the node hierarchy.
    SourcePose(const aiScene& scene, const aiAnimation* animation);

    // Global transforms of every node at `ticks` (the animation's own time unit).
    void Evaluate(double ticks);
    const Affine& Global(const aiNode* node) const { return globals.at(node); }
    const aiNodeAnim* Channel(const aiNode* node) const;

  private:
    void EvaluateNode(const aiNode* node, const Affine& parent, double ticks);
};

// The node's local transform at `ticks` under its channel.
Affine AnimatedLocal(const aiNode& node, const aiNodeAnim& channel, double ticks);

}  // namespace kx::import
