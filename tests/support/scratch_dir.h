// A fresh directory under the system's temporary folder for files a test writes; removed with
// everything in it when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Root() const { return root; }
    // Absolute path of `name` inside the directory.
    std::string Path(const std::string& name) const;
    // Writes `bytes` exactly as given (binary mode) and returns the file's path.
    std::string Write(const std::string& name, const std::string& bytes) const;

  private:
    std::string root;
};

// A scratch directory that is also the current directory while the object lives: vertex models
// look for their texture there.
class TestFolder : public ScratchDir {
  public:
    TestFolder();
    ~TestFolder();

  private:
    std::string previous;
};

// A path in this process's own scratch directory (made on first use, removed at exit).
std::string TempPath(const std::string& name);
// Writes bytes to TempPath(name) and returns that path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace kx::test
