/*
 * Converts UTF-8 names to UTF-16 with Wide and calls the wide-character functions with them.
 * OpenForReading goes from a Win32 handle to a C descriptor to a stdio stream; each step that
 * succeeds takes ownership of the one before, which decides what a failure must close.
 */
#include "platform/file_open.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kx::platform {

namespace {

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar treats a length of zero as an error, so an empty name is answered here.
    if (utf8.empty())
        return {};
    // The first call only measures, the second fills. With the length given, no terminator is
    // counted: a name of one two-byte letter and ".md2" is 6 bytes and gives n = 5.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

FileKind KindOf(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION info;
            if (!GetFileInformationByHandle(handle, &info))
                return FileKind::Other;
            return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
                                                                      : FileKind::Regular;
        }
        // Sockets are reported as pipes too, so Socket is never returned here.
        case FILE_TYPE_PIPE:
            return FileKind::Fifo;
        case FILE_TYPE_CHAR:
            return FileKind::CharacterDevice;
        default:
            return FileKind::Other;
    }
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

// The kind comes from GetFileType on the opened handle; FILE_FLAG_BACKUP_SEMANTICS lets a folder
// open as well, so that it is named as one.
std::FILE* OpenForReading(const std::string& path, bool folderToo, FileKind* kind) {
    // Sharing all three accesses lets others write, rename or delete the file while it is open.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    *kind = KindOf(handle);
    if (!(*kind == FileKind::Regular || (folderToo && *kind == FileKind::Folder))) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        // No descriptor owns the handle yet, so it is closed directly.
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file)
        _close(fd);  // closes the handle too
    return file;
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(Wide(utf8));
}

std::string Utf8Of(const std::filesystem::path& path) {
    // u8string holds char8_t, a type distinct from char, so the bytes are copied across one by
    // one.
    const std::u8string utf8 = path.generic_u8string();
    return std::string(utf8.begin(), utf8.end());
}

bool RemoveFile(const std::string& path) {
    return _wremove(Wide(path).c_str()) == 0;
}

}  // namespace kx::platform
