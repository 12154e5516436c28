// A fresh directory under the system's temporary folder for files a test writes; removed with
// everything in it when the object goes.
#pragma once

#include <string>

namespace kx::test {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Absolute path of `name` inside the directory.
    std::string Path(const std::string& name) const;
    // Writes `bytes` exactly as given (binary mode) and returns the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::string root;
};

}  // namespace kx::test
