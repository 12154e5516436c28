// The two animation kinds. The numbers are shared with the managed facade.
#pragma once

#include <cstdint>

namespace kx::graphics {

enum ModelEnum : int32_t {
    SKELETAL = 0,
    VERTEX = 1,
};

}  // namespace kx::graphics
