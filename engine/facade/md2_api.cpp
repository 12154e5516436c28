/*
 * Bridges C handles to the MD2 loader and exporter. Each entry point gives Guard a precondition
 * and a lambda that does the work on the object behind the handle. A handle from the load call is
 * later passed to the destroy call, which deletes that object.
 */
#include "facade/handles.h"
#include "md2/export.h"

namespace {

using kx::facade::AsMd2;
using kx::facade::EnsureCause;
using kx::facade::Guard;
using kx::facade::NeedNothing;
using kx::facade::PathOf;
using kx::facade::ToHandle;

kx_md2* Load(const char* path) {
    // Cleared before loading, so that an error left by an earlier call cannot pass for this one's.
    kx::io::ClearLastError();
    const std::string file = PathOf(path);
    kx::md2::Md2* md2 = kx::md2::Md2::Load(file);
    if (!md2)
        EnsureCause("cannot read MD2 model '%s'", file);
    return ToHandle(md2);
}

}  // namespace

extern "C" {

kx_md2* kx_md2_load(const char* path) {
    return Guard(NeedNothing(), static_cast<kx_md2*>(nullptr), [path] { return Load(path); });
}
void kx_md2_destroy(kx_md2* md2) {
    // Deleting a null pointer is a no-op in C++, so nothing is required of the handle.
    Guard(NeedNothing(), [md2] { delete AsMd2(md2); });
}
kx_model* kx_export_to_vertex_model(const kx_md2* md2) {
    return Guard(kx::facade::NeedObject(md2, "no MD2 model (null pointer)"),
                 static_cast<kx_model*>(nullptr), [md2] {
                     kx::graphics::Model* model = kx::md2::Export::ToVertexModel(AsMd2(md2));
                     return ToHandle(model);
                 });
}

}  // extern "C"
