/*
 * Lets C callers inspect, texture, load, save and destroy models through opaque handles. Each
 * entry point passes Guard its preconditions and a lambda; the longer operations live in the
 * helpers of the unnamed namespace, which turn handles into objects and leave a cause in the
 * shared last error when they refuse. Vertex models get special treatment throughout: they alone
 * can be saved or destroyed here, and they take copies of motions instead of the caller's object.
 */
#include <memory>

#include "facade/handles.h"
#include "server/server.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_motion.h"

namespace {

using kx::facade::AsModel;
using kx::facade::AsMotion;
using kx::facade::Both;
using kx::facade::EnsureCause;
using kx::facade::Guard;
using kx::facade::Need;
using kx::facade::NeedModel;
using kx::facade::NeedMotion;
using kx::facade::NeedNothing;
using kx::facade::PathOf;
using kx::facade::ToHandle;
using kx::graphics::Model;
using kx::graphics::Motion;
using kx::graphics::VertexModel;
using kx::graphics::VertexMotion;

Need NeedXyz(const float* xyz) noexcept {
    return kx::facade::NeedObject(xyz, "no place for the vector (null pointer)");
}

// Returns 0 so that a caller can record the cause and leave with the failure result in one
// statement. The text goes through "%s", so a percent sign in it is not read as a format
// directive.
int32_t Refuse(const char* cause) {
    kx::io::SetLastError("%s", cause);
    return 0;
}

// Gives null for another kind without recording an error, because callers differ: AddMotion just
// takes its other route, while DestroyVertexModel refuses with its own message.
VertexModel* AsVertexModel(Model* model) {
    return model->GetModelType() == kx::graphics::VERTEX ? static_cast<VertexModel*>(model)
                                                         : nullptr;
}

bool InRange(const Model& model, int32_t index) {
    // The sign is tested before the cast, since a negative int32_t would turn into a huge size_t.
    // With 3 motions, 0 to 2 pass, while -1 and 3 fail with a message.
    if (index >= 0 && static_cast<size_t>(index) < model.motions.size())
        return true;
    return kx::io::Fail("motion index %d is outside the model's %zu motions", index,
                        model.motions.size());
}

// The caller's array must have room for three floats; NeedXyz can only tell that the pointer is
// not null. The constant 1 is the success result of the size and center getters.
int32_t WriteVector(const kx::math::V3& v, float* xyz) {
    xyz[0] = v.x;
    xyz[1] = v.y;
    xyz[2] = v.z;
    return 1;
}

// A vertex model deletes its motions with itself, so sharing one between two models would
// delete it twice: the model gets a copy of its own, whose frames must exist in this model.
bool AdoptCopy(VertexModel& model, const Motion& motion) {
    // This must come before the static_cast below, which is undefined for a motion of another
    // class.
    if (motion.GetModelType() != kx::graphics::VERTEX)
        return kx::io::Fail("a vertex model takes only vertex motions");
    const auto& source = static_cast<const VertexMotion&>(motion);
    // All indices are checked before anything is allocated or attached, so a refused motion leaves
    // the model unchanged. In a model with 10 frames, index 9 is accepted and 10 is refused; a
    // motion with no frames passes.
    for (uint32_t frame : source.frameIndices) {
        if (frame >= model.frames.size())
            return kx::io::Fail("motion %s: frame index %u is past the model's %zu frames",
                                source.name.c_str(), frame, model.frames.size());
    }
    // The fields are carried over one by one, so a field added to VertexMotion has to be added
    // here too or the copy keeps its constructed value. The copy keeps the source's id. Until the
    // move into AdoptMotion, the unique_ptr frees it if an assignment throws.
    auto copy = std::make_unique<VertexMotion>(source.name);
    copy->id = source.id;
    copy->motionType = source.motionType;
    copy->attackLength = source.attackLength;
    copy->decayLength = source.decayLength;
    copy->rampFactor = source.rampFactor;
    copy->frameIndices = source.frameIndices;
    copy->fps = source.fps;
    copy->length = source.length;
    model.AdoptMotion(std::move(copy));
    return true;
}

bool AddMotion(Model& model, const Motion& motion) {
    if (VertexModel* vertexModel = AsVertexModel(&model))
        return AdoptCopy(*vertexModel, motion);
    // Here the model is handed the caller's own motion, not a copy; the const_cast is needed
    // because AddMotion takes a non-const pointer.
    model.AddMotion(const_cast<Motion*>(&motion));
    return true;
}

kx_model* LoadVertexModel(const char* path) {
    const std::string file = PathOf(path);
    VertexModel* model = VertexModel::Load(file, 0);
    if (!model)
        EnsureCause("cannot read vertex model '%s'", file);
    // Cast to the base first, so the handle is made from a Model pointer, the type AsModel is used
    // for elsewhere. A failed load stays null through the cast.
    return ToHandle(static_cast<Model*>(model));
}

int32_t SaveVertexModel(const char* path, const kx_model* handle) {
    const Model* model = AsModel(handle);
    // Checked before the downcast in the Save call, which is valid only for a real VertexModel.
    if (model->GetModelType() != kx::graphics::VERTEX)
        return Refuse("only vertex models are saved as kv1");
    kx::io::ClearLastError();
    const std::string file = PathOf(path);
    const int written =
        VertexModel::Save(file, const_cast<VertexModel*>(static_cast<const VertexModel*>(model)));
    if (!written)
        EnsureCause("cannot write vertex model '%s'", file);
    return written;
}

// The graphics server deletes what it registered; deleting such a model here would leave it a
// dangling entry.
int32_t DestroyVertexModel(kx_model* handle) {
    Model* model = AsModel(handle);
    if (!AsVertexModel(model))
        return Refuse("not a vertex model");
    // Compares the pointer and not just the id: another model may be registered under the same id,
    // and that must not block deleting this one.
    if (kx::graphics::Server::GetModel(model->id) == model)
        return Refuse("the graphics server owns this model; unload it there");
    // Motions held by the model are deleted with it, so motion handles obtained from it must not
    // be used afterwards.
    delete static_cast<VertexModel*>(model);
    return 1;
}

}  // namespace

