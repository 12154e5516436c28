/*
 * Feeds MD2 files to the reader and checks what comes back: decoded frames and commands for good
 * input, strips built from the triangles where the command list is unusable, and null for what
 * cannot be read. Synthetic input starts as a set of fields, is laid out as bytes and may then be
 * damaged, so a test can choose between a consistent file and one whose header contradicts its
 * contents. It is written to disk before loading, since the reader takes a path. Real files are
 * checked against a second, much simpler decoder kept here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "md2/md2.h"
#include "support/image_files.h"
#include "support/md2_file.h"
#include "support/testdata.h"

namespace {

using kx::md2::Md2;
using namespace kx::test;

// The name can be chosen because the reader derives the texture name from it. A null result means
// the file was rejected; a failed write is reported separately, so the two are not confused.
std::unique_ptr<Md2> LoadBytes(const std::vector<uint8_t>& bytes,
                               const std::string& name = "model.md2") {
    const std::string path = TempPath(name);
    ByteWriter w{bytes};
    EXPECT_TRUE(w.Save(path));
    return std::unique_ptr<Md2>(Md2::Load(path));
}

// Compares per axis, so a failure shows which component is off.
void ExpectNear(const kx::math::V3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(Md2Reader, DecodesFramesIntoEngineAxes) {
    auto md2 = LoadBytes(BuildMd2(SmallMd2()));
    ASSERT_TRUE(md2);
    ASSERT_EQ(md2->frames.size(), 2u);
    EXPECT_STREQ(md2->frames[1].name.data(), "stand02");
    const auto& a = md2->frames[0].vertices;
    ASSERT_EQ(a.size(), 3u);
    // The file's (x, y, z) becomes (y, z, x): its up axis z is the engine's y.
    ExpectNear(a[0].position, 2, 3, 1);
    // Normals take the same change of axes as positions: the table's (0, 0, 1), up in the file,
    // becomes (0, 1, 0).
    ExpectNear(a[0].normal, 0, 1, 0);
    ExpectNear(a[1].position, 0, 0, 10);
    ExpectNear(a[2].normal, -0.587785f, -0.425325f, -0.688191f);
    // Scale and translate per axis: x = 1 * 0.5 - 1, y = 2 * 0.25 + 4, z = 3 * 2 + 0.5.
    ExpectNear(md2->frames[1].vertices[0].position, 4.5f, 6.5f, -0.5f);
}

// 266 is 0x010A, stored as the bytes 0A 01, and 0A is a line feed, which text-mode file access may
// translate on some platforms. The frames are resized to 266 vertices so that the count and the
// data agree.
TEST(Md2Reader, KeepsHeaderAsStoredAndCountsCommands) {
    Md2Fields fields = SmallMd2();
    fields.numXyz = 266;  // holds a byte of value 10
    for (auto& frame : fields.frames) frame.vertices.resize(266);
    auto file = BuildMd2(fields);
    auto md2 = LoadBytes(file);
    ASSERT_TRUE(md2);
    // Reads the header as a run of 32-bit integers, which relies on its members standing in the
    // order of Md2Field with no gaps.
    const int32_t* header = &md2->header.ident;
    for (int f = kIdent; f <= kOfsEnd; ++f) {
        // This field changes its meaning on load: the file counts 32-bit words, the loaded header
        // counts commands. It is checked on its own after the loop.
        if (f == kNumGlCmds)
            continue;
        EXPECT_EQ(header[f], GetMd2Field(file, static_cast<Md2Field>(f))) << "field " << f;
    }
    EXPECT_EQ(md2->header.num_glcmds, 1);
}

// The sign of the count picks the kind and its magnitude the number of corners: 3 is a strip of
// three, -4 a fan of four. The closing 0 ends the list and is no command. t is turned over as 1 -
// t, so 0.25 becomes 0.75 and 0 becomes 1.
TEST(Md2Reader, ReadsStripsAndFansWithFlippedT) {
    Md2Fields fields = SmallMd2();
    fields.glcmds.clear();
    AppendGlCommand(fields.glcmds, 3, {{0.0f, 0.25f, 0}, {0.5f, 0.5f, 1}, {1.0f, 1.0f, 2}});
    AppendGlCommand(fields.glcmds, -4, {{0, 0, 2}, {0, 0, 1}, {0, 0, 0}, {0.125f, 0, 1}});
    fields.glcmds.push_back(0);
    auto md2 = LoadBytes(BuildMd2(fields));
    ASSERT_TRUE(md2);
    ASSERT_EQ(md2->commands.size(), 2u);
    EXPECT_EQ(md2->header.num_glcmds, 2);
    EXPECT_EQ(md2->commands[0].type, 1);
    ASSERT_EQ(md2->commands[0].vertices.size(), 3u);
    EXPECT_EQ(md2->commands[0].vertices[0].t, 0.75f);
    EXPECT_EQ(md2->commands[0].vertices[1].s, 0.5f);
    EXPECT_EQ(md2->commands[0].vertices[2].index, 2);
    EXPECT_EQ(md2->commands[1].type, 0);
    ASSERT_EQ(md2->commands[1].vertices.size(), 4u);
    EXPECT_EQ(md2->commands[1].vertices[3].s, 0.125f);
    EXPECT_EQ(md2->commands[1].vertices[3].t, 1.0f);
}

// Folders before a backslash are dropped and only the last extension is replaced, so the inner dot
// of run.old.md2 survives.
TEST(Md2Reader, TextureNameComesFromTheFileName) {
    struct Case {
        std::string file, texture;
    } cases[] = {{"C:\\data\\knight.md2", "knight.bmp"}, {"run.old.md2", "run.old.bmp"}};
    for (const auto& c : cases) {
        auto md2 = LoadBytes(BuildMd2(SmallMd2()), c.file);
        ASSERT_TRUE(md2) << c.file;
        EXPECT_EQ(md2->textureName, c.texture);
    }
}

// One strip per triangle, s and t from the texture-coordinate table: (0, 0), (32, 8), (64, 32)
// over a 64 x 32 skin.
void ExpectTriangleStrip(const Md2& md2) {
    ASSERT_EQ(md2.commands.size(), 1u);
    EXPECT_EQ(md2.header.num_glcmds, 1);
    const auto& c = md2.commands[0];
    EXPECT_EQ(c.type, 1);
    ASSERT_EQ(c.vertices.size(), 3u);
    // s is the stored value over the width: 0 / 64, 32 / 64, 64 / 64. t is also turned over: 1 - 0
    // / 32 = 1, 1 - 8 / 32 = 0.75, 1 - 32 / 32 = 0.
    const float s[] = {0.0f, 0.5f, 1.0f}, t[] = {1.0f, 0.75f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.vertices[i].s, s[i]);
        EXPECT_EQ(c.vertices[i].t, t[i]);
        EXPECT_EQ(c.vertices[i].index, i);
    }
}

// A change to the model before it is laid out, or to the bytes after; either may be null.
struct FileCase {
    const char* what;
    void (*fields)(Md2Fields& fields);
    void (*file)(std::vector<uint8_t>& file);

    // The order matters: changes to the fields go into the layout, while changes to the bytes come
    // last so that BuildMd2 cannot overwrite them.
    std::vector<uint8_t> Build() const {
        Md2Fields s = SmallMd2();
        if (fields)
            fields(s);
        auto f = BuildMd2(s);
        if (file)
            file(f);
        return f;
    }
};

// Files whose command list is missing or unusable still draw, from their triangles.
const FileCase kFallbackCases[] = {
    {"num_glcmds 0 ignores the words at ofs_glcmds", nullptr,
     [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumGlCmds, 0); }},
    {"list starting with 0", [](Md2Fields& s) { s.glcmds = {0}; }, nullptr},
    {"ofs_glcmds at the header", nullptr,
     [](std::vector<uint8_t>& f) { SetMd2Field(f, kOfsGlCmds, 0); }},
    {"ofs_glcmds at the end of the file", nullptr,
     [](std::vector<uint8_t>& f) { SetMd2Field(f, kOfsGlCmds, static_cast<int32_t>(f.size())); }},
    {"ofs_glcmds negative", nullptr,
     [](std::vector<uint8_t>& f) { SetMd2Field(f, kOfsGlCmds, -4); }},
    {"vertex index equal to num_xyz",
     [](Md2Fields& s) {
         // Only the last of the three corners is bad, 3 where 0 to 2 are valid, yet the whole list
         // is given up in favour of the triangles.
         s.glcmds.clear();
         AppendGlCommand(s.glcmds, 3, {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}});
         s.glcmds.push_back(0);
     },
     nullptr},
    {"negative vertex index",
     [](Md2Fields& s) {
         // A signed comparison against the vertex count alone would let -1 through, so the lower
         // bound needs a case of its own.
         s.glcmds.clear();
         AppendGlCommand(s.glcmds, -3, {{0, 0, -1}, {0, 0, 1}, {0, 0, 2}});
         s.glcmds.push_back(0);
     },
     nullptr},
    {"command longer than num_glcmds words", nullptr,
     [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumGlCmds, 5); }},
    {"corner count of INT32_MIN",
     [](Md2Fields& s) {
         // The value is INT32_MIN, whose magnitude does not fit in 32 signed bits: negating it to
         // get a corner count would overflow.
         s.glcmds = {0x80000000u, 0};
     },
     nullptr},
};

// The model must load in each of these cases, with the strip drawn from the triangle table. A word
// count of 5, for example, holds a corner count and four words, less than two corners of three
// words.
TEST(Md2Reader, BuildsStripsFromTrianglesWhenCommandsAreUnusable) {
    for (const auto& c : kFallbackCases) {
        SCOPED_TRACE(c.what);
        auto md2 = LoadBytes(c.Build());
        ASSERT_TRUE(md2);
        ExpectTriangleStrip(*md2);
    }
}

// Two limits can end the list without a 0. What was read up to there is kept, provided it consists
// of complete commands.
TEST(Md2Reader, CommandListEndsAtTheWordCountOrTheEndOfTheFile) {
    Md2Fields fields = SmallMd2();
    fields.glcmds.clear();
    AppendGlCommand(fields.glcmds, 3, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
    AppendGlCommand(fields.glcmds, -3, {{0, 0, 2}, {0, 0, 1}, {0, 0, 0}});
    {
        // No terminating 0: the end of the file ends the list.
        auto md2 = LoadBytes(BuildMd2(fields));
        ASSERT_TRUE(md2);
        EXPECT_EQ(md2->commands.size(), 2u);
    }
    {
        // Ten words hold the first command only; the second is never looked at.
        fields.glcmds.push_back(0);
        auto file = BuildMd2(fields);
        // A command of three corners takes 1 + 3 * 3 = 10 words, so the limit falls exactly
        // between the two commands and the first stays usable.
        SetMd2Field(file, kNumGlCmds, 10);
        auto md2 = LoadBytes(file);
        ASSERT_TRUE(md2);
        ASSERT_EQ(md2->commands.size(), 1u);
        EXPECT_EQ(md2->commands[0].type, 1);
    }
}

// The table has 162 normals, numbered 0 to 161. So 162 is the first index past it and 255 the
// largest a byte can hold. Such a vertex gets the up direction, and the file still loads.
TEST(Md2Reader, SubstitutesUpForNormalIndicesBeyondTheTable) {
    Md2Fields fields = SmallMd2();
    fields.frames[0].vertices[1].normal = 162;
    fields.frames[0].vertices[2].normal = 255;
    auto md2 = LoadBytes(BuildMd2(fields));
    ASSERT_TRUE(md2);
    ExpectNear(md2->frames[0].vertices[1].normal, 0, 1, 0);
    ExpectNear(md2->frames[0].vertices[2].normal, 0, 1, 0);
}

// Both counts lie a little above 2048 and 512. One frame takes 40 + 4 * 2100 = 8440 bytes, and all
// of them are present in the file, so the counts are honest and must be accepted. The last vertex
// of the last frame is checked to show that nothing was cut off.
TEST(Md2Reader, CountsAreBoundByTheFileNotByTheGamesLimits) {
    Md2Fields fields = SmallMd2();
    fields.numXyz = 2100;
    Md2FrameFields frame;
    frame.vertices.assign(2100, {7, 8, 9, 5});
    fields.frames.assign(520, frame);
    fields.frames[519].name = "last";
    auto md2 = LoadBytes(BuildMd2(fields));
    ASSERT_TRUE(md2);
    ASSERT_EQ(md2->frames.size(), 520u);
    EXPECT_STREQ(md2->frames[519].name.data(), "last");
    ExpectNear(md2->frames[519].vertices[2099].position, 8, 9, 7);
}

// Covers bad headers, counts and offsets that the file cannot back, and models left with nothing
// usable to draw. The huge counts also test the size arithmetic, where a product such as
// 0x7fffffff frames times the frame size does not fit in 32 bits.
TEST(Md2Reader, RejectsFilesItCannotRead) {
    const FileCase cases[] = {
        {"version 7", nullptr, [](std::vector<uint8_t>& f) { SetMd2Field(f, kVersion, 7); }},
        {"ident IDP3", nullptr, [](std::vector<uint8_t>& f) { f[3] = '3'; }},
        {"header cut short", nullptr, [](std::vector<uint8_t>& f) { f.resize(67); }},
        {"negative num_frames", nullptr,
         [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumFrames, -1); }},
        {"negative num_xyz", nullptr, [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumXyz, -3); }},
        {"more frames than the file holds", nullptr,
         [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumFrames, 0x7fffffff); }},
        {"more vertices than the file holds", nullptr,
         [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumXyz, 0x3fffffff); }},
        {"frames past the end", nullptr,
         [](std::vector<uint8_t>& f) {
             // Leaves room for the 40 bytes of one frame header but not for the vertices behind
             // it.
             SetMd2Field(f, kOfsFrames, static_cast<int32_t>(f.size()) - 40);
         }},
        {"negative ofs_frames", nullptr,
         [](std::vector<uint8_t>& f) { SetMd2Field(f, kOfsFrames, -8); }},
        {"command corners past the end", nullptr,
         [](std::vector<uint8_t>& f) { f.resize(f.size() - 8); }},
        {"no command list and a triangle index out of range",
         [](Md2Fields& s) {
             // Emptying the command list makes the reader turn to the triangles, so the bad index
             // there comes into play. The cases below do the same for their own faults.
             s.glcmds = {0};
             s.triangles[0].vertex[2] = 3;
         },
         nullptr},
        {"no command list and a texture-coordinate index out of range",
         [](Md2Fields& s) {
             // The model has three texture coordinates, so 3 is one past the last.
             s.glcmds = {0};
             s.triangles[0].st[1] = 3;
         },
         nullptr},
        {"no command list and no triangles",
         [](Md2Fields& s) {
             s.glcmds = {0};
             s.triangles.clear();
         },
         nullptr},
        {"no command list and a skin width of 0",
         [](Md2Fields& s) {
             // The width is the divisor for s, so without a command list a width of 0 leaves no
             // way to compute it.
             s.glcmds = {0};
             s.skinwidth = 0;
         },
         nullptr},
        {"no command list and triangles past the end", [](Md2Fields& s) { s.glcmds = {0}; },
         [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumTris, 100000); }},
        // Nothing in the file backs the count, but a state of the model would allocate it.
        {"no frames and a vertex count beyond any model", [](Md2Fields& s) { s.frames.clear(); },
         [](std::vector<uint8_t>& f) { SetMd2Field(f, kNumXyz, 0x7fffffff); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(LoadBytes(c.Build()));
    }
    EXPECT_FALSE(Md2::Load(TempPath("does-not-exist.md2")));
    // A folder exists under the given name but has no file contents to read, which is a different
    // failure from a missing path.
    const std::string folder = TempPath("folder.md2");
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(Md2::Load(folder));
}

// An independent decode of the published layout, straight from the bytes.
struct RawMd2 {
    std::vector<uint8_t> bytes;
    // Header fields are 4 bytes each and the Md2Field values serve as their positions, so field i
    // starts at byte 4 * i.
    int32_t Field(int i) const { return I32(4 * i); }
    int32_t I32(size_t at) const {
        int32_t v;
        // Copying the bytes avoids reading an integer from an unaligned address. They are taken in
        // the machine's own order, which has to be little-endian as in the file. Offsets are not
        // checked, so callers pass ones that lie inside the file.
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    float F32(size_t at) const {
        float v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
};

// Reads three numbers at a time until that fails. A missing file gives an empty table, which the
// caller catches by asking for 162 entries.
std::vector<std::array<float, 3>> ReadNormalTable() {
    std::ifstream in(TestDataPath("md2/anorms.txt"));
    std::vector<std::array<float, 3>> table;
    std::array<float, 3> n;
    while (in >> n[0] >> n[1] >> n[2]) table.push_back(n);
    return table;
}

class Md2RealFile : public testing::TestWithParam<const char*> {};

TEST_P(Md2RealFile, MatchesAnIndependentDecode) {
    KX_NEEDS_TESTDATA();
    const std::string path = TestDataPath(std::string("md2/") + GetParam());
    RawMd2 raw{ReadFileBytes(path)};
    const auto normals = ReadNormalTable();
    ASSERT_EQ(normals.size(), 162u);

    std::unique_ptr<Md2> md2(Md2::Load(path));
    ASSERT_TRUE(md2);
    const int numXyz = raw.Field(kNumXyz), numFrames = raw.Field(kNumFrames);
    ASSERT_EQ(md2->frames.size(), static_cast<size_t>(numFrames));
    size_t at = static_cast<size_t>(raw.Field(kOfsFrames));
    for (int f = 0; f < numFrames; ++f) {
        const auto& frame = md2->frames[f];
        float scale[3], translate[3];
        // A frame starts with three scale floats, three translate floats at byte 12 and a 16-byte
        // name at byte 24, 40 bytes in all. Its vertices follow at 4 bytes each: x, y, z and a
        // normal index.
        for (int k = 0; k < 3; ++k) scale[k] = raw.F32(at + 4 * k);
        for (int k = 0; k < 3; ++k) translate[k] = raw.F32(at + 12 + 4 * k);
        ASSERT_EQ(std::memcmp(frame.name.data(), &raw.bytes[at + 24], 16), 0);
        at += 40;
        ASSERT_EQ(frame.vertices.size(), static_cast<size_t>(numXyz));
        for (int v = 0; v < numXyz; ++v, at += 4) {
            float p[3];
            for (int k = 0; k < 3; ++k) p[k] = raw.bytes[at + k] * scale[k] + translate[k];
            const auto& n = normals[raw.bytes[at + 3]];
            const auto& got = frame.vertices[v];
            // Float rounding grows with the size of the numbers, so the tolerance does too: for
            // (30, -40, 29) it is 1e-5 * 100 = 0.001.
            const float tol = 1e-5f * (1.0f + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
            ExpectNear(got.position, p[1], p[2], p[0], tol);
            ExpectNear(got.normal, n[1], n[2], n[0], 1e-6f);
            // ExpectNear does not stop the test, so without this return one wrong rule would
            // report a failure for nearly every vertex.
            if (HasFailure())
                return;
        }
    }

    at = static_cast<size_t>(raw.Field(kOfsGlCmds));
    size_t c = 0;
    // Walks the list as stored. The corner loop moves at to the next count, which the loop header
    // then reads, until a count of 0 ends it.
    for (int32_t n = raw.I32(at); n != 0; n = raw.I32(at), ++c) {
        at += 4;
        // Has to come before the access below, as the reader may have found fewer commands than
        // the file holds.
        ASSERT_LT(c, md2->commands.size());
        const auto& command = md2->commands[c];
        EXPECT_EQ(command.type, n > 0 ? 1 : 0);
        ASSERT_EQ(command.vertices.size(), static_cast<size_t>(std::abs(n)));
        for (const auto& corner : command.vertices) {
            EXPECT_EQ(corner.s, raw.F32(at));
            EXPECT_EQ(corner.t, 1.0f - raw.F32(at + 4));
            EXPECT_EQ(corner.index, raw.I32(at + 8));
            at += 12;
        }
    }
    // c now counts the commands in the file, so this catches a reader that returned too many; too
    // few were caught inside the loop.
    EXPECT_EQ(md2->commands.size(), c);
    EXPECT_EQ(md2->header.num_glcmds, static_cast<int32_t>(c));
}

INSTANTIATE_TEST_SUITE_P(Files, Md2RealFile,
                         testing::Values("faerie.md2", "sydney.md2", "extra-nonbsd/dolphin.md2",
                                         "extra-nonbsd/flag.md2", "extra-nonbsd/horse.md2"));

TEST(Md2Reader, RejectsTheRealFileWithoutVerticesOrCommands) {
    KX_NEEDS_TESTDATA();
    // num_xyz 0 and no command list: its one triangle points at vertices that do not exist.
    EXPECT_FALSE(Md2::Load(TestDataPath("md2/malformed_zero_numvertices.md2")));
}

}  // namespace
