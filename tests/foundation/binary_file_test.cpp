/*
 * Checks that what BinaryFile writes has a fixed byte layout, that reads give the values back, and
 * that short reads, refused opens and incomplete writes show up in the way callers rely on. The
 * tests share a fixture holding one scratch path, which is filled first, either through BinaryFile
 * or with raw bytes, and then reopened for reading. Writers that call neither Close nor Finish sit
 * in a block of their own, so the object is destroyed before the file is read.
 */
#include "foundation/binary_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

using kx::io::BinaryFile;
using kx::io::Magic;
using namespace kx::math;

namespace {

class BinaryFileTest : public ::testing::Test {
  protected:
    kx::test::ScratchDir dir;
    // Must stay below dir: members are initialised in declaration order, and this one calls
    // dir.Path.
    std::string path = dir.Path("fields.bin");

    std::vector<uint8_t> Bytes() const { return kx::test::ReadFileBytes(path); }
    void WriteBytes(const std::vector<uint8_t>& bytes) const {
        kx::test::ByteWriter{bytes}.Save(path);
    }
};

TEST_F(BinaryFileTest, FieldEncodings) {
    {
        BinaryFile f;
        ASSERT_TRUE(f.Open(path, BinaryFile::kWrite));
        f << 1.0f << int32_t{1} << uint32_t{0xA1B2C3D4} << uint8_t{7} << uint16_t{0x0102}
          << std::string("abc") << std::string() << Magic::FromText("KXV1");
    }
    // Numbers are stored low byte first, so 0xA1B2C3D4 becomes D4 C3 B2 A1. A string has no length
    // prefix, just its characters and one zero byte, while a Magic is four bare characters with no
    // terminator.
    const std::vector<unsigned char> expected = {0x00, 0x00, 0x80, 0x3F,  // 1.0f
                                                 0x01, 0x00, 0x00, 0x00,  // int32 1
                                                 0xD4, 0xC3, 0xB2, 0xA1,  // uint32
                                                 0x07,                    // byte
                                                 0x02, 0x01,              // uint16
                                                 'a',  'b',  'c',  0x00,  // string
                                                 0x00,                    // empty string
                                                 'K',  'X',  'V',  '1'};
    EXPECT_EQ(Bytes(), expected);
}

TEST_F(BinaryFileTest, RoundTripOfEveryKind) {
    const V2 v2{1.5f, -2.0f};
    const V3 v3{3.0f, 4.0f, 5.0f};
    const V4 v4{6.0f, 7.0f, 8.0f, 9.0f};
    Mat33 m33;
    Mat44 m44;
    for (int r = 0; r < 3; ++r) m33.row[r] = V3{float(r), float(r + 10), float(r + 20)};
    for (int r = 0; r < 4; ++r) m44.row[r] = V4{float(r), float(r + 1), float(r + 2), float(r + 3)};
    {
        BinaryFile f(path, BinaryFile::kWrite);
        f << int32_t{-5} << uint32_t{42} << 0.25f << uint8_t{255} << uint16_t{65535} << "name" << v2
          << v3 << v4 << m33 << m44;
    }
    // The total is 156 bytes with no padding between fields. "name" takes 5 with its zero byte,
    // and the matrices take 9 and 16 floats, 36 and 64 bytes.
    EXPECT_EQ(Bytes().size(), 4u + 4 + 4 + 1 + 2 + 5 + 8 + 12 + 16 + 36 + 64);

    BinaryFile f;
    ASSERT_TRUE(f.Open(path, BinaryFile::kRead));
    int32_t i = 0;
    uint32_t u = 0;
    float x = 0;
    uint8_t b = 0;
    uint16_t s = 0;
    std::string name;
    V2 r2;
    V3 r3;
    V4 r4;
    Mat33 r33;
    Mat44 r44;
    f >> i >> u >> x >> b >> s >> name >> r2 >> r3 >> r4 >> r33 >> r44;
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 42u);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(s, 65535);
    EXPECT_EQ(name, "name");
    EXPECT_EQ(r2.x, v2.x);
    EXPECT_EQ(r2.y, v2.y);
    EXPECT_EQ(r3.z, v3.z);
    EXPECT_EQ(r4.w, v4.w);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(r33.row[r].y, m33.row[r].y);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(r44.row[r].w, m44.row[r].w);
    // Every byte has been read, yet AtEnd is still false: it turns true after a read that runs out
    // of bytes, not after one that ends exactly at the last byte.
    EXPECT_FALSE(f.AtEnd());
}

TEST_F(BinaryFileTest, StringReadStopsAfterTerminator) {
    // The string takes the first four bytes, its zero included, so the integer starts at 0x2A and
    // reads as 42. Reading one byte too many or too few would change it.
    WriteBytes({'a', 'b', 'c', 0, 0x2A, 0, 0, 0});
    BinaryFile f(path, BinaryFile::kRead);
    std::string s = "x";
    int32_t next = 0;
    f >> s >> next;
    EXPECT_EQ(s, "xabc");  // appends
    EXPECT_EQ(next, 42);
}

