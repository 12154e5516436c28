#include "foundation/functions.h"

namespace kx::io::functions {

std::string Extension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    return path.substr(dot + 1);
}

std::string BaseName(const std::string& path) {
    std::string::size_type start = 0;
    auto sep = path.rfind('\\');
    if (sep == std::string::npos)
        sep = path.rfind('/');
    if (sep != std::string::npos)
        start = sep + 1;
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && dot >= start)
        return path.substr(start, dot - start);
    return path.substr(start);
}

uint32_t ComputeID(const std::string& text) {
    uint32_t h = 0;
    for (char byte : text) {
        if (byte == 0)
            break;
        const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
        h = (h & 0xFFF00000u) ^ (h << 6) ^ c;
    }
    return h;
}

}  // namespace kx::io::functions
