// A program that knows the engine only as installed: its C++ classes and its C ABI, found
// through the package files. Prints the version and the identifier of its first argument; with a
// km3 manifest as the second, plays its first motion and says how many vertices moved; with a
// model and a picture file as the third and fourth, draws the model into an offscreen context
// with the engine's camera and light, saves the picture and reads it back.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "facade/kx_api.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "foundation/time_server.h"
#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh.h"
#include "image/texture.h"
#include "platform/offscreen_context.h"
#include "server/server.h"
#include "server/view.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model_state.h"

namespace {

// The skeletal road as a C++ user walks it: load, make a state, play, read the skinned mesh.
int PlayManifest(const std::string& km3) {
    namespace gfx = kx::graphics;
    if (!gfx::Server::Initialize())
        return 1;
    std::unique_ptr<gfx::ModelState> state(gfx::Server::GetModelState(gfx::Server::Load(km3)));
    auto* skeletal = dynamic_cast<gfx::SkeletalModelState*>(state.get());
    if (!skeletal || skeletal->GetNumMotions() == 0) {
        std::fprintf(stderr, "%s gave no playable skeletal model: %s\n", km3.c_str(),
                     kx::io::LastError());
        return 1;
    }
    if (!skeletal->AddTrack(gfx::TrackData(skeletal->GetMotionID(0), gfx::CYCLE)))
        return 1;
    const auto* posed = dynamic_cast<const gfx::SkeletalMeshState*>(skeletal->Update(0.5f));
    if (!posed || posed->positions.size() != posed->mesh->positions.size())
        return 1;
    const std::vector<kx::math::V3>& before = posed->mesh->positions;  // the bind pose
    size_t moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const kx::math::V3 d = posed->positions[i] - before[i];
        moved += d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
    }
    std::printf("played %s: %zu of %zu vertices moved\n", km3.c_str(), moved, before.size());
    state.reset();
    gfx::Server::Destroy();
    return moved > 0 ? 0 : 1;
}

// The first hour as a C++ user spends it: load a model from its own folder, frame it, draw,
// save the picture. The picture read back must show more than the background.
int DrawPicture(const std::string& modelPath, const std::string& picture) {
    namespace gfx = kx::graphics;
    constexpr int kWidth = 160, kHeight = 200;
    kx::platform::OffscreenContext context;
    if (!context.Create(kWidth, kHeight) || !gfx::Server::Initialize()) {
        std::fprintf(stderr, "no offscreen context: %s\n", context.error().c_str());
        return 1;
    }
    gfx::Server::ResetOptions();
    gfx::Model* model = gfx::Server::GetModel(gfx::Server::Load(modelPath));
    if (!model) {
        std::fprintf(stderr, "cannot load %s: %s\n", modelPath.c_str(), kx::io::LastError());
        return 1;
    }
    model->GenerateTexture();
    const int motion = model->motions.empty() ? -1 : 0;
    gfx::SetView(gfx::View::Of(gfx::FrameModel(*model, motion), kWidth, kHeight));
    const gfx::MeshState* mesh = nullptr;
    const auto state = gfx::PoseModel(*model, motion, 0.25f, mesh);
    if (mesh) {
        gfx::Server::AttachMeshState(mesh);
        gfx::Server::Update();
        gfx::Server::RemoveMeshState(mesh);
    }
    gfx::Texture shot;
    const bool saved = shot.Screenshot("") && (shot.SetAlpha(255), shot.SaveImage(picture));
    model->DeleteTexture();
    gfx::Server::Destroy();
    gfx::Texture back;
    if (!saved || !back.LoadImage(picture)) {
        std::fprintf(stderr, "cannot save or read %s: %s\n", picture.c_str(), kx::io::LastError());
        return 1;
    }
    const uint8_t* first = back.pixels.get();
    size_t differing = 0;
    for (int64_t i = 0; i < int64_t(back.width) * back.height; ++i)
        differing += std::memcmp(first, first + i * 4, 3) != 0;
    std::printf("drew %s into %s: %zu of %d pixels differ from the corner\n", modelPath.c_str(),
                picture.c_str(), differing, back.width * back.height);
    return differing > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = argc > 1 ? argv[1] : "";
    const uint32_t id = kx::io::functions::ComputeID(text);
    if (id != kx_functions_compute_id(text.c_str())) {
        std::fprintf(stderr, "the C++ and C identifiers of '%s' differ\n", text.c_str());
        return 1;
    }
    // A class with a vtable, and a cause that crosses from the library into the program.
    kx::graphics::Texture texture;
    const std::string missing = "/nonexistent-folder/absent.bmp";
    if (texture.LoadImage(missing) || !std::strstr(kx::io::LastError(), missing.c_str())) {
        std::fprintf(stderr, "a missing image gave the cause '%s'\n", kx::io::LastError());
        return 1;
    }
    // The singleton set inside the library is the one the header's inline functions read.
    if (!kx::time::Server::Initialize() || !kx::time::Server::IsInitialized()) {
        std::fprintf(stderr, "the time server started in the library is not seen by the program\n");
        return 1;
    }
    kx::time::Server::Destroy();
    std::printf("kxengine %s, id of '%s' = %u\n", kx_version(), text.c_str(), id);
    if (argc > 2 && PlayManifest(argv[2]) != 0)
        return 1;
    return argc > 4 ? DrawPicture(argv[3], argv[4]) : 0;
}
