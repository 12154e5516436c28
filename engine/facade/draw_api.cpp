/*
 * Builds draw data for the mesh that a mesh state shows, lends its arrays to C callers, and writes
 * a state's current vertices into their buffer. The kind of mesh is found by dynamic_cast, so
 * vertex and skeletal states come in through one handle type. Calls that can fail run inside
 * Guard, which turns a null handle or an exception into the failure value and a recorded cause.
 * The array getters stand outside it: null data gives them null and a count of 0, with no cause
 * recorded.
 */
#include <cstddef>
#include <span>

#include "facade/handles.h"
#include "graphics/draw_data.h"
#include "image/texture.h"
#include "skeletal/skeletal_draw_data.h"
#include "skeletal/skeletal_mesh_state.h"
#include "vertex/vertex_draw_data.h"
#include "vertex/vertex_model_state.h"

namespace {

using kx::facade::AsMeshState;
using kx::facade::Both;
using kx::facade::Guard;
using kx::facade::Need;
using kx::facade::NeedMeshState;
using kx::facade::NeedObject;
using kx::graphics::DrawBatch;
using kx::graphics::DrawData;
using kx::graphics::MeshState;
using kx::graphics::SkeletalMeshState;
using kx::graphics::VertexMeshState;

// The C records are the engine's own, so the arrays cross without a copy.
static_assert(sizeof(kx_draw_batch) == sizeof(DrawBatch) &&
              offsetof(kx_draw_batch, texture) == offsetof(DrawBatch, texture) &&
              offsetof(kx_draw_batch, color) == offsetof(DrawBatch, color));
// Out casts whole arrays to these C types. A size mismatch would misplace each element after the
// first, and a moved weight would be read from the wrong bytes.
static_assert(sizeof(kx_bone_influences) == sizeof(kx::graphics::BoneInfluences) &&
              offsetof(kx_bone_influences, weight) ==
                  offsetof(kx::graphics::BoneInfluences, weight));
// The bone palette goes out as one run of floats, so a matrix must be 16 floats without padding:
// bone 1 starts at float 16, bone 2 at float 32.
static_assert(sizeof(kx::math::Mat44) == 16 * sizeof(float));

// Does not check for null; callers test the handle first, through NeedDrawData or by hand.
const DrawData* AsDrawData(const kx_draw_data* p) {
    return reinterpret_cast<const DrawData*>(p);
}

Need NeedDrawData(const kx_draw_data* data) noexcept {
    return NeedObject(data, "no draw data (null pointer)");
}

// The array and its length, or null and 0 when there is no data or the array is empty.
template <typename C, typename T>
const C* Out(const std::vector<T>& items, int32_t* count) {
    // The length is optional, and it is written before the empty test so that an empty array still
    // reports 0.
    if (count)
        *count = static_cast<int32_t>(items.size());
    // data() of an empty vector may be non-null, so the empty case is turned into null by hand.
    return items.empty() ? nullptr : reinterpret_cast<const C*>(items.data());
}

// The getters' answer to a null handle. It still writes the count, so a caller looping up to it
// runs zero times instead of using an old value.
template <typename C>
const C* Nothing(int32_t* count) {
    if (count)
        *count = 0;
    return nullptr;
}

// The caller owns the result and frees it with kx_draw_data_destroy. A vertex state reaches its
// model through its owner, a skeletal state holds its mesh directly. A null link on either path,
// or a state of neither kind, falls through to the one error at the end.
DrawData* Build(const MeshState* meshState) {
    if (auto* vertex = dynamic_cast<const VertexMeshState*>(meshState)) {
        if (vertex->owner && vertex->owner->vertexModel)
            return new DrawData(BuildDrawData(*vertex->owner->vertexModel));
    } else if (auto* skeletal = dynamic_cast<const SkeletalMeshState*>(meshState)) {
        if (skeletal->mesh)
            return new DrawData(BuildDrawData(*skeletal->mesh));
    }
    kx::io::SetLastError("the mesh state shows no mesh");
    return nullptr;
}

// Chooses the FillDrawVertices overload by the state's concrete kind. It records no cause on
// false, because kx_draw_data_fill words one message for all refusals.
bool Fill(const DrawData& data, const MeshState* meshState, std::span<float> out) {
    if (auto* vertex = dynamic_cast<const VertexMeshState*>(meshState))
        return FillDrawVertices(data, *vertex, out);
    if (auto* skeletal = dynamic_cast<const SkeletalMeshState*>(meshState))
        return FillDrawVertices(data, *skeletal, out);
    return false;
}

}  // namespace

