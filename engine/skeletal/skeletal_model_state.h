// An animated instance of a skeletal model. Each Update advances the tracks, poses every bone
// reachable from bone 0 by blending the playing motions (overlays first, each at its own time,
// then, while weight is missing, all cycles in step on the shared cycle clock, then the rest pose
// for what is left), and skins the first mesh with the resulting bone matrices.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math.h"
#include "graphics/model_state.h"
#include "graphics/update_scratch.h"
#include "skeletal/bone_mask.h"
#include "skeletal/ik_jobs.h"
#include "skeletal/root_motion.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_motion.h"

namespace kx::graphics {

// The cursors with which one motion instance evaluates one bone track.
struct BoneTrackState {
    const BoneTrack* track;
    TrackCursors cursors;  // each starts at (index 0, value 0, time -1)
    // SharesKeyTimes of the track, taken again with the layout after SkeletalMotion::KeysChanged;
    // it only lets the channels share their search.
    bool sharedKeyTimes = false;
    // The track's prepared evaluation, from the motion's layout that the instance holds; null
    // until the instance takes one (SkeletalMotionInstance::TakeLayout).
    const TrackLayout* layout = nullptr;
};

// One bone's pose while it is blended; as constructed, the rest pose.
struct BonePose {
    math::V3 position;
    math::V3 scale{1.0f, 1.0f, 1.0f};
    math::Quat rotation;
    float weight = 0.0f;
    // The pose has all the weight it takes: set when the overlays reach full weight (the cycles
    // are then not blended in) and by the rest fill.
    bool saturated = false;
};

// A running weighted mean: after poses of weights w1 .. wn, `into` holds their mean (rotations by
// successive Slerp) at weight w1 + .. + wn.
void Blend(BonePose& into, const BonePose& pose, float weight);
// Gives whatever weight below 1 the tracks left to the rest pose (position 0, scale 1, no
// rotation), which leaves the pose at weight 1 or more, saturated.
void FillRest(BonePose& pose);

class SkeletalMotionInstance : public MotionInstance {
  public:
    // The same object as motion when that is a skeletal motion; null for any other kind, which
    // then plays in the track timing but moves no bone.
    SkeletalMotion* skeletalMotion;
    std::vector<BoneTrackState> boneTrackStates;  // one per bone track, in the motion's order

    explicit SkeletalMotionInstance(Motion* motion_);

    ModelEnum GetModelType() const override { return SKELETAL; }

    // The first bone track state whose track drives boneID; null when the motion has none.
    BoneTrackState* FindBoneTrackState(uint32_t boneID);
    // Remembers FindBoneTrackState for every bone of mesh, so that posing it needs no search.
    // The mesh's bones are fixed once loaded; the answer changes only with the motion's tracks,
    // and TakeLayout indexes again when they have changed.
    void IndexBones(const SkeletalMesh& mesh);
    // FindBoneTrackState for bone `index` of mesh, through the index when it was built for mesh.
    BoneTrackState* TrackStateOfBone(const SkeletalMesh& mesh, int32_t index) {
        if (&mesh != indexedMesh)
            return FindBoneTrackState(mesh.bones[static_cast<size_t>(index)].boneID);
        const int32_t track = trackOfBone[static_cast<size_t>(index)];
        return track < 0 ? nullptr : &boneTrackStates[static_cast<size_t>(track)];
    }
    // Takes the motion's layout when its keys have changed since the last one taken (or none
    // was): each pose starts with this, so that it evaluates the keys as they are. The bone
    // track states are then made again (see BindTracks).
    void TakeLayout();

  private:
    // One fresh state per bone track of the motion as its tracks are now, each with its part of
    // the layout when the layout lines up with them; then the bones indexed again.
    void BindTracks();

    std::shared_ptr<const MotionLayout> layout;  // the motion's, kept alive while in use
    uint64_t layoutVersion = 0;                  // KeysVersion when it was taken
    const SkeletalMesh* indexedMesh = nullptr;
    std::vector<int32_t> trackOfBone;  // per bone of indexedMesh: into boneTrackStates, or -1
};

class SkeletalModelState : public ModelState {
  public:
    SkeletalModel* skeletalModel;  // the same object as model; not owned
    // One per mesh, in mesh order; owned, so held by unique_ptr rather than raw pointers.
    std::vector<std::unique_ptr<SkeletalMeshState>> meshStates;
    int meshIndex = 0;  // the mesh state Update works on and returns
    // Run on the posed bones of every Update, before the skin; none until the caller adds one.
    IkJobs ik;

    explicit SkeletalModelState(SkeletalModel* model_);
    ~SkeletalModelState() override;

    ModelEnum GetModelType() const override { return SKELETAL; }
    // Null for a model without meshes: there is nothing to pose.
    const MeshState* Update(float dtime) override;
    // Poses in the scratch's skeletal part (made on its first use) rather than in the state's
    // own arrays.
    const MeshState* UpdateFinite(float dtime, UpdateScratch& scratch) override;

    // Writes the local matrix of every bone reachable from `first` into meshState. False when
    // the walk meets bone links that do not form a tree (the loader refuses such files), after
    // posing the bones it reached.
    [[nodiscard]] bool PoseBones(int32_t first, SkeletalMeshState& meshState);

    // Attaches a copy of mask to the track with that identifier, now and whenever it plays again
    // (a mask set before AddTrack waits for it), in place of one attached before. The track's
    // weight at each bone is scaled by the mask's weight there. False, with nothing changed, for
    // identifier 0 or a mask built for another mesh than the one posed.
    bool SetTrackMask(uint32_t trackID, const BoneMask& mask);
    // Takes the mask off that track; false when it had none.
    bool ClearTrackMask(uint32_t trackID);
    // The mask attached to that track, or null.
    const BoneMask* GetTrackMask(uint32_t trackID) const;

    // Root motion: with `on`, every Update leaves the root bone over its bind-pose place (and,
    // with `turn`, facing the bind pose's way) and reports the displacement its tracks made
    // instead (GetRootDisplacement). Turning it on or off starts from no displacement.
    void SetRootMotion(bool on, bool turn = false);
    bool IsRootMotionOn() const { return rootMotion.enabled; }
    bool IsRootTurnTaken() const { return rootMotion.takesTurn; }
    // What the latest Update moved the character by; zero while root motion is off.
    const RootDisplacement& GetRootDisplacement() const { return rootMotion.last; }

  private:
    struct TrackMask {
        uint32_t trackID;
        BoneMask mask;
    };
    // Few, so searched in order.
    std::vector<TrackMask> trackMasks;
    RootMotion rootMotion;

    // What PoseBones works in, filled again by every pose and sized up only when the mesh or the
    // tracks grow: a worker's (UpdateFinite) or the state's own, made by its first pose.
    struct PoseWork;

    // What a refused step answers: the mesh state as the last update left it.
    const MeshState* Shown();
    // What Update does once the tracks have advanced, working in `work`.
    const MeshState* Pose(PoseWork& work);
    bool PoseBones(int32_t first, SkeletalMeshState& meshState, PoseWork& work);
    PoseWork& OwnPoseWork();
    static PoseWork& LentPoseWork(UpdateScratch& scratch);

    std::unique_ptr<PoseWork> poseWork;
};

}  // namespace kx::graphics
