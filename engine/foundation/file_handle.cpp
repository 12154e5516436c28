#include "foundation/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/last_error.h"

namespace kx::io {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// A descriptor open for reading on path (a regular file, or also a folder), or -1 with the
// cause. O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the kind is then read
// from the descriptor, so the path cannot change between the check and the use.
int OpenRegular(const std::string& path, bool folderToo) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetLastError("cannot open %s", path.c_str());
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (folderToo && S_ISDIR(st.st_mode)))) {
        SetLastError("%s is %s, not a regular file", path.c_str(), KindOf(st.st_mode));
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        SetLastError("cannot open %s", path.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool CheckRegularFile(const std::string& path) {
    const int fd = OpenRegular(path, false);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

File OpenFile(const std::string& path, const char* mode) {
    if (mode[0] != 'r' || std::string(mode).find('+') != std::string::npos) {
        File file(std::fopen(path.c_str(), mode));
        if (!file)
            SetLastError("cannot open %s", path.c_str());
        return file;
    }
    // A folder still opens here, as fopen opens it, and fails at its first read.
    const int fd = OpenRegular(path, true);
    if (fd < 0)
        return nullptr;
    File file(::fdopen(fd, mode));
    if (!file) {
        ::close(fd);
        SetLastError("cannot open %s", path.c_str());
    }
    return file;
}

}  // namespace kx::io
