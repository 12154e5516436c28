// Path helpers shared by the loaders and the graphics server. They work on the bytes as given:
// no case folding, no separator normalisation, no file-system access.
#pragma once

#include <cstdint>
#include <string>

namespace kx::io::functions {

// Everything after the last '.' of the whole string, or "" when there is none.
std::string Extension(const std::string& path);

// The file name without directory and extension. A backslash wins over a forward slash: the
// forward slash is only looked for when the path has no backslash at all.
std::string BaseName(const std::string& path);

// The 32-bit identifier of a path or name; bytes are read as signed and sign-extended.
uint32_t ComputeID(const std::string& text);

}  // namespace kx::io::functions