extern "C" {

int32_t kx_model_get_model_type(const kx_model* model) {
    return Guard(NeedModel(model), 0, [model] { return int32_t(AsModel(model)->GetModelType()); });
}
int32_t kx_model_init_texture(kx_model* model, int32_t generate_texture) {
    return Guard(NeedModel(model), 0,
                 [=] { return int32_t(AsModel(model)->InitTexture(generate_texture)); });
}
void kx_model_generate_texture(kx_model* model) {
    Guard(NeedModel(model), [model] { AsModel(model)->GenerateTexture(); });
}
void kx_model_delete_texture(kx_model* model) {
    Guard(NeedModel(model), [model] { AsModel(model)->DeleteTexture(); });
}
const char* kx_model_get_name(const kx_model* model) {
    // The pointer leads into the model's own string, so it is good only until the name changes or
    // the model is destroyed.
    return Guard(NeedModel(model), "", [model] { return AsModel(model)->name.c_str(); });
}
uint32_t kx_model_get_id(const kx_model* model) {
    return Guard(NeedModel(model), 0u, [model] { return AsModel(model)->id; });
}
int32_t kx_model_get_size(const kx_model* model, float* xyz) {
    return Guard(Both(NeedModel(model), NeedXyz(xyz)), 0,
                 [=] { return WriteVector(AsModel(model)->GetSize(), xyz); });
}
int32_t kx_model_get_center(const kx_model* model, float* xyz) {
    return Guard(Both(NeedModel(model), NeedXyz(xyz)), 0,
                 [=] { return WriteVector(AsModel(model)->GetCenter(), xyz); });
}
int32_t kx_model_add_motion(kx_model* model, const kx_motion* motion) {
    return Guard(Both(NeedModel(model), NeedMotion(motion)), 0,
                 [=] { return AddMotion(*AsModel(model), *AsMotion(motion)) ? 1 : 0; });
}
// Looks a motion up by its id, whereas kx_model_get_motion_at takes a position in the motion list;
// the two numbers are not interchangeable.
kx_motion* kx_model_get_motion(kx_model* model, uint32_t id) {
    return Guard(NeedModel(model), static_cast<kx_motion*>(nullptr),
                 [=] { return ToHandle(AsModel(model)->GetMotion(id)); });
}
int32_t kx_model_get_num_motions(const kx_model* model) {
    return Guard(NeedModel(model), 0,
                 [model] { return static_cast<int32_t>(AsModel(model)->motions.size()); });
}
kx_motion* kx_model_get_motion_at(kx_model* model, int32_t index) {
    return Guard(NeedModel(model), static_cast<kx_motion*>(nullptr), [=]() -> kx_motion* {
        Model& m = *AsModel(model);
        // InRange runs first, so the vector is never indexed out of bounds. The handle refers to
        // the model's own entry, not to a copy.
        return InRange(m, index) ? ToHandle(m.motions[static_cast<size_t>(index)]) : nullptr;
    });
}

kx_model* kx_vertex_model_load(const char* path) {
    return Guard(NeedNothing(), static_cast<kx_model*>(nullptr),
                 [path] { return LoadVertexModel(path); });
}
int32_t kx_vertex_model_save(const char* path, const kx_model* model) {
    return Guard(NeedModel(model), 0, [=] { return SaveVertexModel(path, model); });
}
int32_t kx_vertex_model_destroy(kx_model* model) {
    // A null handle counts as success and returns 1; DestroyVertexModel reads the model at once,
    // so it must not get null.
    return Guard(NeedNothing(), 0, [model] { return model ? DestroyVertexModel(model) : 1; });
}

}  // extern "C"
