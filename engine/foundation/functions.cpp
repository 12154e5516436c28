#include "foundation/functions.h"

#include <filesystem>
#include <system_error>

#include "platform/file_open.h"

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
    // The dot is searched for in the whole path, so one before start belongs to a folder: "a.b/c"
    // gives "c".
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
        // Going through int8_t gives the same result whether plain char is signed or not: byte
        // 0xE9 becomes 0xFFFFFFE9 and flips the high bits too.
        const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
        // "ab" gives 97 after the first byte, then (97 << 6) ^ 98 = 6178.
        h = (h & 0xFFF00000u) ^ (h << 6) ^ c;
    }
    return h;
}

namespace {

namespace fs = std::filesystem;

// The naming file's folder, where `name` is looked for when it is not where it leads as
// written; empty when the name is absolute or the naming file sits in the current directory,
// where the two places are one.
fs::path BesideFolder(const std::string& name, const std::string& namingPath) {
    if (name.empty() || platform::PathOf(name).is_absolute())
        return {};
    return platform::PathOf(namingPath).parent_path();
}

std::string AbsoluteFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path absolute = folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec);
    if (ec)
        return folder.empty() ? "the current directory" : platform::Utf8Of(folder);
    std::string text = platform::Utf8Of(absolute.lexically_normal());
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

}  // namespace

std::string FindNamedFile(const std::string& name, const std::string& namingPath) {
    const fs::path folder = BesideFolder(name, namingPath);
    std::error_code ec;
    // A name whose place cannot be checked is opened as written, so its loader gives the cause.
    if (folder.empty() || fs::exists(platform::PathOf(name), ec) || ec)
        return name;
    const fs::path beside = folder / platform::PathOf(name);
    return fs::exists(beside, ec) ? platform::Utf8Of(beside) : name;
}

std::string PlacesLooked(const std::string& name, const std::string& namingPath) {
    if (platform::PathOf(name).is_absolute())
        return AbsoluteFolder(platform::PathOf(name).parent_path());
    const std::string current = AbsoluteFolder({});
    const std::string first = AbsoluteFolder(BesideFolder(name, namingPath));
    return first == current ? current : first + " and " + current;
}

}  // namespace kx::io::functions
