#include "graphics/model.h"

namespace kx::graphics {

void Model::AddMotion(Motion* motion) {
    motions.push_back(motion);
}

Motion* Model::GetMotion(uint32_t motionID) {
    for (Motion* motion : motions) {
        if (motion->id == motionID)
            return motion;
    }
    return nullptr;
}

bool Model::RemoveMotion(uint32_t motionID) {
    for (auto it = motions.begin(); it != motions.end(); ++it) {
        if ((*it)->id == motionID) {
            motions.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace kx::graphics
