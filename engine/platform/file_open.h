// Opening files by UTF-8 names: the bytes of a name reach the file system intact (on Windows
// through the wide-character file functions, since the ANSI ones lose every character outside the
// code page), and readers learn the kind of what they opened from the handle itself, so a path
// cannot change between the check and the use. Depends on nothing of the engine.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kx::platform {

// What an opened path turned out to be.
enum class FileKind { Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// Opens path with a stdio mode, as fopen does; null when it cannot.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Opens path to read in binary: a regular file, or also a folder when folderToo (which then fails
// at its first read, as fopen's folders do). Never blocks on a FIFO or a device. Null when the
// path cannot be opened (*kind untouched) or is of another kind (*kind says which).
std::FILE* OpenForReading(const std::string& path, bool folderToo, FileKind* kind);

// The file-system path a UTF-8 name stands for, and back: the UTF-8 name of a path, with '/'
// between its parts on Windows too (the POSIX form is the path's own string), so that a path
// the engine joins names the same file, by the same bytes, on every platform.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// Removes a file; false when it cannot.
bool RemoveFile(const std::string& path);

}  // namespace kx::platform
