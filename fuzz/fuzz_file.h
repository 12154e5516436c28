// The engine's loaders take paths, so each fuzz input is written to a file of this process first.
#pragma once

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kxfuzz {

// A folder of this process, removed again when the process ends.
class WorkFolder {
  public:
    WorkFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("kx_fuzz_" + std::to_string(static_cast<long>(getpid())))) {
        std::filesystem::create_directories(path_);
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline const std::filesystem::path& WorkDir() {
    static const WorkFolder folder;
    return folder.Path();
}

inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = (WorkDir() / name).string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace kxfuzz
