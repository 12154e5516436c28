#include "server/server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics_doubles.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_motion.h"
#include "support/scratch_dir.h"

namespace kx::test {
namespace {

namespace fn = kx::io::functions;

// The loaders below stand in for the file formats: every path loads except those listed as
// missing, and each call is counted, so a test sees which files the server would have read.
struct FakeFiles {
    // Matched against the exact string a loader receives, so another spelling of the same path
    // still loads.
    std::set<std::string> missing;
    // Failed attempts count too. Indexing inserts a zero entry for an unknown path, so tests that
    // want proof that a path was not asked for use count() instead.
    std::map<std::string, int> reads;
    // In call order. Skeletal states leave no entry, because their factory takes no frame rate.
    std::vector<float> stateFps;
};
// The fakes are free functions without a context argument, so their record has to be a global.
FakeFiles files;

// The identifier hashes the whole path as given, which is what IsLoaded and GetModel are later
// asked for. The single "wave" entry gives the model the one motion that the detach test relabels.
VertexModel* LoadVertexModel(const std::string& path, int generateTexture) {
    EXPECT_EQ(generateTexture, 0);
    ++files.reads[path];
    if (files.missing.count(path))
        return nullptr;
    auto* model = new TestVertexModel();
    model->id = fn::ComputeID(path);
    model->Add(fn::ComputeID("wave"), 1.0f);
    return model;
}

// Like a vertex model, a mesh is identified by its full path, so "a/body.km1" and "./a/body.km1"
// become two meshes.
SkeletalMesh* LoadSkeletalMesh(const std::string& path, int generateTexture) {
    EXPECT_EQ(generateTexture, 0);
    ++files.reads[path];
    if (files.missing.count(path))
        return nullptr;
    auto* mesh = new SkeletalMesh();
    mesh->id = fn::ComputeID(path);
    return mesh;
}

SkeletalMotion* LoadSkeletalMotion(const std::string& path) {
    ++files.reads[path];
    if (files.missing.count(path))
        return nullptr;
    auto* motion = new SkeletalMotion();
    // The directory and extension drop out before hashing: "a/walk.km2" gives the name "walk" and
    // the identifier of "walk". Motions from different folders with one base name therefore share
    // an identifier.
    motion->name = fn::BaseName(path);
    motion->id = fn::ComputeID(motion->name);
    return motion;
}

ModelState* NewVertexState(VertexModel* model, float fps) {
    files.stateFps.push_back(fps);
    return new TestModelState(model, fps);
}

ModelState* NewSkeletalState(SkeletalModel* model) {
    return new TestModelState(model);
}

// Gives each test a freshly initialised server with empty registries and zeroed counts.
class GraphicsServer : public testing::Test {
  protected:
    void SetUp() override {
        // Replacing the whole record clears the missing list, counts and frame rates left by the
        // previous test.
        files = FakeFiles();
        Server::SetFactories(ServerFactories{LoadVertexModel, LoadSkeletalMesh, LoadSkeletalMotion,
                                             NewVertexState, NewSkeletalState});
        ASSERT_TRUE(Server::Initialize());
    }
    void TearDown() override {
        // Destroy comes first so that the server ends while the fakes are still installed. It also
        // leaves the server uninitialised, which the lifecycle test at the end asserts before it
        // starts. Restoring the defaults undoes the empty table one test installs.
        Server::Destroy();
        Server::SetFactories(Server::DefaultFactories());
    }

    // Null both for an unknown identifier and for one that belongs to a vertex model, so callers
    // check it before use.
    static SkeletalModel* Skeletal(uint32_t id) {
        return dynamic_cast<SkeletalModel*>(Server::GetModel(id));
    }
    // Sums over meshes, motions and vertex models. Manifests do not pass through the fakes and are
    // not included.
    int Reads() const {
        int total = 0;
        for (const auto& [path, count] : files.reads) total += count;
        return total;
    }