extern "C" {

// The null is cast so that Guard deduces kx_draw_data* as its result type; a bare nullptr would
// make it nullptr_t, which the lambda's pointer cannot convert to.
kx_draw_data* kx_draw_data_create(const kx_mesh_state* mesh_state) {
    return Guard(NeedMeshState(mesh_state), static_cast<kx_draw_data*>(nullptr),
                 [=] { return reinterpret_cast<kx_draw_data*>(Build(AsMeshState(mesh_state))); });
}

// The cast back to DrawData is what lets delete run the real destructor, since kx_draw_data is an
// incomplete type.
void kx_draw_data_destroy(kx_draw_data* data) {
    delete reinterpret_cast<DrawData*>(data);
}

int32_t kx_draw_data_num_vertices(const kx_draw_data* data) {
    return Guard(NeedDrawData(data), 0,
                 [=] { return static_cast<int32_t>(AsDrawData(data)->VertexCount()); });
}

const uint32_t* kx_draw_data_indices(const kx_draw_data* data, int32_t* count) {
    if (!data)
        return Nothing<uint32_t>(count);
    return Out<uint32_t>(AsDrawData(data)->indices, count);
}

const kx_draw_batch* kx_draw_data_batches(const kx_draw_data* data, int32_t* count) {
    if (!data)
        return Nothing<kx_draw_batch>(count);
    return Out<kx_draw_batch>(AsDrawData(data)->batches, count);
}

// 0 is both the failure value and the valid answer for a vertex model, so the result alone does
// not reveal a null handle.
int32_t kx_draw_data_influences_per_vertex(const kx_draw_data* data) {
    return Guard(NeedDrawData(data), 0, [=] { return AsDrawData(data)->influencesPerVertex; });
}

const kx_bone_influences* kx_draw_data_influences(const kx_draw_data* data, int32_t* count) {
    if (!data)
        return Nothing<kx_bone_influences>(count);
    return Out<kx_bone_influences>(AsDrawData(data)->influences, count);
}

int32_t kx_draw_data_num_textures(const kx_draw_data* data) {
    return Guard(NeedDrawData(data), 0,
                 [=] { return static_cast<int32_t>(AsDrawData(data)->textures.size()); });
}

int32_t kx_draw_data_get_texture(const kx_draw_data* data, int32_t index,
                                 kx_draw_texture* texture) {
    const Need need = Both(NeedDrawData(data), NeedObject(texture, "no texture record (null)"));
    return Guard(need, 0, [=] {
        const auto& textures = AsDrawData(data)->textures;
        // With 3 textures, indices 0 to 2 pass and 3 is refused. The -1 of a batch without a
        // texture also ends here, so it can be passed on unchecked.
        if (index < 0 || static_cast<size_t>(index) >= textures.size()) {
            kx::io::SetLastError("texture index %d is outside the %zu textures", index,
                                 textures.size());
            return 0;
        }
        // The record is a snapshot that copies the pixel pointer, not the pixels. Read it again
        // after the model's GL texture is made or deleted.
        const kx::graphics::Texture& t = *textures[static_cast<size_t>(index)];
        *texture = {t.width, t.height, t.redFirst ? 1 : 0, t.glName, t.pixels.get()};
        return 1;
    });
}

int32_t kx_draw_data_fill(const kx_draw_data* data, const kx_mesh_state* mesh_state,
                          float* vertices, int32_t float_count) {
    const Need need = Both(Both(NeedDrawData(data), NeedMeshState(mesh_state)),
                           NeedObject(vertices, "no vertex buffer (null pointer)"));
    return Guard(need, 0, [=] {
        // A negative count becomes an empty span; cast directly, -1 would turn into a huge size
        // and claim room the buffer does not have.
        const std::span<float> out(vertices,
                                   float_count > 0 ? static_cast<size_t>(float_count) : 0);
        if (Fill(*AsDrawData(data), AsMeshState(mesh_state), out))
            return 1;
        // Fill answers only false, so the message lists the possible reasons and adds the number
        // of floats needed.
        kx::io::SetLastError(
            "cannot fill %d floats: the mesh state is of another mesh or not updated yet, or "
            "the buffer holds fewer than %zu",
            float_count, AsDrawData(data)->FloatCount());
        return 0;
    });
}

const float* kx_mesh_state_bone_palette(const kx_mesh_state* mesh_state, int32_t* bone_count) {
    // Cleared before the guard runs, so a null handle, a vertex state or an exception leaves 0
    // behind.
    if (bone_count)
        *bone_count = 0;
    // The lambda names its return type because it returns both nullptr and a float pointer, which
    // deduction would reject.
    return Guard(
        NeedMeshState(mesh_state), static_cast<const float*>(nullptr), [=]() -> const float* {
            auto* skeletal = dynamic_cast<const SkeletalMeshState*>(AsMeshState(mesh_state));
            if (!skeletal) {
                kx::io::SetLastError("a vertex mesh state has no bone palette");
                return nullptr;
            }
            const std::span<const kx::math::Mat44> palette = BonePalette(*skeletal);
            if (bone_count)
                *bone_count = static_cast<int32_t>(palette.size());
            // front() on an empty span is undefined, hence the test. An empty palette gives null
            // without recording a cause.
            return palette.empty() ? nullptr : &palette.front().row[0].x;
        });
}

int32_t kx_mesh_state_set_skin_vertices(kx_mesh_state* mesh_state, int32_t skin) {
    return Guard(NeedMeshState(mesh_state), int32_t{0}, [=]() -> int32_t {
        // The handle is the caller's own mesh state; only reading it needs a const view.
        auto* skeletal = dynamic_cast<SkeletalMeshState*>(
            const_cast<kx::graphics::MeshState*>(AsMeshState(mesh_state)));
        if (!skeletal) {
            kx::io::SetLastError("a vertex mesh state has no bones to pose without skinning");
            return 0;
        }
        // Any non-zero value switches skinning on, so 2 or -1 act like 1. Only the flag changes
        // here; no vertex is recomputed.
        skeletal->skinVertices = skin != 0;
        return 1;
    });
}

}  // extern "C"
