// The identifiers of one model's motions, kept apart. ComputeID keeps only the last few
// characters of a name in its low 20 bits, so different names often hash alike ("x0_walk" and
// "x10001_walk"); a second motion under an identifier the first holds could never be found by
// it. A motion keeps the identifier it comes with (ComputeID of its name) unless that is 0,
// which names no track, or a motion of another name holds it. Then it takes the identifier of
// the first motion of its own name, or else the next free one: id + 1, id + 2, ... (past
// 0xFFFFFFFF to 1), skipping 0 and every identifier held. Motions of one name keep sharing one
// identifier, and the same motions added in the same order get the same identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "graphics/motion.h"

namespace kx::graphics {

class MotionIdentifiers {
  public:
    // The identifier `motion` answers to among the motions joined before it; it joins them.
    uint32_t Join(const Motion& motion);

  private:
    // The identifier each name was first given.
    std::unordered_map<std::string, uint32_t> idOfName;
    // Each held identifier with the name of its first holder (a key of idOfName).
    std::unordered_map<uint32_t, const std::string*> holder;
    // Where the search for a free identifier goes on from a held one: the search compresses
    // the runs it walks, so names that all hash alike cost no more than any others.
    std::unordered_map<uint32_t, uint32_t> skipTo;

    uint32_t NextFree(uint32_t from);
    void Hold(uint32_t id, const std::string& name);
};

}  // namespace kx::graphics
