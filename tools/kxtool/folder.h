// Texture names in models and paths in manifests are relative to the current folder, so kxtool
// reads each file from inside its own folder, where an exporter puts them.
#pragma once

#include <filesystem>
#include <string>

#include "foundation/last_error.h"

namespace kxtool {

// Runs `read` with `folder` as the current folder, then returns to the folder it started in;
// a value-initialised result with the cause set when the folder cannot be entered.
template <typename Read>
auto InsideFolder(const std::filesystem::path& folder, Read read) {
    const auto previous = std::filesystem::current_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::current_path(folder, ec);
    if (ec) {
        kx::io::SetLastError("cannot enter the folder %s: %s", folder.string().c_str(),
                             ec.message().c_str());
        return decltype(read())();
    }
    kx::io::ClearLastError();
    auto result = read();
    std::filesystem::current_path(previous, ec);
    return result;
}

// `read` of the bare file name of `path`, from inside the file's folder.
template <typename Read>
auto InsideFolderOf(const std::string& path, Read read) {
    const std::filesystem::path file(path);
    return InsideFolder(file.parent_path(), [&] { return read(file.filename().string()); });
}

// The folder a name relative to `path`'s folder is looked for in, as an absolute path.
inline std::string FolderOf(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? std::filesystem::path(path).parent_path().string()
              : absolute.parent_path().string();
}

}  // namespace kxtool
