#include "image/image_io.h"

namespace kx::graphics::image {

int64_t BytesLeft(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, here, SEEK_SET) != 0)
        return -1;
    return end > here ? int64_t(end) - here : 0;
}

OutputFile::OutputFile(const std::string& path)
    : path(path), file(std::fopen(path.c_str(), "wb")) {}

OutputFile::~OutputFile() {
    if (!file)
        return;
    std::fclose(file);
    std::remove(path.c_str());
}

bool OutputFile::Commit() {
    if (!file)
        return false;
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (ok && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace kx::graphics::image