    ScratchDir dir;
};

TEST_F(GraphicsServer, SamePathLoadsOnce) {
    for (const std::string path : {"a/hero.kv1", "a/body.km1", "a/walk.km2"}) {
        const uint32_t first = Server::Load(path);
        EXPECT_NE(first, 0u) << path;
        // The second Load must be answered from the registry: the identifier is the same and the
        // read count stays at 1.
        EXPECT_EQ(Server::Load(path), first) << path;
        EXPECT_EQ(files.reads[path], 1) << path;
    }
    // The name loses directory and extension, although the identifier is the hash of the whole
    // path.
    EXPECT_EQ(Server::GetModel(fn::ComputeID("a/hero.kv1"))->name, "hero");
    EXPECT_EQ(Server::IsLoaded("a/hero.kv1"), 1);
    // Meshes and motions are not models.
    EXPECT_EQ(Server::IsLoaded("a/body.km1"), 0);
    EXPECT_EQ(Server::GetModel(fn::ComputeID("a/body.km1")), nullptr);
}

TEST_F(GraphicsServer, MotionsAreKnownByBaseName) {
    const uint32_t walk = Server::Load("a/walk.km2");
    EXPECT_EQ(walk, fn::ComputeID("walk"));
    // The lookup by base name happens before any read, so a different folder's file is not opened
    // while a motion called "walk" is loaded.
    EXPECT_EQ(Server::Load("b/walk.km2"), walk);
    EXPECT_EQ(files.reads.count("b/walk.km2"), 0u);
    // A second spelling of one path is another mesh.
    EXPECT_NE(Server::Load("./a/body.km1"), Server::Load("a/body.km1"));
}

TEST_F(GraphicsServer, FailedLoaderGivesZero) {
    files.missing = {"gone.kv1", "gone.km1", "gone.km2"};
    for (const std::string path : {"gone.kv1", "gone.km1", "gone.km2"}) {
        EXPECT_EQ(Server::Load(path), 0u) << path;
    }
    EXPECT_EQ(Server::IsLoaded("gone.kv1"), 0);
}

// Extensions are compared exactly; anything else fails before any file is opened, even when
// the file exists and is a valid manifest.
TEST_F(GraphicsServer, UnknownExtensionsTouchNothing) {
    // This text would build a model under a .km3 name, so a failure can come from nothing but the
    // extension.
    const std::string manifest = "body.km1\n";
    const std::string paths[] = {dir.Write("hero.KM3", manifest),
                                 dir.Write("hero.Km3", manifest),
                                 "hero.KV1",
                                 "hero.km4",
                                 "hero",
                                 "models.kv1/hero",
                                 "",
                                 "hero.kv1.bak"};
    for (const std::string& path : paths) EXPECT_EQ(Server::Load(path), 0u) << path;
    // Zero also shows that the lines of the two manifests on disk were not followed, since
    // body.km1 would have been counted.
    EXPECT_EQ(Reads(), 0);
}

// The cause of an extension in the wrong case advises what would load: renaming a file that is
// there, loading the name in lower case when that one is there, and neither for no file.
TEST_F(GraphicsServer, WrongCaseExtensionSaysWhatWouldLoad) {
    dir.Write("there.KV1", "x");
    dir.Write("lower.kv1", "x");
    const struct {
        std::string path;
        std::string advice;
    } cases[] = {
        {dir.Path("there.KV1"), "; name the file \"" + dir.Path("there.kv1") + "\" ("},
        {dir.Path("lower.KV1"), "; \"" + dir.Path("lower.kv1") + "\" is there: load that ("},
        {dir.Path("absent.KV1"), ", and there is no such file ("},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Server::Load(c.path), 0u) << c.path;
        const std::string cause = io::LastError();
        EXPECT_NE(cause.find("extensions are compared exactly" + c.advice), std::string::npos)
            << cause;
    }
    EXPECT_EQ(Reads(), 0);
}

TEST_F(GraphicsServer, ManifestBuildsModelInLineOrder) {
    const std::string path =
        dir.Write("hero.km3", "m/body.km1\nm/walk.km2\nm/run.km2\nm/body.km1\n");
    const uint32_t id = Server::Load(path);
    ASSERT_EQ(id, fn::ComputeID(path));
    SkeletalModel* model = Skeletal(id);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name, "hero");
    ASSERT_EQ(model->meshes.size(), 2u);  // the same mesh twice
    EXPECT_EQ(model->meshes[0], model->meshes[1]);
    // The model points at the registry's own mesh instead of a copy, which is why unloading a mesh
    // has to reach into the models.
    EXPECT_EQ(model->meshes[0], Server::GetSkeletalMesh(fn::ComputeID("m/body.km1")));
    ASSERT_EQ(model->motions.size(), 2u);
    EXPECT_EQ(model->motions[0]->name, "walk");
    EXPECT_EQ(model->motions[1]->name, "run");
    // The fourth line names the mesh of the first again and is served from the registry.
    EXPECT_EQ(files.reads["m/body.km1"], 1);
    EXPECT_EQ(Server::IsLoaded(path), 1);
}

