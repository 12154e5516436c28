/*
 * Opens and removes files by passing each name's bytes to the system unchanged. OpenForReading
 * opens a descriptor first, has KindOf judge what fstat reports for it, and wraps it in a stdio
 * stream only when the kind is accepted.
 */
#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::platform {

namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again once the
// descriptor is known to be a file.
std::FILE* OpenForReading(const std::string& path, bool folderToo, FileKind* kind) {
    // O_NOCTTY keeps a terminal opened by name from becoming the process's controlling terminal;
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *kind = FileKind::Other;
        ::close(fd);
        return nullptr;
    }
    *kind = KindOf(st.st_mode);
    if (!(*kind == FileKind::Regular || (folderToo && *kind == FileKind::Folder))) {
        ::close(fd);
        return nullptr;
    }
    // F_SETFL replaces the status flags as a set, so they are read first and only O_NONBLOCK is
    // taken out.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = ::fdopen(fd, "rb");
    // A successful fdopen owns fd, and fclose will close it; otherwise fd is still ours.
    if (!file)
        ::close(fd);
    return file;
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

std::string Utf8Of(const std::filesystem::path& path) {
    return path.string();
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

}  // namespace kx::platform
