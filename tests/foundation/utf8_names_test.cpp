// File names reach the file system as the UTF-8 they are, on every platform: a name with
// characters outside every ANSI code page is written, found and read back under that very name by
// each of the engine's openers (on Windows through the wide-character file functions).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/binary_file.h"
#include "foundation/file_handle.h"
#include "foundation/last_error.h"
#include "support/scratch_dir.h"

namespace {

using kx::io::BinaryFile;

// "héros-模型-🙂" in UTF-8.
const std::string kStem = "h\xC3\xA9ros-\xE6\xA8\xA1\xE5\x9E\x8B-\xF0\x9F\x99\x82";

// The file as the file system names it, built from the UTF-8 bytes as UTF-8.
std::filesystem::path OnDisk(const std::string& folder, const std::string& name) {
    return std::filesystem::path(folder) /
           std::filesystem::path(std::u8string(name.begin(), name.end()));
}

TEST(Utf8Names, EveryOpenerKeepsTheName) {
    const kx::test::ScratchDir dir;
    const std::string name = kStem + ".bin", path = dir.Root() + "/" + name;
    {
        BinaryFile saved;
        ASSERT_TRUE(saved.Create(path));
        saved << int32_t{42};
        ASSERT_TRUE(saved.Finish());
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(OnDisk(dir.Root(), name)));
    EXPECT_TRUE(kx::io::CheckRegularFile(path)) << kx::io::LastError();

    const kx::io::File file = kx::io::OpenFile(path, "rb");
    ASSERT_TRUE(file) << kx::io::LastError();
    int32_t raw = 0;
    EXPECT_TRUE(kx::io::ReadExact(file.get(), &raw, sizeof raw));
    EXPECT_EQ(raw, 42);

    BinaryFile read(path, BinaryFile::kRead);
    ASSERT_TRUE(read.IsOpen()) << kx::io::LastError();
    int32_t field = 0;
    read >> field;
    EXPECT_EQ(field, 42);

    BinaryFile written(dir.Root() + "/" + kStem + "-2.bin", BinaryFile::kWrite);
    written << int32_t{7};
    EXPECT_TRUE(written.Finish());
    EXPECT_TRUE(std::filesystem::is_regular_file(OnDisk(dir.Root(), kStem + "-2.bin")));
}

// A folder under such a name is still named as a folder, not as a file that cannot be opened.
TEST(Utf8Names, AFolderIsNamedAsOne) {
    const kx::test::ScratchDir dir;
    std::filesystem::create_directory(OnDisk(dir.Root(), kStem));
    const std::string path = dir.Root() + "/" + kStem;
    EXPECT_FALSE(kx::io::CheckRegularFile(path));
    EXPECT_EQ(std::string(kx::io::LastError()), path + " is a folder, not a regular file");
}

}  // namespace