struct ManifestCase {
    const char* name;
    std::string text;
    // When false, meshes is not looked at, because the test returns after checking that no model
    // was left behind.
    bool loads;
    size_t meshes;
};

// GoogleTest finds this by argument lookup and uses it in failure messages; without it the struct
// would be printed as raw bytes.
void PrintTo(const ManifestCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the two bases so that a TEST_P body has the fakes and scratch directory as well as
// GetParam.
class GraphicsManifest : public GraphicsServer, public testing::WithParamInterface<ManifestCase> {};

TEST_P(GraphicsManifest, LineRules) {
    const ManifestCase& c = GetParam();
    const std::string path = dir.Write("m.km3", c.text);
    const uint32_t id = Server::Load(path);
    if (!c.loads) {
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(Server::GetModel(fn::ComputeID(path)), nullptr);
        return;
    }
    // Has to be an ASSERT: with a zero identifier the next line would dereference null.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Skeletal(id)->meshes.size(), c.meshes);
}

const std::string kLongStem(1023 - 4, 'x');  // with ".km1", a line of 1023 characters

// The length cases sit on both sides of the limit: 1019 x's plus ".km1" make 1023 characters and
// load, one more x makes 1024 and fails, with or without a final break. The carriage return of a
// CRLF does not count towards the limit. A manifest without a resource line builds no model, and
// "a.km1\n\n" fails because its empty line is followed by another break. The case names become
// test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Graphics, GraphicsManifest,
    testing::Values(ManifestCase{"NoFinalBreak", "a.km1\nb.km1", true, 2},
                    // The empty line after a final line break is the end of the file.
                    ManifestCase{"FinalBreak", "a.km1\nb.km1\n", true, 2},
                    ManifestCase{"CrLf", "a.km1\r\nb.km1\r\n", true, 2},
                    ManifestCase{"EmptyFile", "", false, 0},
                    ManifestCase{"OnlyABreak", "\n", false, 0},
                    ManifestCase{"EmptyLineInside", "a.km1\n\nb.km1\n", false, 0},
                    ManifestCase{"TwoFinalBreaks", "a.km1\n\n", false, 0},
                    ManifestCase{"UnknownKindLine", "a.km1\nnotes.txt\n", false, 0},
                    ManifestCase{"LongestLine", kLongStem + ".km1\n", true, 1},
                    ManifestCase{"LongestLineCrLf", kLongStem + ".km1\r\n", true, 1},
                    ManifestCase{"LongestLastLine", kLongStem + ".km1", true, 1},
                    ManifestCase{"LineTooLong", "x" + kLongStem + ".km1\n", false, 0},
                    ManifestCase{"LastLineTooLong", "x" + kLongStem + ".km1", false, 0}),
    [](const testing::TestParamInfo<ManifestCase>& info) { return info.param.name; });

