// Any byte string given to the vertex model reader either fails cleanly or yields a model that
// can be played and saved, and whose saved copy loads back.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"
#include "vertex_play.h"

namespace {

// The reader looks for BaseName + ".bmp" in the current folder: the smallest image it accepts,
// for the input and for its saved copy.
void PrepareFolder() {
    static const bool ready = [] {
        std::filesystem::current_path(kx::test::TempDir());
        return kx::test::WriteTinyBmp(kx::test::TempPath("input.bmp")) &&
               kx::test::WriteTinyBmp(kx::test::TempPath("copy.bmp"));
    }();
    if (!ready)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrepareFolder();
    kx::test::WriteTempFile("input.kv1", data, size);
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
