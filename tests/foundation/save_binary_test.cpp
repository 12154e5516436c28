// The frame every binary saver runs in: what it refuses before the path is touched, the cause it
// gives for each failure, and what it leaves behind; for a saver of its own and for the kv1, km1
// and km2 savers, which all keep the same rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/binary_file.h"
#include "foundation/last_error.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_motion.h"
#include "support/byte_writer.h"
#include "support/file_size_limit.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace {

using kx::io::BinaryFile;
using kx::io::LastError;
using kx::io::Magic;
using namespace kx::graphics;
using namespace kx::test;

// What the frame's own saver writes: its numbers after the magic. Like a loader, it refuses a
// negative number; `throws` makes the writer throw half-way.
struct Numbers {
    std::vector<int32_t> values;
    bool throws = false;
};

int SaveNumbers(const std::string& path, const Numbers* numbers) {
    auto savable = [](const Numbers& n) {
        for (int32_t v : n.values) {
            if (v < 0)
                return kx::io::Fail("number %d is negative", v);
        }
        return true;
    };
    auto write = [](BinaryFile& file, const Numbers& n) {
        for (size_t i = 0; i < n.values.size(); ++i) {
            if (n.throws && i == n.values.size() / 2)
                throw std::length_error("too many numbers");
            file << n.values[i];
        }
    };
    return kx::io::SaveBinary(path, Magic::FromText("NUMS"), "list of numbers", numbers, savable,
                              write);
}

// Saves, over an old cause and on a disk that is full after 16 bytes when asked, and checks
// what is left: for a cause of "" a saved file and no cause; otherwise no file and that cause
// (on a full disk its start: the output file says more after it).
void ExpectSave(const std::function<int(const std::string&)>& save, const std::string& path,
                bool fullDisk, const std::string& cause) {
    kx::io::SetLastError("an old cause");
    std::unique_ptr<FileSizeLimit> limit;
    if (fullDisk)
        limit = std::make_unique<FileSizeLimit>(16);
    const int saved = save(path);
    limit.reset();
    EXPECT_EQ(saved, cause.empty() ? 1 : 0);
    if (fullDisk)
        EXPECT_TRUE(std::string(LastError()).starts_with(cause)) << LastError();
    else
        EXPECT_EQ(LastError(), cause);
    EXPECT_EQ(std::filesystem::exists(path), cause.empty());
}

class SaveBinaryTest : public testing::Test {
  protected:
    TestFolder folder;
};

TEST_F(SaveBinaryTest, WritesTheMagicThenTheFieldsAndClearsAnOldCause) {
    kx::io::SetLastError("an old cause");
    const Numbers numbers{{1, 258}};
    EXPECT_EQ(SaveNumbers("n.bin", &numbers), 1);
    EXPECT_STREQ(LastError(), "");
    const std::vector<uint8_t> expected = {'N', 'U', 'M', 'S', 1, 0, 0, 0, 2, 1, 0, 0};
    EXPECT_EQ(ReadFileBytes("n.bin"), expected);
}

TEST_F(SaveBinaryTest, EachFailureSaysWhyAndLeavesNoFile) {
    const Numbers negative{{4, -3}};
    const Numbers throwing{std::vector<int32_t>(64, 7), true};
    const Numbers many{std::vector<int32_t>(64, 7)};
    const struct {
        const char* what;
        const Numbers* numbers;
        std::string path;
        bool fullDisk;
        std::string cause;
    } cases[] = {
        {"nothing to save", nullptr, "n.bin", false, "no list of numbers to save to n.bin"},
        {"refused", &negative, "n.bin", false, "number -3 is negative"},
        {"an exception", &throwing, "n.bin", false, "n.bin: too many numbers"},
        {"no such folder", &many, "no/such/n.bin", false, "cannot open no/such/n.bin for writing"},
        {"a full disk", &many, "n.bin", true, "writing n.bin failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSave([&](const std::string& p) { return SaveNumbers(p, c.numbers); }, c.path,
                   c.fullDisk, c.cause);
    }
}

// A refusal comes before the path is opened, so it cannot truncate what is already there.
TEST_F(SaveBinaryTest, ARefusedSaveLeavesAnExistingFileAsItWas) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(ByteWriter{old}.Save("n.bin"));
    const Numbers negative{{-1}};
    EXPECT_EQ(SaveNumbers("n.bin", &negative), 0);
    EXPECT_EQ(SaveNumbers("n.bin", nullptr), 0);
    EXPECT_EQ(ReadFileBytes("n.bin"), old);
}

