// Count-then-elements sections as the loaders read them: the count checked against the bytes
// left (and a limit) before the list is sized, then the elements in order, with the causes the
// loaders' tests pin in their own words.
#include "foundation/field_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/scratch_dir.h"

namespace {

using kx::io::BinaryFile;
using kx::io::FieldReader;
using kx::test::ByteWriter;

bool ReadName(FieldReader& in, std::string& name) {
    return in.Read(name) && (name != "stop" || kx::io::Fail("a stop"));
}

bool ReadNumber(FieldReader& in, int32_t& v) {
    return in.Read(v);
}

struct ListCase {
    const char* what;
    ByteWriter bytes;
    bool read;
    std::vector<std::string> names;  // what the list holds afterwards
    const char* cause;
};

// Names take at least one byte each (an empty name is its 0 byte); at most three are allowed.
TEST(FieldReader, ReadListChecksTheCountThenReadsEachElement) {
    const ListCase cases[] = {
        {"two names", ByteWriter{}.I32(2).CString("ab").CString(""), true, {"ab", ""}, ""},
        {"none", ByteWriter{}.I32(0), true, {}, ""},
        {"no count",
         ByteWriter{}.U16(1),
         false,
         {},
         "the file ends before the name count, after 2 bytes"},
        {"negative", ByteWriter{}.I32(-2), false, {}, "name count -2 is negative"},
        {"more than the bytes left",
         ByteWriter{}.I32(6).CString("abcd"),
         false,
         {},
         "name count 6 needs 6 bytes, the file has 5 left"},
        {"above the limit",
         ByteWriter{}.I32(4).Fill(4),
         false,
         {},
         "name count 4 exceeds the limit of 3"},
        {"ends inside an element",
         ByteWriter{}.I32(2).CString("a").U8('b'),
         false,
         {"a", "b"},
         "the file ends early, after 7 bytes"},
        {"an element refused",
         ByteWriter{}.I32(3).CString("stop").CString("x").CString("y"),
         false,
         {"stop", "", ""},
         "a stop"},
    };
    kx::test::ScratchDir dir;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Path("list.bin");
        ASSERT_TRUE(c.bytes.Save(path));
        BinaryFile file(path, BinaryFile::kRead);
        FieldReader in(file);
        kx::io::ClearLastError();
        std::vector<std::string> names;
        EXPECT_EQ(in.ReadList("name count", 1, names, ReadName, 3), c.read);
        EXPECT_EQ(names, c.names);
        EXPECT_STREQ(kx::io::LastError(), c.cause);
    }
}

// Records are bounded by their own size and read as one block.
TEST(FieldReader, ReadRecordListBoundsTheCountByTheRecordSize) {
    kx::test::ScratchDir dir;
    const std::string path = dir.Path("records.bin");
    std::vector<int32_t> numbers;
    ASSERT_TRUE(ByteWriter{}.I32(2).I32(7).I32(-8).I32(3).I32(1).I32(2).Save(path));
    BinaryFile file(path, BinaryFile::kRead);
    FieldReader in(file);
    ASSERT_TRUE(in.ReadRecordList("number count", numbers, ReadNumber));
    EXPECT_EQ(numbers, (std::vector<int32_t>{7, -8}));
    EXPECT_FALSE(in.ReadRecordList("number count", numbers, ReadNumber));
    EXPECT_STREQ(kx::io::LastError(), "number count 3 needs 12 bytes, the file has 8 left");
}

}  // namespace