// Only the half-built model goes; what earlier lines loaded stays, later lines are not read.
TEST_F(GraphicsServer, FailingLineKeepsEarlierResources) {
    // The third of four lines fails, leaving two resources before it to survive and one after it
    // that must stay unread.
    files.missing = {"bad.km2"};
    const std::string path = dir.Write("hero.km3", "body.km1\nwalk.km2\nbad.km2\nrun.km2\n");
    EXPECT_EQ(Server::Load(path), 0u);
    EXPECT_EQ(Server::GetModel(fn::ComputeID(path)), nullptr);
    EXPECT_NE(Server::GetSkeletalMesh(fn::ComputeID("body.km1")), nullptr);
    EXPECT_NE(Server::GetSkeletalMotion(fn::ComputeID("walk")), nullptr);
    EXPECT_EQ(files.reads.count("run.km2"), 0u);
}

TEST_F(GraphicsServer, ManifestMissingGivesZero) {
    EXPECT_EQ(Server::Load(dir.Path("absent.km3")), 0u);
}

TEST_F(GraphicsServer, OtherKindsInManifestStayOutsideTheModel) {
    // Loaded through a line of the outer manifest, so its mesh arm.km1 belongs to the inner model.
    const std::string inner = dir.Write("inner.km3", "arm.km1");
    const std::string path = dir.Write("hero.km3", "hero.kv1\n" + inner + "\nbody.km1\n");
    SkeletalModel* model = Skeletal(Server::Load(path));
    ASSERT_NE(model, nullptr);
    // A nested manifest is not flattened: of the three lines, body.km1 alone adds to this model,
    // while the other two register models of their own.
    ASSERT_EQ(model->meshes.size(), 1u);
    EXPECT_EQ(model->meshes[0]->id, fn::ComputeID("body.km1"));
    EXPECT_TRUE(model->motions.empty());
    EXPECT_EQ(Server::IsLoaded("hero.kv1"), 1);
    ASSERT_NE(Skeletal(fn::ComputeID(inner)), nullptr);
    EXPECT_EQ(Skeletal(fn::ComputeID(inner))->meshes.size(), 1u);
}

TEST_F(GraphicsServer, SameManifestTwiceBuildsTwoModels) {
    const std::string path = dir.Write("hero.km3", "body.km1\n");
    const uint32_t id = Server::Load(path);
    // Unlike the other kinds, a manifest is not answered from the registry: this second Load
    // builds another model under the same identifier.
    ASSERT_EQ(Server::Load(path), id);
    // Kept for comparison and not dereferenced after Unload. Both models exist at this moment, so
    // the second cannot have reused the first one's address.
    Model* first = Server::GetModel(id);
    Server::Unload(id);
    Model* second = Server::GetModel(id);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Each Unload takes one model, so two Loads of a manifest need two Unloads before the
    // identifier is unknown.
    Server::Unload(id);
    EXPECT_EQ(Server::GetModel(id), nullptr);
    Server::Unload(id);  // unknown now: nothing happens
    EXPECT_NE(Server::GetSkeletalMesh(fn::ComputeID("body.km1")), nullptr);
}

// A manifest that names itself, directly or through others, fails instead of recursing.
TEST_F(GraphicsServer, ManifestCyclesFail) {
    // The path is needed before the file is written, because the file's own text contains it.
    const std::string self = dir.Path("self.km3");
    dir.Write("self.km3", "body.km1\n" + self + "\n");
    EXPECT_EQ(Server::Load(self), 0u);

    const std::string a = dir.Path("a.km3"), b = dir.Path("b.km3");
    dir.Write("a.km3", b + "\n");
    dir.Write("b.km3", "arm.km1\n" + a + "\n");
    // Load opens a, then b, whose second line names a while a is still being built. That fails b,
    // and b's failure fails a, so neither is registered.
    EXPECT_EQ(Server::Load(a), 0u);
    EXPECT_EQ(Server::GetModel(fn::ComputeID(a)), nullptr);
    EXPECT_EQ(Server::GetModel(fn::ComputeID(b)), nullptr);
    // The same spelling again later is no cycle.
    dir.Write("c.km3", "body.km1\n");
    EXPECT_NE(Server::Load(dir.Path("c.km3")), 0u);
    EXPECT_NE(Server::Load(dir.Path("c.km3")), 0u);
}

