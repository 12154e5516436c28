// Reader for MD2 models: the header, every frame decoded to floats in the engine's y-up
// coordinates, and the OpenGL command list (strips and fans) that says how to draw them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math.h"
#include "vertex/vertex_model.h"

namespace kx::md2 {

// The 17 header fields in file order, with the names of the published format.
struct Header {
    int32_t ident = 0;
    int32_t version = 0;
    int32_t skinwidth = 0;
    int32_t skinheight = 0;
    int32_t framesize = 0;
    int32_t num_skins = 0;
    int32_t num_xyz = 0;
    int32_t num_st = 0;
    int32_t num_tris = 0;
    int32_t num_glcmds = 0;  // after Load: the number of commands, not of 32-bit words
    int32_t num_frames = 0;
    int32_t ofs_skins = 0;
    int32_t ofs_st = 0;
    int32_t ofs_tris = 0;
    int32_t ofs_frames = 0;
    int32_t ofs_glcmds = 0;
    int32_t ofs_end = 0;
};

// A decoded vertex is laid out as the vertex model stores it (position, then normal), so the
// conversion copies whole frames instead of vertex by vertex.
using TriVert = graphics::FrameVertex;

struct Frame {
    std::array<char, 16> name{};  // as in the file; a shorter name ends with a 0 byte
    graphics::FrameVertices vertices;
};

struct CommandVert {
    float s = 0.0f;
    float t = 0.0f;  // 1 - the file's t, so images stored bottom row first map the right way up
    int32_t index = 0;
};

struct GLCommand {
    int32_t type = 0;  // 1 triangle strip, 0 triangle fan
    std::vector<CommandVert> vertices;
};

class Md2 {
  public:
    Header header;
    std::string textureName;
    // The header's skin table (64-byte names at ofs_skins) as written, usually paths of the
    // machine the model was made on; empty when the table does not lie inside the file.
    std::vector<std::string> skinNames;
    std::vector<Frame> frames;
    std::vector<GLCommand> commands;

    // A new model owned by the caller, or null when the file cannot be read as an MD2 model.
    static Md2* Load(const std::string& path);
};

}  // namespace kx::md2
