// The km3 manifest reader: the input is written to a manifest file and loaded through the
// graphics server. Mesh and motion lines load small in-memory objects, so that the reader gets
// past its first line; the registry is destroyed after each input.
#include <cstdint>
#include <string>

#include "foundation/functions.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_motion.h"
#include "support/scratch_dir.h"

namespace {

using namespace kx::graphics;
namespace fn = kx::io::functions;

SkeletalMesh* LoadMesh(const std::string& path, int) {
    auto* mesh = new SkeletalMesh();
    mesh->id = fn::ComputeID(path);
    return mesh;
}

SkeletalMotion* LoadMotion(const std::string& path) {
    auto* motion = new SkeletalMotion();
    motion->name = fn::BaseName(path);
    motion->id = fn::ComputeID(motion->name);
    return motion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kx::test::WriteTempFile("input.km3", data, size);
    ServerFactories factories;
    factories.loadSkeletalMesh = LoadMesh;
    factories.loadSkeletalMotion = LoadMotion;
    Server::SetFactories(factories);
    Server::Initialize();
    Server::Load(path);
    Server::Destroy();
    return 0;
}
