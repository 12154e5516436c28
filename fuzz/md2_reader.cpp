// Any byte string given to the MD2 reader either fails cleanly or yields a model whose every
// command corner names a vertex that exists, and whose conversion plays safely.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "md2/export.h"
#include "md2/md2.h"
#include "support/scratch_dir.h"
#include "vertex_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kx::test::WriteTempFile("input.md2", data, size);
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
    if (!md2)
        return 0;
    const int32_t numXyz = md2->header.num_xyz;
    for (const auto& frame : md2->frames) {
        if (frame.vertices.size() != static_cast<size_t>(numXyz))
            std::abort();
    }
    if (md2->commands.empty())
        std::abort();
    for (const auto& command : md2->commands) {
        for (const auto& corner : command.vertices) {
            if (corner.index < 0 || corner.index >= numXyz)
                std::abort();
        }
    }
    std::unique_ptr<kx::graphics::VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
    if (!model)
        std::abort();
    kxfuzz::PlayAndCheck(*model);
    return 0;
}
