/*
 * Settles identifier clashes as motions join: an identifier that is free or held under the same
 * name stays, otherwise the name's first one is reused or a search runs upward.
 */
#include "graphics/motion_identifiers.h"

#include <vector>

namespace kx::graphics {

uint32_t MotionIdentifiers::Join(const Motion& motion) {
    uint32_t id = motion.id;
    const auto held = holder.find(id);
    if (id == 0 || (held != holder.end() && *held->second != motion.name)) {
        const auto named = idOfName.find(motion.name);
        id = named != idOfName.end() ? named->second : NextFree(motion.id);
    }
    Hold(id, motion.name);
    return id;
}

uint32_t MotionIdentifiers::NextFree(uint32_t from) {
    std::vector<uint32_t> walked;
    uint32_t id = from;
    while (id == 0 || holder.count(id)) {
        walked.push_back(id);
        const auto skip = skipTo.find(id);
        id = skip != skipTo.end() ? skip->second : id + 1;  // wraps past 0xFFFFFFFF to 0
    }
    // Held identifiers are never released, so links stay valid: with 5 and 6 held, a search from 5
    // links both to 7.
    for (uint32_t w : walked) skipTo[w] = id;
    return id;
}

void MotionIdentifiers::Hold(uint32_t id, const std::string& name) {
    const auto named = idOfName.try_emplace(name, id).first;
    // Rehashing idOfName does not move its keys, so this pointer lasts.
    holder.try_emplace(id, &named->first);
}

}  // namespace kx::graphics
