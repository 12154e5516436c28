// Temporary folders and input files for tests, fuzz targets and benchmarks: a fresh directory
// under the system's temporary folder, removed with everything in it when the object goes.
#pragma once

#include <cstddef>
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

// This process's own scratch directory (made on first use, removed at exit).
const std::string& TempDir();
// A path in TempDir().
std::string TempPath(const std::string& name);
// Writes bytes to TempPath(name) and returns that path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);
// The same for bytes held elsewhere, such as a fuzz input.
std::string WriteTempFile(const std::string& name, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace kx::test
