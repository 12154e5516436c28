/*
 * Turns the playing tracks of one model instance into a single set of blended vertices. After the
 * tracks advance, BlendTracks passes them in order of priority to BlendTrack, which picks two key
 * frames, and BlendFrames adds that pair to the running mean. The steps share totalWeight, which
 * tells whether the buffers hold anything yet and how much weight is still missing. The finished
 * buffers are then swapped into the mesh state.
 */
#include "vertex/vertex_model_state.h"

#include <utility>

#include "vertex/frame_blend_job.h"

namespace kx::graphics {

VertexMeshState::VertexMeshState(VertexModelState* owner_) : owner(owner_) {
    const int32_t vertexCount = owner->vertexModel->vertexCount;
    // A negative count is taken as 0, since the cast alone would turn it into a huge size.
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
    // Must match the mesh state's buffers in length, because the two sets are exchanged.
    positions.resize(count);
    normals.resize(count);
    // Its constructor reads the vertex count through vertexModel, which must therefore be set
    // already.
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
    // A motion that cannot be played adds no weight, so later tracks can fill its share.
    if (!instance->GetFrames(track.motionTime, a, b, f))
        return false;
    // An overlay plays once: at its last frame it holds that frame instead of blending back
    // towards its first.
    if (overlay && b < a) {
        // For example, a = 9, b = 0, f = 0.4 becomes frame 9 shown whole.
        b = a;
        f = 0.0f;
    }
    return BlendFrames(a, b, f, weight);
}

const MeshState* VertexModelState::Update(float dtime) {
    // When this is false the blend is skipped and the previous output is returned.
    if (!UpdateTracks(dtime))
        return meshState.get();
    return BlendTracks();
}

// The blend works in the state's own buffers, which hold what it shows next.
const MeshState* VertexModelState::UpdateFinite(float dtime, UpdateScratch&) {
    AdvanceTracks(dtime);
    return BlendTracks();
}

const MeshState* VertexModelState::BlendTracks() {
    // Zero makes the first pair overwrite the buffers. Without this reset an older output would be
    // mixed into the new one.
    totalWeight = 0.0f;
    blendedThisUpdate = false;
    for (const OverlayTrack& track : overlayTracks) BlendTrack(track, track.GetWeight(), true);
    // Tested once, before the loop, so the cycle tracks all mix in proportion even if their sum
    // passes 1. Overlays that reach 1 hide them.
    if (totalWeight < 1.0f) {
        for (const CycleTrack& track : cycleTracks) {
            const float weight = track.GetWeight();
            if (weight > 0.0f)
                BlendTrack(track, weight, false);
        }
    }
    // Cycle weights of 0.5 and 0.25 without overlays leave 0.25 for the idle track.
    if (totalWeight < 1.0f && idleTrack)
        BlendTrack(*idleTrack, 1.0f - totalWeight, false);
    // Nothing blended means the scratch buffers hold an older result: keep showing the last one.
    if (blendedThisUpdate) {
        std::swap(positions, meshState->positions);
        std::swap(normals, meshState->normals);
    }
    return meshState.get();
}

bool VertexModelState::BlendFrames(int a, int b, float f, float w) {
    const FrameBlendJob job{.frames = vertexModel->frames,
                            .from = a,
                            .to = b,
                            .fraction = f,
                            .weight = w,
                            .blendedWeight = totalWeight,
                            .positions = positions,
                            .normals = normals};
    if (!job.Run())
        return false;
    // Updated only after a successful run, so a refused pair does not count. Adding weight 0.25 to
    // 0.5 gives 0.75, and the new pair moves the mean by 0.25 / 0.75, a third of the way.
    totalWeight = job.TotalWeight();
    blendedThisUpdate = true;
    return true;
}

}  // namespace kx::graphics
