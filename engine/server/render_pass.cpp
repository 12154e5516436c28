// The server's render pass: the two lists of attached mesh states, the four render options and
// the immediate-mode drawing of both mesh kinds. Drawing reads the mesh states as they are and
// allocates nothing; the caller prepares and presents each frame around Update.
#include <algorithm>

#include "graphics/gl_api.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh_state.h"
#include "vertex/vertex_model_state.h"

namespace kx::graphics {

namespace {

std::vector<const MeshState*>* RenderList(Server& server, const MeshState* meshState) {
    switch (meshState->GetModelType()) {
        case SKELETAL:
            return &server.skeletalRenderList;
        case VERTEX:
            return &server.vertexRenderList;
    }
    return nullptr;
}

bool InRange(int32_t index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

const float* Floats(const math::V3& v) {
    return &v.x;
}

// Loaded models have had every corner index checked; a model built in code may not have, and
// a corner outside the mesh state's arrays is skipped rather than read out of bounds.
void DrawVertexMeshState(const VertexMeshState& meshState) {
    GlApi& gl = Gl();
    meshState.GetTexture().Bind();
    const size_t count = std::min(meshState.positions.size(), meshState.normals.size());
    for (const DrawCommand& command : meshState.GetCommands()) {
        gl.Begin(command.type == 1 ? GL_TRIANGLE_STRIP : GL_TRIANGLE_FAN);
        for (const CommandVertex& corner : command.vertices) {
            if (!InRange(corner.index, count))
                continue;
            gl.TexCoord2f(corner.s, corner.t);
            gl.Normal3fv(Floats(meshState.normals[corner.index]));
            gl.Vertex3fv(Floats(meshState.positions[corner.index]));
        }
        gl.End();
    }
}

// What one skeletal mesh state shows: the mesh's records with the skinned arrays.
struct SkinnedMesh {
    const SkeletalMesh& mesh;
    const std::vector<math::V3>& positions;  // index space of mesh.positions
    const std::vector<math::V3>& normals;    // index space of mesh.normals
};

// The loader checks every index of a mesh, but a mesh built in code may break them; a face that
// would read outside an array is left out of its triangles instead.
const Face* DrawableFace(const SkinnedMesh& skinned, int32_t faceIndex, bool textured) {
    if (!InRange(faceIndex, skinned.mesh.faces.size()))
        return nullptr;
    const Face& face = skinned.mesh.faces[faceIndex];
    for (int k = 0; k < 3; ++k) {
        if (!InRange(face.vertex[k], skinned.positions.size()) ||
            !InRange(face.normal[k], skinned.normals.size())) {
            return nullptr;
        }
    }
    if (textured && face.mappings.empty())
        return nullptr;
    return &face;
}

void DrawMaterialGroup(const SkinnedMesh& skinned, const MaterialGroup& group, bool textured) {
    // A group without a material has no colour to set, and setting one is its first call.
    if (!InRange(group.materialIndex, skinned.mesh.materials.size()))
        return;
    GlApi& gl = Gl();
    gl.Color3fv(Floats(skinned.mesh.materials[group.materialIndex].color));
    gl.Begin(GL_TRIANGLES);
    for (const int32_t faceIndex : group.faceIndices) {
        const Face* face = DrawableFace(skinned, faceIndex, textured);
        if (!face)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (textured)
                gl.TexCoord2fv(&face->mappings.front().uv[k].x);
            gl.Normal3fv(Floats(skinned.normals[face->normal[k]]));
            gl.Vertex3fv(Floats(skinned.positions[face->vertex[k]]));
        }
    }
    gl.End();
}

void DrawTextureGroup(const SkinnedMesh& skinned, const TextureGroup& group, bool textured) {
    // A texture index outside the entries names no texture, like -1.
    const bool bound = textured && InRange(group.textureIndex, skinned.mesh.textures.size());
    if (bound) {
        // Binding is an OpenGL call, not a change to the mesh's records.
        const_cast<MeshTexture&>(skinned.mesh.textures[group.textureIndex]).Bind();
    }
    for (const MaterialGroup& materialGroup : group.materialGroups) {
        DrawMaterialGroup(skinned, materialGroup, bound);
    }
}

// Textured drawing needs both LIGHTING and TEXTURING on; otherwise every group is untextured.
void DrawSkeletalMeshState(const SkeletalMeshState& meshState, bool textured) {
    if (!meshState.mesh)
        return;
    const SkinnedMesh skinned{*meshState.mesh, meshState.positions, meshState.normals};
    for (const TextureGroup& group : skinned.mesh.textureGroups) {
        DrawTextureGroup(skinned, group, textured);
    }
}

}  // namespace

void Server::AttachMeshState(const MeshState* meshState) {
    if (!mpServer || !meshState)
        return;
    if (auto* list = RenderList(*mpServer, meshState))
        list->push_back(meshState);
}

void Server::RemoveMeshState(const MeshState* meshState) {
    if (!mpServer || !meshState)
        return;
    if (auto* list = RenderList(*mpServer, meshState))
        std::erase(*list, meshState);
}

void Server::ClearMeshs() {
    if (!mpServer)
        return;
    mpServer->vertexRenderList.clear();
    mpServer->skeletalRenderList.clear();
}

void Server::SetOption(uint32_t option, int32_t state) {
    if (!mpServer || option >= static_cast<uint32_t>(kNumOptions))
        return;
    mpServer->options[option] = state;
    GlApi& gl = Gl();
    if (option == DEPTHWRITE) {
        gl.DepthMask(state ? GL_TRUE : GL_FALSE);
        return;
    }
    const GLenum caps[kNumOptions] = {GL_LIGHTING, GL_TEXTURE_2D, 0, GL_CULL_FACE};
    if (state)
        gl.Enable(caps[option]);
    else
        gl.Disable(caps[option]);
}

int32_t Server::IsOption(uint32_t option) {
    if (!mpServer || option >= static_cast<uint32_t>(kNumOptions))
        return 0;
    return mpServer->options[option];
}

void Server::ResetOptions() {
    if (!mpServer)
        return;
    for (const ServerOption option : {LIGHTING, TEXTURING, DEPTHWRITE, CULLBACKFACE}) {
        SetOption(option, 1);
    }
    GlApi& gl = Gl();
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_ALPHA_TEST);
    gl.AlphaFunc(GL_GREATER, 0.0f);
    gl.ShadeModel(GL_SMOOTH);
    gl.ClearDepth(1.0);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.ColorMaterial(GL_FRONT, GL_DIFFUSE);
    gl.Enable(GL_COLOR_MATERIAL);
}

// A mesh state of a class the pass does not know is skipped, whatever kind it reports.
void Server::Update() {
    if (!mpServer)
        return;
    const bool textured = mpServer->options[LIGHTING] && mpServer->options[TEXTURING];
    for (const MeshState* meshState : mpServer->skeletalRenderList) {
        if (auto* skeletalMeshState = dynamic_cast<const SkeletalMeshState*>(meshState))
            DrawSkeletalMeshState(*skeletalMeshState, textured);
    }
    const bool culling = mpServer->options[CULLBACKFACE] != 0;
    if (culling)
        SetOption(CULLBACKFACE, 0);
    for (const MeshState* meshState : mpServer->vertexRenderList) {
        if (auto* vertexMeshState = dynamic_cast<const VertexMeshState*>(meshState))
            DrawVertexMeshState(*vertexMeshState);
    }
    if (culling)
        SetOption(CULLBACKFACE, 1);
}

}  // namespace kx::graphics
