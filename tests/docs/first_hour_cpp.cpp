#include "first_hour_cpp.h"

#include <cstdio>
#include <memory>

#include "foundation/last_error.h"
#include "foundation/time_server.h"
#include "image/texture.h"
#include "platform/offscreen_context.h"
#include "server/server.h"
#include "server/view.h"

namespace kx::example {

bool PlayIdle(const std::string& modelFile, int frames, const std::string& pictureFile) {
    using kx::graphics::Server;
    kx::platform::OffscreenContext context;  // or your window's OpenGL context
    if (!context.Create(320, 400)) {
        std::fprintf(stderr, "no OpenGL context: %s\n", context.error().c_str());
        return false;
    }
    kx::time::Server::Initialize();
    Server::Initialize();
    Server::ResetOptions();  // needs the current OpenGL context

    // hero.kv1 takes its texture hero.bmp from beside it or from the current directory.
    const uint32_t id = Server::Load(modelFile);
    kx::graphics::Model* model = Server::GetModel(id);
    bool drawn = false;
    if (model == nullptr) {
        std::fprintf(stderr, "%s: %s\n", modelFile.c_str(), kx::io::LastError());
    } else {
        model->GenerateTexture();
        std::unique_ptr<kx::graphics::ModelState> state(Server::GetModelState(id));
        state->PlayMotion(state->GetMotionID(0));  // shows it on a vertex or a skeletal model

        // A camera that frames what the first motion reaches, and one light.
        const kx::graphics::View view =
            kx::graphics::View::Of(kx::graphics::FrameModel(*model, 0), 320, 400);
        for (int i = 0; i < frames; ++i) {
            kx::time::Server::Update();
            const float seconds = kx::time::Server::SecondsSince(kx::time::NULLTIMER);
            const kx::graphics::MeshState* mesh = state->Update(seconds);
            Server::AttachMeshState(mesh);
            kx::graphics::SetView(view);  // clears, sets viewport, camera and light
            Server::Update();             // draws every attached mesh state
            Server::RemoveMeshState(mesh);
        }
        kx::graphics::Texture picture;
        drawn = picture.Screenshot(pictureFile);  // png, bmp, tga or jpg by the extension
    }
    Server::Destroy();
    kx::time::Server::Destroy();
    return drawn;
}

}  // namespace kx::example
