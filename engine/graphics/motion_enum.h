// How a motion plays. A motion itself is CYCLE or OVERLAY; DEFAULT appears only in track data and
// means "as the motion's own type says". The numbers are shared with the managed facade.
#pragma once

#include <cstdint>

namespace kx::graphics {

enum MotionEnum : int32_t {
    DEFAULT = 0,
    CYCLE = 1,
    OVERLAY = 2,
};

}  // namespace kx::graphics
