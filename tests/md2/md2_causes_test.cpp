// Why an MD2 file did not load, and the skin names a file that loads offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "md2/md2.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"

namespace {

using kx::io::LastError;
using kx::md2::Md2;
using namespace kx::test;
using Bytes = std::vector<uint8_t>;

// Goes through a real file because the reader takes a path. The result is null when the file is
// rejected.
std::unique_ptr<Md2> Load(const Bytes& bytes) {
    return std::unique_ptr<Md2>(Md2::Load(WriteTempFile("model.md2", bytes)));
}

// Starts from the small valid model and allows two kinds of change, either of which may be null.
// editFields runs before the layout, so header and contents still agree; editFile runs on the
// finished bytes and can make them disagree.
Bytes Small(void (*editFields)(Md2Fields&), void (*editFile)(Bytes&)) {
    Md2Fields fields = SmallMd2();
    if (editFields)
        editFields(fields);
    Bytes file = BuildMd2(fields);
    if (editFile)
        editFile(file);
    return file;
}

// Expected causes are compared whole, except those wrapped in "...", which need only occur
// somewhere in the message. The numbers follow from the format: a frame of 3 vertices takes 40 + 3
// * 4 = 52 bytes.
TEST(Md2Causes, EachRejectedFileSaysWhy) {
    const struct {
        const char* what;
        Bytes bytes;
        const char* cause;
    } cases[] = {
        {"text", Bytes(80, '#'), "not an MD2 file (it starts with \"####\", not \"IDP2\")"},
        {"binary", Bytes(80, 0),
         "not an MD2 file (it starts with bytes 00 00 00 00, not \"IDP2\")"},
        {"three bytes", Bytes(3, 'I'),
         "not an MD2 file (3 bytes, shorter than the 68-byte header)"},
        {"header cut short", Small(nullptr, [](Bytes& f) { f.resize(40); }),
         "MD2: the file ends inside the header (40 of 68 bytes)"},
        {"version 7", Small(nullptr, [](Bytes& f) { SetMd2Field(f, kVersion, 7); }),
         "MD2: version 7 is not supported (8 needed)"},
        {"negative frame count", Small(nullptr, [](Bytes& f) { SetMd2Field(f, kNumFrames, -1); }),
         "MD2: a negative count (-1 frames, 3 vertices)"},
        {"frames beyond the file",
         Small(nullptr, [](Bytes& f) { SetMd2Field(f, kNumFrames, 1000); }),
         "...MD2: 1000 frames of 3 vertices (52 bytes each) at offset..."},
        {"no frames and a huge vertex count",
         Small([](Md2Fields& s) { s.frames.clear(); },
               [](Bytes& f) { SetMd2Field(f, kNumXyz, 0x7fffffff); }),
         "MD2: vertex count 2147483647 without frames exceeds the limit of 1048576"},
        {"triangle index out of range",
         Small(
             [](Md2Fields& s) {
                 // The lone 0 is an empty command list, which sends the reader to the triangles.
                 // With three vertices the valid indices are 0 to 2, so 3 is the first bad one.
                 s.glcmds = {0};
                 s.triangles[0].vertex[2] = 3;
             },
             nullptr),
         "MD2: triangle 0 names vertex 3 of 3"},
        {"command corners past the end", Small(nullptr, [](Bytes& f) { f.resize(f.size() - 8); }),
         "...runs past the end of the file..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Load(c.bytes));
        std::string expected = c.cause;
        const std::string cause = LastError();
        if (expected.starts_with("...")) {
            // Drops the three dots at both ends: "...runs past the end of the file..." has 35
            // characters, of which the middle 29 are searched for.
            expected = expected.substr(3, expected.size() - 6);
            EXPECT_NE(cause.find(expected), std::string::npos) << cause;
        } else {
            EXPECT_EQ(cause, expected);
        }
    }
    // Kept in a variable because the message repeats the path.
    const std::string missing = TempPath("absent.md2");
    EXPECT_FALSE(Md2::Load(missing));
    EXPECT_EQ(LastError(), "cannot open " + missing);
}

// The first load has to fail and leave a cause, or the empty string at the end would prove
// nothing.
TEST(Md2Causes, ASuccessfulLoadClearsTheCause) {
    EXPECT_FALSE(Load(Bytes(80, '#')));
    ASSERT_STRNE(LastError(), "");
    EXPECT_TRUE(Load(BuildMd2(SmallMd2())));
    EXPECT_STREQ(LastError(), "");
}

TEST(Md2Skins, NamesComeFromTheSkinTable) {
    Bytes file = BuildMd2(SmallMd2());
    AddMd2Skins(file, {"models\\hero\\skin.pcx", std::string(64, 'x'), ""});
    const auto md2 = Load(file);
    ASSERT_TRUE(md2);
    // A name that fills its 64 bytes has no terminator and ends with the entry.
    EXPECT_EQ(md2->skinNames,
              (std::vector<std::string>{"models\\hero\\skin.pcx", std::string(64, 'x'), ""}));
}

TEST(Md2Skins, ATableOutsideTheFileGivesNoNamesButTheModelLoads) {
    const struct {
        const char* what;
        int32_t count;
        int32_t offset;  // -1: right after the model
    } cases[] = {
        {"table past the end", 2, 1 << 20},
        {"negative offset", 1, -64},
        {"negative count", -1, -1},
        {"more names than the file holds", 1000000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = BuildMd2(SmallMd2());
        AddMd2Skins(file, {"skin.pcx"});
        SetMd2Field(file, kNumSkins, c.count);
        if (c.offset != -1)
            SetMd2Field(file, kOfsSkins, c.offset);
        const auto md2 = Load(file);
        ASSERT_TRUE(md2);
        EXPECT_TRUE(md2->skinNames.empty());
    }
}

}  // namespace
