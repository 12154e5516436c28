#include "foundation/file_handle.h"

#include "foundation/last_error.h"
#include "platform/file_open.h"

namespace kx::io {

namespace {

using platform::FileKind;

const char* KindOf(FileKind kind) {
    switch (kind) {
        case FileKind::Folder:
            return "a folder";
        case FileKind::Fifo:
            return "a FIFO";
        case FileKind::CharacterDevice:
            return "a character device";
        case FileKind::BlockDevice:
            return "a block device";
        case FileKind::Socket:
            return "a socket";
        default:
            return "not a file";
    }
}

// Open for reading on path (a regular file, or also a folder), or null with the cause. The kind
// is read from the opened file, so the path cannot change between the check and the use.
File OpenRegular(const std::string& path, bool folderToo) {
    FileKind kind = FileKind::Regular;
    File file(platform::OpenForReading(path, folderToo, &kind));
    if (file)
        return file;
    if (kind == FileKind::Regular || (folderToo && kind == FileKind::Folder))
        SetLastError("cannot open %s", path.c_str());
    else
        SetLastError("%s is %s, not a regular file", path.c_str(), KindOf(kind));
    return nullptr;
}

}  // namespace

bool CheckRegularFile(const std::string& path) {
    return OpenRegular(path, false) != nullptr;
}

File OpenFile(const std::string& path, const char* mode) {
    if (mode[0] != 'r' || std::string(mode).find('+') != std::string::npos) {
        File file(platform::OpenFile(path, mode));
        if (!file)
            SetLastError("cannot open %s", path.c_str());
        return file;
    }
    // A folder still opens here, as fopen opens it, and fails at its first read.
    return OpenRegular(path, true);
}

}  // namespace kx::io