TEST_F(BinaryFileTest, ShortReadsLeaveTargetsUnchanged) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {{"empty", {}}, {"two bytes", {1, 2}}, {"three bytes", {1, 2, 3}}};
    for (const auto& c : cases) {
        WriteBytes(c.bytes);
        BinaryFile f(path, BinaryFile::kRead);
        int32_t i = 77;
        float x = 1.5f;
        f >> i;
        EXPECT_EQ(i, 77) << c.name;
        // The read through f has already used up the bytes, so the float gets its own reader to
        // meet the same short input from the start.
        BinaryFile g(path, BinaryFile::kRead);
        g >> x;
        EXPECT_EQ(x, 1.5f) << c.name;
        EXPECT_TRUE(g.AtEnd()) << c.name;
    }
}

TEST_F(BinaryFileTest, CompositeShortReadKeepsRemainingComponents) {
    {
        BinaryFile f(path, BinaryFile::kWrite);
        f << 1.0f << 2.0f;
    }
    BinaryFile f(path, BinaryFile::kRead);
    // The file holds 8 of the 12 bytes a V3 needs. Components are read one at a time, so x and y
    // are replaced and z keeps its 9.
    V3 v{7.0f, 8.0f, 9.0f};
    f >> v;
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 9.0f);
}

TEST_F(BinaryFileTest, ReadAfterShortReadProceeds) {
    // A short read does not poison the stream: the next read still gets what is left.
    WriteBytes({1, 0, 0, 0, 9});
    BinaryFile f(path, BinaryFile::kRead);
    int32_t a = 0, b = 5;
    uint8_t c = 0;
    f >> a >> b;
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
    // The four-byte read consumed the last byte; nothing is left for the byte read.
    f >> c;
    // The leftover byte was 9, so a c of 9 would mean the failed four-byte read had put it back.
    EXPECT_EQ(c, 0);
}

TEST_F(BinaryFileTest, UnterminatedStringKeepsWhatWasRead) {
    WriteBytes({'a', 'b'});
    BinaryFile f(path, BinaryFile::kRead);
    std::string s;
    int32_t after = 3;
    // The end of the file ends the string as a zero byte would, and the integer read then finds
    // nothing and keeps its 3.
    f >> s >> after;
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(after, 3);
    EXPECT_TRUE(f.AtEnd());
}

TEST_F(BinaryFileTest, OpenModes) {
    WriteBytes({1, 2, 3, 4, 5});
    BinaryFile f;
    EXPECT_FALSE(f.Open(path, 2));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Open(path, -1));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.mode, -1);
    EXPECT_TRUE(f.Open(path, BinaryFile::kRead));
    EXPECT_EQ(f.BytesLeft(), 5u);
    f.Close();
    EXPECT_TRUE(f.Open(path, BinaryFile::kWrite));  // truncates
    f.Close();
    EXPECT_TRUE(Bytes().empty());
    EXPECT_FALSE(f.Open(path + ".missing/none", BinaryFile::kRead));
    // A directory is no file of any format: refused at once rather than throwing on the first read.
    EXPECT_FALSE(f.Open(dir.Root(), BinaryFile::kRead));
    EXPECT_FALSE(f.IsOpen());
    // The constructor returns no result, so IsOpen is how a caller learns that the open failed.
    BinaryFile unopened("", BinaryFile::kRead);
    EXPECT_FALSE(unopened.IsOpen());
}

TEST_F(BinaryFileTest, FinishReportsWhetherEveryWriteReachedTheFile) {
    {
        BinaryFile f(path, BinaryFile::kWrite);
        f << int32_t{1} << "abc";
        EXPECT_TRUE(f.Finish());
        EXPECT_FALSE(f.IsOpen());
        EXPECT_FALSE(f.Finish());  // nothing open any more
    }
    {
        // The fields need 8 bytes, 4 for the integer and 4 for "abc" with its zero, which is over
        // the 6 given here. The limit is declared before f, so it outlives the file object. The
        // result of Finish is where the caller sees the loss.
        const kx::test::FileSizeLimit full(6);
        BinaryFile f(path, BinaryFile::kWrite);
        f << int32_t{1} << "abc";
        EXPECT_FALSE(f.Finish());
    }
}

// Nine bytes less one integer leaves 5, and less a second leaves 1.
TEST_F(BinaryFileTest, BytesLeftFollowsReads) {
    WriteBytes({1, 0, 0, 0, 2, 0, 0, 0, 3});
    BinaryFile f(path, BinaryFile::kRead);
    int32_t v;
    f >> v;
    EXPECT_EQ(f.BytesLeft(), 5u);
    f >> v;
    EXPECT_EQ(v, 2);
    EXPECT_EQ(f.BytesLeft(), 1u);
}

}  // namespace