// Another spelling of its own path is caught once that spelling repeats.
TEST_F(GraphicsServer, ManifestCycleThroughOtherSpellingFails) {
    // The path passed to Load differs from the string in the file, so the file is opened a second
    // time under that string. It then names exactly the same string again, and the repeat ends it.
    dir.Write("loop.km3", dir.Path(".") + "/./loop.km3\n");
    EXPECT_EQ(Server::Load(dir.Path("loop.km3")), 0u);
}

// Manifests may name manifests, but only so deep and only so many for one Load: a chain of
// files that each name the next twice would otherwise cost 2^depth reads.
TEST_F(GraphicsServer, ManifestNestingIsCapped) {
    const auto name = [](const char* stem, int i) { return stem + std::to_string(i) + ".km3"; };
    dir.Write(name("deep", 0), "body.km1\n");
    dir.Write(name("fan", 0), "body.km1\n");
    // "deep" i names one manifest below it and "fan" i names the one below twice, so the first
    // tests depth and the second the number of manifests.
    for (int i = 1; i <= Server::kMaxManifestDepth; ++i) {
        dir.Write(name("deep", i), dir.Path(name("deep", i - 1)) + "\n");
        const std::string below = dir.Path(name("fan", i - 1));
        dir.Write(name("fan", i), below + "\n" + below + "\n");
    }
    // Counting from 0, this chain holds exactly kMaxManifestDepth manifests and loads; the next
    // one is a single level longer and fails.
    EXPECT_NE(Server::Load(dir.Path(name("deep", Server::kMaxManifestDepth - 1))), 0u);
    EXPECT_EQ(Server::Load(dir.Path(name("deep", Server::kMaxManifestDepth))), 0u);
    // 2^(n+1) - 1 manifests are read for fan n.
    static_assert(Server::kMaxManifestsPerLoad == 256);
    // Fan 7 reads 255 manifests, within the 256 allowed, and fan 8 would need 511. These literals
    // hold for that limit alone, hence the assertion on the constant.
    EXPECT_NE(Server::Load(dir.Path(name("fan", 7))), 0u);
    EXPECT_EQ(Server::Load(dir.Path(name("fan", 8))), 0u);
}

TEST_F(GraphicsServer, UnloadMeshAndMotionDetachThemFromSkeletalModels) {
    // Both resources appear twice here, so detaching has to remove repeated entries and not stop
    // at the first.
    const std::string hero = dir.Write("hero.km3", "body.km1\nwalk.km2\nbody.km1\nwalk.km2");
    const std::string other = dir.Write("other.km3", "body.km1\nwalk.km2\n");
    SkeletalModel* heroModel = Skeletal(Server::Load(hero));
    SkeletalModel* otherModel = Skeletal(Server::Load(other));
    ASSERT_TRUE(heroModel && otherModel);
    // A vertex model whose motion shares the identifier keeps it.
    Model* vertex = Server::GetModel(Server::Load("walk.kv1"));
    // Overwrites the fake's "wave" identifier to create the clash.
    vertex->motions[0]->id = fn::ComputeID("walk");

    // One call must clear the mesh from both models and from the registry, or the models would
    // keep pointers to an unloaded mesh.
    Server::Unload(fn::ComputeID("body.km1"));
    EXPECT_TRUE(heroModel->meshes.empty());
    EXPECT_TRUE(otherModel->meshes.empty());
    EXPECT_EQ(Server::GetSkeletalMesh(fn::ComputeID("body.km1")), nullptr);

    Server::Unload(fn::ComputeID("walk"));
    EXPECT_TRUE(heroModel->motions.empty());
    EXPECT_TRUE(otherModel->motions.empty());
    EXPECT_EQ(vertex->motions.size(), 1u);
    EXPECT_EQ(Server::GetSkeletalMotion(fn::ComputeID("walk")), nullptr);
}

