// Scenes whose meshes change shape by blending morph targets (glTF weights channels, assimp's
// aiMeshMorphAnim over aiAnimMesh targets) and hang on no joint become one vertex model: every
// animation is sampled into whole frames of every mesh instance, and a motion plays them at the
// source's speed.
#pragma once

#include <string>
#include <vector>

#include "import/character.h"
#include "vertex/vertex_model.h"

struct aiScene;

namespace kx::import {

// True when an animation of the scene drives morph target weights.
bool HasMorphAnimation(const aiScene& scene);
// True when a mesh of the scene hangs on joints.
bool HasSkinning(const aiScene& scene);

// How closely sampled frames follow the source: linear blending between neighbouring frames
// strays at most `tolerance` times the model's size (the diagonal of its rest pose's bounds)
// from the source's own morph, within a frame budget per motion.
struct MorphSampling {
    double fps = 30.0;  // frames per second where the source's keys lie on no common beat
    double tolerance = 1e-5;
};

// The frames, vertex count and motions of the model (no draw commands, no texture). Frame 0 is
// the rest pose (the targets at the meshes' default weights), then each motion's run of frames;
// a frame holds every instance of every mesh, in node order, placed by its node. The report
// collects what could not be kept exactly.
void BuildMorphFrames(const aiScene& scene, const MorphSampling& sampling,
                      graphics::VertexModel& model, ImportReport& report);

// The whole import of such a scene: NAME.kv1 and its texture NAME.bmp (the first image a face
// uses, or the materials' colours side by side when none has one) into outDir; the lines of what
// was written and approximated go into character.summary and character.notes.
bool ImportMorphScene(const aiScene& scene, const std::string& sourceDir, const std::string& outDir,
                      const std::string& name, const ImportOptions& options, Character& character,
                      std::string& error);

// The note for a skinned scene whose morphs the skeletal model cannot carry; empty when it has
// none.
std::string LeftOutMorphs(const aiScene& scene);

}  // namespace kx::import
