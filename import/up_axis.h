// The engine's coordinates are y-up. A source that states another up axis (FBX's axis settings,
// which assimp passes on in the scene's metadata) or whose format implies one (SMD and CSM, Z-up
// by their tools' convention) is turned as a whole so that a standing figure stands: its height
// becomes its y extent. Collada's up_axis and the Z-up of MD5, 3DS, ASE, MD2, Half-Life MDL and IQM
// are turned by assimp already, and BVH files come y-up (the CMU captures stand on y), so those are
// left as they are.
#pragma once

#include <string>

struct aiScene;

namespace kx::import {

// Turns the whole scene (its root node and the keys of any channel that moves the root) and
// says what it did, e.g. "up axis +Z turned to +Y"; empty when the scene is y-up already.
// `path` names the source file, whose extension tells its format.
std::string StandUp(aiScene& scene, const std::string& path);

}  // namespace kx::import