// Identifiers can collide across the registries (two paths may hash alike); every lookup and
// Unload takes vertex models, then skeletal models, then meshes, then motions.
TEST_F(GraphicsServer, RegistriesAreSearchedInOrder) {
    const uint32_t id = Server::Load("hero.kv1");
    Model* vertex = Server::GetModel(id);
    SkeletalModel* skeletal = Skeletal(Server::Load(dir.Write("s.km3", "body.km1\nwalk.km2\n")));
    ASSERT_TRUE(vertex && skeletal);
    SkeletalMesh* mesh = Server::GetSkeletalMesh(fn::ComputeID("body.km1"));
    SkeletalMotion* motion = Server::GetSkeletalMotion(fn::ComputeID("walk"));
    skeletal->id = mesh->id = motion->id = id;

    EXPECT_EQ(Server::GetModel(id), vertex);
    Server::Unload(id);
    EXPECT_EQ(Server::GetModel(id), skeletal);
    // A model is known by its path: the skeletal model under the path's identifier is another
    // model, so the path loads again, under the next free identifier.
    const uint32_t again = Server::Load("hero.kv1");
    EXPECT_EQ(again, id + 1);
    EXPECT_EQ(files.reads["hero.kv1"], 2);
    Server::Unload(again);
    Server::Unload(id);
    EXPECT_EQ(Server::GetModel(id), nullptr);
    EXPECT_EQ(Server::GetSkeletalMesh(id), mesh);
    Server::Unload(id);
    EXPECT_EQ(Server::GetSkeletalMesh(id), nullptr);
    EXPECT_EQ(Server::GetSkeletalMotion(id), motion);
    Server::Unload(id);
    EXPECT_EQ(Server::GetSkeletalMotion(id), nullptr);
}

// Three manifests imp/<name>/<name>.km3 in `dir` whose paths share one identifier: every km3
// path ends in the same four characters, so only 12 bits of the identifier tell them apart.
std::vector<std::string> CollidingManifests(const ScratchDir& dir) {
    std::map<uint32_t, std::vector<std::string>> byID;
    for (int i = 0;; ++i) {
        const std::string name = "c" + std::to_string(i);
        const std::string path = dir.Path("imp/" + name + "/" + name + ".km3");
        std::vector<std::string>& same = byID[fn::ComputeID(path)];
        same.push_back(path);
        if (same.size() == 3) {
            for (const std::string& manifest : same) {
                std::filesystem::create_directories(std::filesystem::path(manifest).parent_path());
                std::ofstream(manifest) << "body.km1";
            }
            return same;
        }
    }
}

// What the server registered under `id`: the path of a model or mesh, the name of a motion.
std::string RegisteredUnder(uint32_t id, const std::string& ext) {
    if (ext == "km1")
        return Server::GetSkeletalMesh(id) ? Server::GetSkeletalMesh(id)->path : "";
    if (ext == "km2")
        return Server::GetSkeletalMotion(id) ? Server::GetSkeletalMotion(id)->name : "";
    return Server::GetModel(id) ? Server::GetModel(id)->path : "";
}

// Different paths that hash alike are different resources, of every kind: the first keeps its
// path's identifier, each later one takes the next free one, and each is found by its own. A
// scene of two characters draws both, and each motion plays.
TEST_F(GraphicsServer, CollidingPathsEachGetTheirOwnIdentifier) {
    const std::vector<std::vector<std::string>> cases = {
        {"c/a0/hero.kv1", "c/a10001/hero.kv1"},
        {"c/a0/body.km1", "c/a10001/body.km1"},
        {"m/x0_walk.km2", "m/x10001_walk.km2"},
        CollidingManifests(dir),
    };
    for (const std::vector<std::string>& paths : cases) {
        const std::string ext = fn::Extension(paths[0]);
        const auto key = [&ext](const std::string& path) {
            return ext == "km2" ? fn::BaseName(path) : path;
        };
        const uint32_t first = fn::ComputeID(key(paths[0]));
        for (const std::string& path : paths) ASSERT_EQ(fn::ComputeID(key(path)), first) << path;

        std::vector<uint32_t> ids;
        for (const std::string& path : paths) ids.push_back(Server::Load(path));
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(ids[i], first + i) << paths[i];
            EXPECT_EQ(RegisteredUnder(ids[i], ext), key(paths[i])) << paths[i];
            EXPECT_EQ(Server::Load(paths[i]), ids[i]) << "again: " << paths[i];
            if (ext != "km3") {
                EXPECT_EQ(files.reads[paths[i]], 1) << paths[i];
            }
        }
        // A freed identifier goes to the next resource that hashes to it.
        Server::Unload(first);
        EXPECT_EQ(RegisteredUnder(ids[1], ext), key(paths[1]));
        EXPECT_EQ(Server::Load(paths[0]), first) << paths[0];
    }
    std::unique_ptr<ModelState> a(Server::GetModelState(fn::ComputeID("c/a0/hero.kv1")));
    std::unique_ptr<ModelState> b(Server::GetModelState(fn::ComputeID("c/a0/hero.kv1") + 1));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->model, b->model);
}

