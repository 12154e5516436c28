#include "vertex/vertex_model_state.h"

#include <utility>

namespace kx::graphics {

VertexMeshState::VertexMeshState(VertexModelState* owner_) : owner(owner_) {
    const int32_t vertexCount = owner->vertexModel->vertexCount;
    const auto count = static_cast<size_t>(vertexCount > 0 ? vertexCount : 0);
    positions.resize(count);
    normals.resize(count);
}

const std::vector<DrawCommand>& VertexMeshState::GetCommands() const {
    return owner->vertexModel->commands;
}

Texture& VertexMeshState::GetTexture() const {
    return owner->vertexModel->texture;
}

VertexModelState::VertexModelState(VertexModel* model_, float fps_)
    : ModelState(model_), fps(fps_), vertexModel(model_) {
    const auto count =
        static_cast<size_t>(vertexModel->vertexCount > 0 ? vertexModel->vertexCount : 0);
    positions.resize(count);
    normals.resize(count);
    meshState = std::make_unique<VertexMeshState>(this);
    motionInstances.reserve(vertexModel->motions.size());
    for (Motion* motion : vertexModel->motions) {
        motionInstances.push_back(
            std::make_unique<VertexMotionInstance>(static_cast<VertexMotion*>(motion)));
    }
}

VertexModelState::~VertexModelState() {
    meshState.reset();
    positions = {};
    normals = {};
}

void VertexModelState::SetFps(float framesPerSecond) {
    fps = framesPerSecond;
    for (auto& instance : motionInstances) {
        static_cast<VertexMotionInstance*>(instance.get())->SetFps(framesPerSecond);
    }
}

bool VertexModelState::BlendTrack(const Track& track, float weight, bool overlay) {
    const auto* instance = static_cast<const VertexMotionInstance*>(track.motionInstance);
    int a = 0, b = 0;
    float f = 0.0f;
    if (!instance->GetFrames(track.motionTime, a, b, f))
        return false;
    // An overlay plays once: at its last frame it holds that frame instead of blending back
    // towards its first.
    if (overlay && b < a) {
        b = a;
        f = 0.0f;
    }
    return BlendFrames(a, b, f, weight);
}

const MeshState* VertexModelState::Update(float dtime) {
    if (!UpdateTracks(dtime))
        return meshState.get();
    totalWeight = 0.0f;
    blendedThisUpdate = false;
    for (const OverlayTrack& track : overlayTracks) BlendTrack(track, track.GetWeight(), true);
    if (totalWeight < 1.0f) {
        for (const CycleTrack& track : cycleTracks) {
            const float weight = track.GetWeight();
            if (weight > 0.0f)
                BlendTrack(track, weight, false);
        }
    }
    if (totalWeight < 1.0f && idleTrack)
        BlendTrack(*idleTrack, 1.0f - totalWeight, false);
    // Nothing blended means the scratch buffers hold an older result: keep showing the last one.
    if (blendedThisUpdate) {
        std::swap(positions, meshState->positions);
        std::swap(normals, meshState->normals);
    }
    return meshState.get();
}

// Per component: x = Pa + f * (Pb - Pa), then either x itself or mean += k * (x - mean). The
// operations and their order are fixed so that every build gives the same bits.
bool VertexModelState::BlendFrames(int a, int b, float f, float w) {
    const auto& frames = vertexModel->frames;
    const size_t count = positions.size();
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= frames.size() ||
        static_cast<size_t>(b) >= frames.size() || frames[a].vertices.size() < count ||
        frames[b].vertices.size() < count) {
        return false;
    }
    const FrameVertex* __restrict fa = frames[a].vertices.data();
    const FrameVertex* __restrict fb = frames[b].vertices.data();
    math::V3* __restrict pos = positions.data();
    math::V3* __restrict nor = normals.data();
    blendedThisUpdate = true;
    if (totalWeight == 0.0f) {
        totalWeight = w;
        for (size_t i = 0; i < count; ++i) {
            const math::V3 &pa = fa[i].position, &pb = fb[i].position;
            const math::V3 &na = fa[i].normal, &nb = fb[i].normal;
            pos[i].x = pa.x + f * (pb.x - pa.x);
            pos[i].y = pa.y + f * (pb.y - pa.y);
            pos[i].z = pa.z + f * (pb.z - pa.z);
            nor[i].x = na.x + f * (nb.x - na.x);
            nor[i].y = na.y + f * (nb.y - na.y);
            nor[i].z = na.z + f * (nb.z - na.z);
        }
        return true;
    }
    totalWeight += w;
    const float k = w / totalWeight;
    for (size_t i = 0; i < count; ++i) {
        const math::V3 &pa = fa[i].position, &pb = fb[i].position;
        const math::V3 &na = fa[i].normal, &nb = fb[i].normal;
        pos[i].x += k * ((pa.x + f * (pb.x - pa.x)) - pos[i].x);
        pos[i].y += k * ((pa.y + f * (pb.y - pa.y)) - pos[i].y);
        pos[i].z += k * ((pa.z + f * (pb.z - pa.z)) - pos[i].z);
        nor[i].x += k * ((na.x + f * (nb.x - na.x)) - nor[i].x);
        nor[i].y += k * ((na.y + f * (nb.y - na.y)) - nor[i].y);
        nor[i].z += k * ((na.z + f * (nb.z - na.z)) - nor[i].z);
    }
    return true;
}

}  // namespace kx::graphics
