// The server's render pass: the two lists of attached mesh states, the four render options and
// the immediate-mode drawing of both mesh kinds. Drawing reads the mesh states as they are and
// allocates nothing; the caller prepares and presents each frame around Update.
#include <algorithm>

#include "graphics/gl_api.h"
#include "server/server.h"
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
