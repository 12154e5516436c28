/*
 * Gives C callers the graphics server, whose operations are static, so no server handle is passed
 * around. Each entry point hands Guard a precondition, where needed a fallback result, and a
 * lambda that forwards to Server. Initialising, asking whether it is initialised and destroying
 * need nothing first; all the other calls require an initialised server.
 */
#include "facade/handles.h"
#include "foundation/functions.h"
#include "server/server.h"

namespace {

using kx::facade::AsMeshState;
using kx::facade::Both;
using kx::facade::EnsureCause;
using kx::facade::Guard;
using kx::facade::Need;
using kx::facade::NeedMeshState;
using kx::facade::NeedNothing;
using kx::facade::PathOf;
using kx::facade::ToHandle;
using kx::graphics::Server;

// The comparison yields a bool, since braces refuse to narrow an int to one.
Need NeedServer() noexcept {
    return {Server::IsInitialized() != 0, "the graphics server is not initialised"};
}

// Clears the last error first, so that a cause left by an earlier call cannot pass for the reason
// of this failure.
uint32_t Load(const char* path) {
    kx::io::ClearLastError();
    const std::string file = PathOf(path);
    const uint32_t id = Server::Load(file);
    // Id 0 means failure here and is also Guard's fallback in kx_server_load, so a caller has one
    // value to test.
    if (id == 0)
        EnsureCause("cannot load '%s'", file);
    return id;
}

}  // namespace

extern "C" {

int32_t kx_server_initialize(void) {
    return Guard(NeedNothing(), 0, [] { return Server::Initialize(); });
}
int32_t kx_server_is_initialized(void) {
    return Guard(NeedNothing(), 0, [] { return Server::IsInitialized() ? 1 : 0; });
}
void kx_server_destroy(void) {
    Guard(NeedNothing(), [] { Server::Destroy(); });
}
void kx_server_clear_data(void) {
    Guard(NeedServer(), [] { Server::ClearData(); });
}
uint32_t kx_server_load(const char* path) {
    return Guard(NeedServer(), 0u, [path] { return Load(path); });
}
void kx_server_unload(uint32_t id) {
    Guard(NeedServer(), [id] { Server::Unload(id); });
}
int32_t kx_server_is_loaded(const char* path) {
    // The path goes through PathOf as in Load, so both calls name a file in the same form.
    return Guard(NeedServer(), 0, [path] { return Server::IsLoaded(PathOf(path)); });
}
kx_model* kx_server_get_model(uint32_t id) {
    return Guard(NeedServer(), static_cast<kx_model*>(nullptr),
                 [id] { return ToHandle(Server::GetModel(id)); });
}
kx_model_state* kx_server_get_model_state(uint32_t id) {
    return Guard(NeedServer(), static_cast<kx_model_state*>(nullptr),
                 [id] { return ToHandle(Server::GetModelState(id)); });
}
void kx_server_update(void) {
    Guard(NeedServer(), [] { Server::Update(); });
}
void kx_server_attach_mesh_state(const kx_mesh_state* mesh_state) {
    // Both conditions are checked before the handle is converted. A mesh state attached here is
    // removed again by kx_model_state_destroy when its model state goes.
    Guard(Both(NeedServer(), NeedMeshState(mesh_state)),
          [mesh_state] { Server::AttachMeshState(AsMeshState(mesh_state)); });
}
void kx_server_remove_mesh_state(const kx_mesh_state* mesh_state) {
    Guard(Both(NeedServer(), NeedMeshState(mesh_state)),
          [mesh_state] { Server::RemoveMeshState(AsMeshState(mesh_state)); });
}
void kx_server_clear_meshs(void) {
    Guard(NeedServer(), [] { Server::ClearMeshs(); });
}
void kx_server_reset_options(void) {
    Guard(NeedServer(), [] { Server::ResetOptions(); });
}
void kx_server_set_option(uint32_t option, int32_t state) {
    Guard(NeedServer(), [option, state] { Server::SetOption(option, state); });
}
int32_t kx_server_is_option(uint32_t option) {
    return Guard(NeedServer(), 0, [option] { return Server::IsOption(option); });
}

}  // extern "C"
