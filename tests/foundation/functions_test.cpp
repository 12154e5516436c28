/*
 * Pins how paths are split into extension and base name, and the exact values of the ComputeID
 * string hash, including its handling of high bytes and embedded zeros.
 */
#include "foundation/functions.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx::io::functions;

namespace {

struct PathCase {
    std::string path;
    std::string extension;
    std::string baseName;
};

// The extension is whatever follows the last dot, even across a separator. The base name starts
// after the last backslash, or after the last slash if there is no backslash.
const PathCase kPaths[] = {
    {"model.kv1", "kv1", "model"},
    {"noext", "", "noext"},
    {"trailing.", "", "trailing"},
    {"a.tar.gz", "gz", "a.tar"},
    {"dir.v2/file", "v2/file", "file"},  // dot in a directory name
    {"C:\\models\\ogre.kv1", "kv1", "ogre"},
    {"C:\\models\\sub/ogre.kv1", "kv1", "sub/ogre"},  // backslash wins over a later slash
    {"models/ogre.km3", "km3", "ogre"},
    {".hidden", "hidden", ""},
    {"dir/.hidden", "hidden", ""},
    {"", "", ""},
    {"dir/", "", ""},
};

TEST(FunctionsPaths, ExtensionAndBaseName) {
    for (const auto& c : kPaths) {
        EXPECT_EQ(Extension(c.path), c.extension) << c.path;
        EXPECT_EQ(BaseName(c.path), c.baseName) << c.path;
    }
}

TEST(FunctionsComputeID, KnownValues) {
    EXPECT_EQ(ComputeID(""), 0u);
    // Each step shifts the hash left by 6 and xors in the next character: 97, then 6208 ^ 98 =
    // 6178, then 395392 ^ 99 = 395491.
    EXPECT_EQ(ComputeID("abc"), 395491u);
    EXPECT_EQ(ComputeID("a"), 97u);
}

TEST(FunctionsComputeID, HighBytesAreSignExtended) {
    // 0x80 read as signed is -128, which sets every high bit before the xor.
    EXPECT_EQ(ComputeID("\x80"), 0xFFFFFF80u);
    EXPECT_EQ(ComputeID("a\xE9"), ((97u << 6) ^ 0xFFFFFFE9u));
}

TEST(FunctionsComputeID, StopsAtFirstZeroByte) {
    // The explicit length keeps the zero and "def" in the string; without it the constructor
    // itself would stop at "abc".
    EXPECT_EQ(ComputeID(std::string("abc\0def", 7)), ComputeID("abc"));
}

TEST(FunctionsComputeID, CaseAndSeparatorMatter) {
    EXPECT_NE(ComputeID("Model.kv1"), ComputeID("model.kv1"));
    EXPECT_NE(ComputeID("a/b.kv1"), ComputeID("a\\b.kv1"));
}

}  // namespace
