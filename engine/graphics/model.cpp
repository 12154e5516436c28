/*
 * Keeps the model's motion pointers in insertion order, leaving lookup and removal by identifier
 * to shared registry helpers.
 */
#include "graphics/model.h"

#include "graphics/registry.h"

namespace kx::graphics {

void Model::AddMotion(Motion* motion) {
    motions.push_back(motion);
}

Motion* Model::GetMotion(uint32_t motionID) {
    return FindByID(motions, motionID);
}

bool Model::RemoveMotion(uint32_t motionID) {
    return UnlinkFirst(motions, motionID);
}

}  // namespace kx::graphics