// IsLoaded answers for the path: loaded under a taken identifier's successor is loaded, and
// another path of the same identifier is not.
TEST_F(GraphicsServer, IsLoadedAnswersForThePathNotItsIdentifier) {
    ASSERT_NE(Server::Load("c/a0/hero.kv1"), 0u);
    EXPECT_EQ(Server::IsLoaded("c/a0/hero.kv1"), 1);
    EXPECT_EQ(Server::IsLoaded("c/a10001/hero.kv1"), 0);
    ASSERT_NE(Server::Load("c/a10001/hero.kv1"), 0u);
    EXPECT_EQ(Server::IsLoaded("c/a10001/hero.kv1"), 1);
    const std::vector<std::string> manifests = CollidingManifests(dir);
    ASSERT_NE(Server::Load(manifests[1]), 0u);
    EXPECT_EQ(Server::IsLoaded(manifests[1]), 1);
    EXPECT_EQ(Server::IsLoaded(manifests[0]), 0);
}

// The next free identifier skips what any registry holds (Unload looks in all four) and 0,
// the failure result: a motion named "" hashes to 0.
TEST_F(GraphicsServer, NextFreeIdentifierSkipsEveryRegistryAndZero) {
    const uint32_t hero = Server::Load("c/a0/hero.kv1");
    Server::GetSkeletalMesh(Server::Load("body.km1"))->id = hero + 1;
    Server::GetSkeletalMotion(Server::Load("walk.km2"))->id = hero + 2;
    EXPECT_EQ(Server::Load("c/a10001/hero.kv1"), hero + 3);

    const uint32_t unnamed = Server::Load("m/.km2");
    EXPECT_EQ(unnamed, 1u);
    ASSERT_NE(Server::GetSkeletalMotion(unnamed), nullptr);
    EXPECT_EQ(Server::GetSkeletalMotion(unnamed)->name, "");
    EXPECT_EQ(Server::Load("n/.km2"), unnamed);
    EXPECT_EQ(files.reads.count("n/.km2"), 0u);
}

// Each load of one manifest builds a model, all under the identifier of the first, also when
// that is not the path's own; a colliding manifest still gets its own.
TEST_F(GraphicsServer, SameManifestTwiceSharesItsTakenIdentifier) {
    const std::vector<std::string> manifests = CollidingManifests(dir);
    const uint32_t first = Server::Load(manifests[0]);
    const uint32_t second = Server::Load(manifests[1]);
    ASSERT_EQ(second, first + 1);
    EXPECT_EQ(Server::Load(manifests[1]), second);
    Model* earlier = Server::GetModel(second);
    Server::Unload(second);
    Model* later = Server::GetModel(second);
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later, earlier);
    EXPECT_EQ(later->path, manifests[1]);
    EXPECT_EQ(Server::Load(manifests[2]), first + 2);
    EXPECT_EQ(Server::GetModel(first)->path, manifests[0]);
}

