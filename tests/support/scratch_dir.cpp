/*
 * Makes a uniquely named directory for each ScratchDir and deletes it with the object. TestFolder
 * also moves the process into its directory and back, so nested ones must end in reverse order.
 * The free functions share one static ScratchDir.
 */
#include "support/scratch_dir.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace kx::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    // The process id separates concurrent runs, the serial objects within one: process 812 gets
    // kx_scratch_812_0, then kx_scratch_812_1.
    static std::atomic<int> serial{0};
    const fs::path dir = fs::temp_directory_path() / ("kx_scratch_" + std::to_string(getpid()) +
                                                      "_" + std::to_string(serial++));
    // Process ids recur, so a killed run may have left a folder of this name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // '/' between the parts on Windows too, as the engine joins the names it finds.
    root = dir.generic_string();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which in a destructor would end
    // the process.
    fs::remove_all(root, ignored);
}

std::string ScratchDir::Path(const std::string& name) const {
    return (fs::path(root) / name).generic_string();
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    // An ofstream makes no folders, so "a/b.txt" needs "a" first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

TestFolder::TestFolder() : previous(fs::current_path().string()) {
    fs::current_path(Root());
}

TestFolder::~TestFolder() {
    // Leave the directory before the base class removes it.
    std::error_code ignored;
    fs::current_path(previous, ignored);
}

const std::string& TempDir() {
    static const ScratchDir folder;
    return folder.Root();
}

std::string TempPath(const std::string& name) {
    return (fs::path(TempDir()) / name).generic_string();
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return WriteTempFile(name, bytes.data(), bytes.size());
}

std::string WriteTempFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = TempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// A file that cannot be opened gives an empty vector, just as an empty one does.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace kx::test
