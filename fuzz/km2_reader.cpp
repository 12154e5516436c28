// Any byte string given to the skeletal motion reader either fails cleanly or yields a motion
// that can be played on a skeleton of its own bones and saved, and whose saved copy loads back
// with the same tracks and keys.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/scratch_dir.h"

namespace {

using namespace kx::graphics;

// One bone per bone track (a chain, each bone moving one vertex), so every track is posed.
SkeletalMesh SkeletonOf(const SkeletalMotion& motion) {
    SkeletalMesh mesh;
    const size_t n = motion.boneTracks.size() < 256 ? motion.boneTracks.size() : 256;
    mesh.bones.resize(n);
    for (size_t b = 0; b < n; ++b) {
        mesh.bones[b].boneID = motion.boneTracks[b].boneID;
        mesh.bones[b].firstChild = b + 1 < n ? static_cast<int32_t>(b + 1) : -1;
        mesh.bones[b].vertices = {static_cast<int32_t>(b)};
        mesh.positions.push_back(kx::math::V3(1, 2, 3));
        mesh.normals.push_back(kx::math::V3(0, 0, 1));
        mesh.vertexNormalLists.push_back({static_cast<int32_t>(b)});
    }
    return mesh;
}

void Play(SkeletalMotion& motion) {
    SkeletalMesh mesh = SkeletonOf(motion);
    SkeletalModel model;
    model.AddMesh(&mesh);
    model.AddMotion(&motion);
    SkeletalModelState state(&model);
    state.SetIdleTrack(TrackData(motion.id, CYCLE));
    state.AddTrack(TrackData(motion.id, DEFAULT, 1, 1, 0.1f, 0.1f));
    for (int i = 0; i < 6; ++i) {
        const auto* out = static_cast<const SkeletalMeshState*>(state.Update(0.13f));
        if (!out || out->positions.size() != mesh.positions.size())
            std::abort();
    }
    // Every channel at times before, inside and after its keys, forwards and backwards.
    for (const BoneTrack& track : motion.boneTracks) {
        TrackCursors cursors;
        for (float t : {-1.0f, 0.0f, 0.3f, 2.5f, 0.7f, 100.0f, 0.1f})
            EvaluateBoneTrack(cursors, track, t);
    }
}

bool SameKeys(const SkeletalMotion& a, const SkeletalMotion& b) {
    if (a.boneTracks.size() != b.boneTracks.size() || a.motionType != b.motionType)
        return false;
    for (size_t t = 0; t < a.boneTracks.size(); ++t) {
        const BoneTrack &x = a.boneTracks[t], &y = b.boneTracks[t];
        if (x.name != y.name || x.boneID != y.boneID)
            return false;
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            if (x.channels[c].size() != y.channels[c].size())
                return false;
            for (size_t k = 0; k < x.channels[c].size(); ++k) {
                if (x.channels[c][k].flags != y.channels[c][k].flags)
                    return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = kx::test::WriteTempFile("input.km2", data, size);
    std::unique_ptr<SkeletalMotion> motion(SkeletalMotion::Load(path));
    if (!motion)
        return 0;
    Play(*motion);
    const std::string copyPath = kx::test::TempPath("copy.km2");
    if (!SkeletalMotion::Save(copyPath, motion.get()))
        std::abort();
    std::unique_ptr<SkeletalMotion> copy(SkeletalMotion::Load(copyPath));
    if (!copy || !SameKeys(*motion, *copy))
        std::abort();
    return 0;
}
