// Any byte string given to the vertex model reader either fails cleanly or yields a model that
// can be played and saved, and whose saved copy loads back.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fuzz_file.h"
#include "vertex/vertex_model.h"
#include "vertex_play.h"

namespace {

// The reader looks for BaseName + ".bmp" in the current folder: a 2 x 1 image.
void PrepareFolder() {
    static const bool ready = [] {
        std::filesystem::current_path(kxfuzz::WorkDir());
        const uint8_t bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0,   0, 54,  0, 0,  0, 40, 0,
                               0,   0,   2,  0, 0, 0, 1, 0, 0,   0, 1,   0, 24, 0, 0,  0,
                               0,   0,   8,  0, 0, 0, 0, 0, 0,   0, 0,   0, 0,  0, 0,  0,
                               0,   0,   0,  0, 0, 0, 0, 0, 255, 0, 255, 0, 0,  0};
        kxfuzz::WriteInput("input.bmp", bmp, sizeof bmp);
        kxfuzz::WriteInput("copy.bmp", bmp, sizeof bmp);
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrepareFolder();
    kxfuzz::WriteInput("input.kv1", data, size);
    std::unique_ptr<kx::graphics::VertexModel> model(
        kx::graphics::VertexModel::Load("input.kv1", 0));
    if (!model)
        return 0;
    kxfuzz::PlayAndCheck(*model);
    if (!kx::graphics::VertexModel::Save("copy.kv1", model.get()))
        std::abort();
    std::unique_ptr<kx::graphics::VertexModel> copy(kx::graphics::VertexModel::Load("copy.kv1", 0));
    if (!copy || copy->frames.size() != model->frames.size() ||
        copy->motions.size() != model->motions.size() ||
        copy->commands.size() != model->commands.size()) {
        std::abort();
    }
    return 0;
}
