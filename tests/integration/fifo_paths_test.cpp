// A FIFO blocks open() until a writer comes, so a loader that opened one would wait forever:
// every loader refuses a path that is not a regular file before it opens it for reading, with a
// cause, whether the path is given, named on a manifest line or named as a texture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/last_error.h"
#include "image/texture.h"
#include "md2/md2.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_motion.h"
#include "support/km1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;

bool MakeFifo(const std::string& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}

TEST(FifoPaths, EveryLoaderRefusesAFifo) {
    TestFolder folder;
    for (const char* name : {"pipe.png", "pipe.bmp", "pipe.tga", "pipe.jpg", "pipe.kv1", "pipe.km1",
                             "pipe.km2", "pipe.md2", "pipe.km3"})
        ASSERT_TRUE(MakeFifo(name)) << name;
    const struct {
        const char* path;
        std::function<bool()> load;  // true when the load succeeded
    } cases[] = {
        {"pipe.png", [] { return Texture().LoadImage("pipe.png"); }},
        {"pipe.bmp", [] { return Texture().LoadImage("pipe.bmp"); }},
        {"pipe.tga", [] { return Texture().LoadImage("pipe.tga"); }},
        {"pipe.jpg", [] { return Texture().LoadImage("pipe.jpg"); }},
        {"pipe.kv1", [] { return std::unique_ptr<VertexModel>(VertexModel::Load("pipe.kv1", 0)) != nullptr; }},
        {"pipe.km1", [] { return std::unique_ptr<SkeletalMesh>(SkeletalMesh::Load("pipe.km1", 0)) != nullptr; }},
        {"pipe.km2", [] { return std::unique_ptr<SkeletalMotion>(SkeletalMotion::Load("pipe.km2")) != nullptr; }},
        {"pipe.md2", [] { return std::unique_ptr<kx::md2::Md2>(kx::md2::Md2::Load("pipe.md2")) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(c.load());
        EXPECT_EQ(std::string(kx::io::LastError()), std::string(c.path) + " is a FIFO, not a regular file");
    }
}

// The same FIFO reached through a manifest: as the manifest itself, as one of its lines and as
// the texture of the mesh a line names.
TEST(FifoPaths, ManifestsAndTexturesNamingAFifoFailTheLoad) {
    TestFolder folder;
    ASSERT_TRUE(MakeFifo("pipe.km3"));
    ASSERT_TRUE(MakeFifo("pipe.km1"));
    ASSERT_TRUE(MakeFifo("pipe.png"));
    ASSERT_TRUE(ByteWriter{BuildKm1(TexturedKm1("pipe.png"))}.Save("textured.km1"));
    ASSERT_TRUE(WriteKm3("line.km3", {"pipe.km1"}));
    ASSERT_TRUE(WriteKm3("texture.km3", {"textured.km1"}));
    ASSERT_TRUE(Server::Initialize());
    // The manifest reader passes on why the manifest does not open.
    const struct {
        const char* manifest;
        const char* cause;
    } cases[] = {{"pipe.km3", "pipe.km3 is a FIFO, not a regular file"},
                 {"line.km3", "pipe.km1 is a FIFO, not a regular file"},
                 {"texture.km3", "pipe.png is a FIFO, not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        EXPECT_EQ(Server::Load(c.manifest), 0u);
        EXPECT_NE(std::string(kx::io::LastError()).find(c.cause), std::string::npos)
            << kx::io::LastError();
    }
    Server::Destroy();
}

}  // namespace