// The three savers of the engine's formats, each failing every way a save can fail and then
// succeeding, one row each; the causes are theirs, the rule the frame's.
TEST_F(SaveBinaryTest, TheThreeSaversShareTheRule) {
    ASSERT_TRUE(ByteWriter{BuildKv1(SmallKv1())}.Save("model.kv1"));
    ASSERT_TRUE(WriteTinyBmp("model.bmp"));
    ASSERT_TRUE(ByteWriter{BuildKm1(SmallKm1())}.Save("mesh.km1"));
    ASSERT_TRUE(ByteWriter{BuildKm2(SmallKm2())}.Save("walk.km2"));
    const std::unique_ptr<VertexModel> model(VertexModel::Load("model.kv1", 0));
    const std::unique_ptr<VertexModel> badModel(VertexModel::Load("model.kv1", 0));
    const std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load("mesh.km1", 0));
    const std::unique_ptr<SkeletalMesh> badMesh(SkeletalMesh::Load("mesh.km1", 0));
    const std::unique_ptr<SkeletalMotion> motion(SkeletalMotion::Load("walk.km2"));
    const std::unique_ptr<SkeletalMotion> badMotion(SkeletalMotion::Load("walk.km2"));
    ASSERT_TRUE(model && badModel && mesh && badMesh && motion && badMotion) << LastError();
    badModel->commands[0].vertices[0].index = 9;
    badMesh->faces[0].vertex[0] = 99;
    badMotion->boneTracks[0].name = std::string("ro\0ot", 5);

    using Save = std::function<int(const std::string&)>;
    const Save kv1 = [&](const std::string& p) { return VertexModel::Save(p, model.get()); };
    const Save km1 = [&](const std::string& p) { return SkeletalMesh::Save(p, mesh.get()); };
    const Save km2 = [&](const std::string& p) { return SkeletalMotion::Save(p, motion.get()); };
    const struct {
        const char* what;
        Save save;
        std::string path;
        bool fullDisk;
        std::string cause;  // "" for a save that succeeds
    } cases[] = {
        {"kv1: nothing to save", [](auto& p) { return VertexModel::Save(p, nullptr); }, "x.kv1",
         false, "no vertex model to save to x.kv1"},
        {"kv1: would not load back", [&](auto& p) { return VertexModel::Save(p, badModel.get()); },
         "x.kv1", false,
         "x.kv1 not written: draw command corner index 9 is outside the 2 vertices"},
        {"kv1: no such folder", kv1, "no/x.kv1", false, "cannot open no/x.kv1 for writing"},
        {"kv1: a full disk", kv1, "x.kv1", true, "writing x.kv1 failed"},
        {"kv1: saved", kv1, "x.kv1", false, ""},
        {"km1: nothing to save", [](auto& p) { return SkeletalMesh::Save(p, nullptr); }, "x.km1",
         false, "no mesh to save to x.km1"},
        {"km1: would not load back", [&](auto& p) { return SkeletalMesh::Save(p, badMesh.get()); },
         "x.km1", false, "x.km1: face 0: vertex index 99 is outside the 4 positions"},
        {"km1: no such folder", km1, "no/x.km1", false, "cannot open no/x.km1 for writing"},
        {"km1: a full disk", km1, "x.km1", true, "writing x.km1 failed"},
        {"km1: saved", km1, "x.km1", false, ""},
        {"km2: nothing to save", [](auto& p) { return SkeletalMotion::Save(p, nullptr); }, "x.km2",
         false, "no motion to save to x.km2"},
        {"km2: would not load back",
         [&](auto& p) { return SkeletalMotion::Save(p, badMotion.get()); }, "x.km2", false,
         "x.km2: bone track name \"ro\" holds a 0 byte and would not read back"},
        {"km2: no such folder", km2, "no/x.km2", false, "cannot open no/x.km2 for writing"},
        {"km2: a full disk", km2, "x.km2", true, "writing x.km2 failed"},
        {"km2: saved", km2, "x.km2", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSave(c.save, c.path, c.fullDisk, c.cause);
    }
}

}  // namespace
