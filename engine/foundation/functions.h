// Path helpers shared by the loaders and the graphics server. Extension, BaseName and ComputeID
// work on the bytes as given: no case folding, no separator normalisation, no file-system access.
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

// Files a model names (a kv1's texture, a km1's textures, a km3's lines) are looked for as
// written, relative to the current directory, and only when nothing is there, in the folder of
// the naming file: callers that rely on the current directory get what they always got, and
// assets kept together still load from any current directory. An absolute name is used as it is.
// These two look at the file system.
//
// The path to open for `name`, which the file at `namingPath` names: the name as written when
// something exists there, otherwise the name inside the naming file's folder when something
// exists there, otherwise the name as written.
std::string FindNamedFile(const std::string& name, const std::string& namingPath);
// Where FindNamedFile looked, for the cause of a file found in neither place: "FOLDER and
// CURRENT" as absolute folders, or the one folder when both are the same.
std::string PlacesLooked(const std::string& name, const std::string& namingPath);

}  // namespace kx::io::functions
