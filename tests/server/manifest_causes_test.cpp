// Why Server::Load gave 0: for a manifest, which line failed and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

using graphics::Server;
using graphics::ServerFactories;
using graphics::SkeletalMesh;
using io::LastError;

// Meshes whose file name starts with "silent" fail without a cause, those starting with
// "missing" fail as a real loader would; every other path loads.
SkeletalMesh* LoadMesh(const std::string& path, int) {
    // The prefixes are matched against the file name alone, because a line may reach the loader
    // with a directory in front, and a test on the whole path would then miss "missing" and
    // "silent".
    const std::string name = io::functions::BaseName(path);
    if (name.starts_with("missing")) {
        io::SetLastError("cannot open %s", path.c_str());
        return nullptr;
    }
    // Nothing is recorded here, so the "cannot load silent.km1" the table expects has to come from
    // the server.
    if (name.starts_with("silent"))
        return nullptr;
    auto* mesh = new SkeletalMesh();
    mesh->id = io::functions::ComputeID(path);
    return mesh;
}

class ManifestCauses : public testing::Test {
  protected:
    void SetUp() override {
        // The members not named here get no loader from this test; the walk.km2 case relies on the
        // motion loader being absent.
        Server::SetFactories(ServerFactories{.loadSkeletalMesh = LoadMesh});
        ASSERT_TRUE(Server::Initialize());
    }
    void TearDown() override {
        Server::Destroy();
        // The factories are static state that outlives the fixture, so without this later tests in
        // the same process would load through LoadMesh.
        Server::SetFactories(Server::DefaultFactories());
    }

    // Loads a manifest of that text and returns the cause of its failure.
    std::string Fails(const std::string& text) {
        // A non-fatal check, so the cause is still returned and compared when a load unexpectedly
        // succeeds. Each call overwrites the same m.km3.
        EXPECT_EQ(Server::Load(dir.Write("m.km3", text)), 0u);
        return LastError();
    }
    // The path Fails writes to, available before the file exists so that the table can build its
    // expected causes.
    std::string Manifest() const { return dir.Path("m.km3"); }

    ScratchDir dir;
};

TEST_F(ManifestCauses, NameTheLineAndWhyItFailed) {
    // A line is looked for in the current directory, then beside its manifest; the cause names
    // both places.
    const std::string places = " (looked in " + dir.Root() + " and " +
                               std::filesystem::current_path().generic_string() + ")";
    const std::string inner = dir.Write("inner.km3", "body.km1\nmissing-arm.km1\n");
    const struct {
        const char* what;
        std::string text;
        std::string cause;
    } cases[] = {
        {"a file that cannot be opened", "body.km1\nmissing.km1\n",
         Manifest() + " line 2: cannot open missing.km1" + places},
        {"a loader that gives no reason", "silent.km1\n",
         Manifest() + " line 1: cannot load silent.km1"},
        {"a kind of file nothing loads", "body.km1\r\nnotes.txt\r\n",
         Manifest() +
             " line 2: no loader for \"notes.txt\" (kv1, km1, km2, km3 and md2 files load)"},
        {"a line too long", "body.km1\n" + std::string(1024, 'a') + ".km1\n",
         Manifest() + " line 2: longer than 1023 characters"},
        {"a manifest that names itself", "body.km1\n" + Manifest() + "\n",
         Manifest() + " line 2: manifest " + Manifest() +
             " names itself (directly or through others)"},
        {"a failing manifest inside", inner + "\n",
         Manifest() + " line 1: " + inner + " line 2: cannot open missing-arm.km1" + places},
        {"no loader installed", "walk.km2\n",
         Manifest() + " line 1: walk.km2: no skeletal motion loader is installed"},
        {"an empty manifest", "", Manifest() + ": empty manifest"},
        {"a lone line break, one empty line", "\n",
         Manifest() + " line 1: no loader for \"\" (kv1, km1, km2, km3 and md2 files load)"},
        {"an empty manifest inside", dir.Write("hollow.km3", "") + "\n",
         Manifest() + " line 1: " + dir.Path("hollow.km3") + ": empty manifest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Fails(c.text), c.cause);
    }
    // No manifest line led to this path, so the cause has neither a line prefix nor the places
    // searched.
    EXPECT_EQ(Server::Load(dir.Path("absent.km3")), 0u);
    EXPECT_EQ(LastError(), "cannot open " + dir.Path("absent.km3"));
}

TEST_F(ManifestCauses, ASuccessfulLoadClearsTheCause) {
    // Fails first to leave a cause behind; otherwise the empty string expected at the end would
    // prove nothing.
    EXPECT_EQ(Server::Load("model.obj"), 0u);
    EXPECT_STREQ(LastError(),
                 "no loader for \"model.obj\" (kv1, km1, km2, km3 and md2 files load)");
    EXPECT_NE(Server::Load(dir.Write("good.km3", "body.km1\n")), 0u);
    EXPECT_STREQ(LastError(), "");
}

// Uses no fixture, so Initialize has not run for it; it also depends on earlier tests having
// called Destroy.
TEST(ServerCauses, AnUninitialisedServerSaysSo) {
    EXPECT_EQ(Server::Load("x.kv1"), 0u);
    EXPECT_STREQ(LastError(), "the graphics server is not initialized");
}

}  // namespace
}  // namespace kx::test