TEST_F(GraphicsServer, ModelStatesCountAcrossClearData) {
    const uint32_t hero = Server::Load("hero.kv1");
    const uint32_t skeletal = Server::Load(dir.Write("s.km3", "body.km1\nwalk.km2\n"));
    // The mesh loads and has a valid identifier, but states are made for models, so meshes and
    // motions give null.
    EXPECT_EQ(Server::GetModelState(Server::Load("body.km1")), nullptr);
    EXPECT_EQ(Server::GetModelState(fn::ComputeID("walk")), nullptr);

    // The caller owns the returned state, hence the unique_ptr.
    std::unique_ptr<ModelState> a(Server::GetModelState(hero));
    std::unique_ptr<ModelState> b(Server::GetModelState(hero));
    std::unique_ptr<ModelState> c(Server::GetModelState(skeletal));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetID(), 1u);
    EXPECT_EQ(b->GetID(), 2u);
    // Vertex and skeletal states draw on one counter, so the third state gets 3 whatever its kind.
    EXPECT_EQ(c->GetID(), 3u);
    EXPECT_EQ(c->model, Server::GetModel(skeletal));
    // Two entries for three states: the skeletal one went through the other factory.
    EXPECT_EQ(files.stateFps, (std::vector<float>{15.0f, 15.0f}));

    Server::ClearData();
    EXPECT_EQ(Server::GetModel(hero), nullptr);
    EXPECT_EQ(Server::GetModel(skeletal), nullptr);
    EXPECT_EQ(Server::GetSkeletalMesh(fn::ComputeID("body.km1")), nullptr);
    std::unique_ptr<ModelState> d(Server::GetModelState(Server::Load("hero.kv1")));
    ASSERT_TRUE(d);
    // ClearData empties the registries but lets the counter run on, so new states do not repeat
    // the numbers of earlier ones.
    EXPECT_EQ(d->GetID(), 4u);

    Server::Destroy();
    ASSERT_TRUE(Server::Initialize());
    std::unique_ptr<ModelState> e(Server::GetModelState(Server::Load("hero.kv1")));
    ASSERT_TRUE(e);
    // Destroy does reset the counter, so state identifiers are unique just within one span from
    // Initialize to Destroy.
    EXPECT_EQ(e->GetID(), 1u);
}

// Until a loader or state constructor joins the table, its kind fails cleanly.
TEST_F(GraphicsServer, MissingFactoriesFail) {
    // Loaded while the fakes are still installed, to have a registered model once the table is
    // empty.
    const uint32_t hero = Server::Load("hero.kv1");
    Server::SetFactories(ServerFactories{});
    EXPECT_EQ(Server::Load("other.kv1"), 0u);
    EXPECT_EQ(Server::Load("body.km1"), 0u);
    EXPECT_EQ(Server::Load("walk.km2"), 0u);
    // The manifest itself needs no factory; it fails because its mesh line cannot be loaded.
    EXPECT_EQ(Server::Load(dir.Write("s.km3", "body.km1\n")), 0u);
    EXPECT_EQ(Server::GetModelState(hero), nullptr);
    // Already loaded: answered from the registry, no loader needed.
    EXPECT_EQ(Server::Load("hero.kv1"), hero);
}

// A plain TEST, because the fixture would initialise the server. It relies on earlier tests having
// destroyed theirs.
TEST(GraphicsServerLifecycle, UninitialisedServerRefusesEverything) {
    ASSERT_FALSE(Server::IsInitialized());
    EXPECT_EQ(Server::Load("hero.kv1"), 0u);
    EXPECT_EQ(Server::IsLoaded("hero.kv1"), 0);
    EXPECT_EQ(Server::GetModel(1), nullptr);
    EXPECT_EQ(Server::GetModelState(1), nullptr);
    EXPECT_EQ(Server::GetSkeletalMesh(1), nullptr);
    EXPECT_EQ(Server::GetSkeletalMotion(1), nullptr);
    // These three return nothing to compare; the test is that they come back without an instance.
    Server::Unload(1);
    Server::ClearData();
    Server::Destroy();

    ASSERT_TRUE(Server::Initialize());
    EXPECT_TRUE(Server::IsInitialized());
    EXPECT_TRUE(Server::Initialize());  // again: same instance, nothing changes
    // A single Destroy ends the server although Initialize succeeded twice, so the calls are not
    // counted in pairs.
    Server::Destroy();
    EXPECT_FALSE(Server::IsInitialized());
}

}  // namespace
}  // namespace kx::test
