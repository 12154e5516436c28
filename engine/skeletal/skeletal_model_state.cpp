#include "skeletal/skeletal_model_state.h"

#include <cmath>

#include "skeletal/bone_math.h"

namespace kx::graphics {

namespace {

SkeletalMotion* AsSkeletal(Motion* motion) {
    return motion && motion->GetModelType() == SKELETAL ? static_cast<SkeletalMotion*>(motion)
                                                        : nullptr;
}

BonePose PoseOf(const TrackSample& sample) {
    BonePose pose;
    pose.position = sample.position;
    pose.scale = sample.scale;
    pose.rotation = sample.rotation;
    return pose;
}

// Blend, inlined into the pose loop.
[[gnu::always_inline]] inline void BlendInto(BonePose& into, const BonePose& pose, float weight) {
    if (into.weight == 0.0f) {
        into.position = pose.position;
        into.scale = pose.scale;
        into.rotation = pose.rotation;
        into.weight = weight;
        return;
    }
    const float d = weight / (into.weight + weight);
    into.weight = into.weight + weight;
    into.position = into.position + (pose.position - into.position) * d;
    into.scale = into.scale + (pose.scale - into.scale) * d;
    into.rotation = PoseSlerp(into.rotation, pose.rotation, d);
}

}  // namespace

void Blend(BonePose& into, const BonePose& pose, float weight) {
    BlendInto(into, pose, weight);
}

void FillRest(BonePose& p) {
    p.saturated = true;
    if (!(p.weight < 1.0f))
        return;
    const float r = 1.0f - p.weight;
    p.position = p.position + (math::V3(0, 0, 0) - p.position) * r;
    p.scale = p.scale + (math::V3(1, 1, 1) - p.scale) * r;
    p.rotation = PoseSlerp(p.rotation, math::QuatIdentity, r);
    p.weight = 1.0f;
}

SkeletalMotionInstance::SkeletalMotionInstance(Motion* motion_)
    : MotionInstance(motion_), skeletalMotion(AsSkeletal(motion_)) {
    if (skeletalMotion)
        BindTracks();
}

void SkeletalMotionInstance::TakeLayout() {
    if (!skeletalMotion || (layout && layoutVersion == skeletalMotion->KeysVersion()))
        return;
    layout = skeletalMotion->Layout();
    layoutVersion = layout->keysVersion;
    BindTracks();
}

// A changed motion may have moved its tracks (a track list that grows or shrinks is allocated
// anew, so the states' track pointers would point into freed memory), changed which track
// drives a bone, or changed the keys whose values the cursors hold for the last time asked:
// nothing of the old states is kept. The cursors only cache, so fresh ones give the same
// results. Storage is reused while the number of tracks stays.
void SkeletalMotionInstance::BindTracks() {
    const std::vector<BoneTrack>& tracks = skeletalMotion->boneTracks;
    // A layout made before the tracks were changed (without KeysChanged) does not line up with
    // them; they then evaluate from their keys alone.
    const bool fits = layout && layout->tracks.size() == tracks.size();
    boneTrackStates.clear();
    boneTrackStates.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackLayout* laid = fits ? &layout->tracks[i] : nullptr;
        boneTrackStates.push_back(BoneTrackState{
            &tracks[i], {}, laid ? laid->sharedKeyTimes : SharesKeyTimes(tracks[i]), laid});
    }
    if (indexedMesh)
        IndexBones(*indexedMesh);
}

BoneTrackState* SkeletalMotionInstance::FindBoneTrackState(uint32_t boneID) {
    for (BoneTrackState& state : boneTrackStates) {
        if (state.track->boneID == boneID)
            return &state;
    }
    return nullptr;
}

void SkeletalMotionInstance::IndexBones(const SkeletalMesh& mesh) {
    trackOfBone.assign(mesh.bones.size(), -1);
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        if (BoneTrackState* state = FindBoneTrackState(mesh.bones[b].boneID))
            trackOfBone[b] = static_cast<int32_t>(state - boneTrackStates.data());
    }
    indexedMesh = &mesh;
}

SkeletalModelState::SkeletalModelState(SkeletalModel* model_)
    : ModelState(model_), skeletalModel(model_) {
    meshStates.reserve(skeletalModel->meshes.size());
    for (const SkeletalMesh* mesh : skeletalModel->meshes)
        meshStates.push_back(std::make_unique<SkeletalMeshState>(mesh));
    motionInstances.reserve(skeletalModel->motions.size());
    for (Motion* motion : skeletalModel->motions) {
        auto instance = std::make_unique<SkeletalMotionInstance>(motion);
        // Only the mesh at meshIndex is ever posed.
        if (!meshStates.empty())
            instance->IndexBones(*meshStates[static_cast<size_t>(meshIndex)]->mesh);
        motionInstances.push_back(std::move(instance));
    }
}

bool SkeletalModelState::SetTrackMask(uint32_t trackID, const BoneMask& mask) {
    if (trackID == 0 || meshStates.empty() ||
        &mask.Mesh() != meshStates[static_cast<size_t>(meshIndex)]->mesh)
        return false;
    for (TrackMask& attached : trackMasks) {
        if (attached.trackID == trackID) {
            attached.mask = mask;
            return true;
        }
    }
    trackMasks.push_back({trackID, mask});
    return true;
}

bool SkeletalModelState::ClearTrackMask(uint32_t trackID) {
    for (auto it = trackMasks.begin(); it != trackMasks.end(); ++it) {
        if (it->trackID == trackID) {
            trackMasks.erase(it);
            return true;
        }
    }
    return false;
}

const BoneMask* SkeletalModelState::GetTrackMask(uint32_t trackID) const {
    for (const TrackMask& attached : trackMasks) {
        if (attached.trackID == trackID)
            return &attached.mask;
    }
    return nullptr;
}

void SkeletalModelState::SetRootMotion(bool on, bool turn) {
    rootMotion.Reset();
    rootMotion.enabled = on;
    rootMotion.takesTurn = turn;
}

const MeshState* SkeletalModelState::Update(float dtime) {
    if (rootMotion.enabled)
        rootMotion.Remember(*this);
    if (!UpdateTracks(dtime))
        return Shown();
    return meshStates.empty() ? nullptr : Pose(OwnPoseWork());
}

// Before any skinning (the mesh state's arrays are still empty), the mesh at rest.
const MeshState* SkeletalModelState::Shown() {
    if (meshStates.empty())
        return nullptr;
    SkeletalMeshState& shown = *meshStates[static_cast<size_t>(meshIndex)];
    if (shown.positions.size() != shown.mesh->positions.size() ||
        shown.normals.size() != shown.mesh->normals.size()) {
        shown.positions = shown.mesh->positions;
        shown.normals = shown.mesh->normals;
    }
    return &shown;
}

const MeshState* SkeletalModelState::UpdateFinite(float dtime, UpdateScratch& scratch) {
    if (rootMotion.enabled)
        rootMotion.Remember(*this);
    AdvanceTracks(dtime);
    if (meshStates.empty())
        return nullptr;
    return Pose(LentPoseWork(scratch));
}

const MeshState* SkeletalModelState::Pose(PoseWork& work) {
    SkeletalMeshState& meshState = *meshStates[static_cast<size_t>(meshIndex)];
    meshState.ResetBoneMatrices();
    const bool posed = PoseBones(0, meshState, work);
    // The root goes back over its place first, so that IK reaches for targets around the
    // character where it stands.
    if (rootMotion.enabled)
        rootMotion.Take(*this, meshState);
    if (posed && !ik.Empty())
        ik.Apply(meshState);
    // A mesh that breaks its own bone tree or indices (built in memory: the loader refuses such
    // files) shows its bind pose, which Skin copies before it refuses to move it; its nodes then
    // go back to the identity, so that they agree with what is shown.
    if (!meshState.Skin() || !posed)
        meshState.ResetBoneMatrices();
    return &meshState;
}

// The overlays, then the cycles; the bones the walk reached, in its order, and their poses;
// every evaluation they need, their weights and results; the stack of a walk by the links. Made
// by the first pose that needs it and sized up only when a mesh or the tracks grow, so that
// steady frames allocate nothing.
struct SkeletalModelState::PoseWork : UpdateScratch::Part {
    // A track as every bone of one pose samples it: its motion, time and weight.
    struct Sampling {
        SkeletalMotionInstance* instance;
        float time;
        float weight;
        const float* mask;  // the track's weight per bone, or null for 1 everywhere
    };

    // Where a posed bone's evaluations lie: overlays from `first`, cycles from `cycles` to `end`.
    struct BonePlan {
        int32_t bone = 0;
        uint32_t first = 0, cycles = 0, end = 0;
    };

    std::vector<Sampling> samplings;
    size_t overlaySamplings = 0;
    std::vector<BonePlan> plans;  // the first `planned` in use, with their blended poses
    std::vector<BonePose> poses;
    std::vector<TrackEvaluation> evaluations;  // with weights and samples, the first `evaluated`
    std::vector<float> weights;
    std::vector<TrackSample> samples;
    size_t planned = 0, evaluated = 0;
    std::vector<int32_t> walk;  // one entry per bone, for a walk the bone order does not cover

    bool AddEvaluation(const Sampling& sampling, int32_t bone, const SkeletalMesh& mesh);
    void PlanBone(int32_t bone, const SkeletalMesh& mesh);
    BonePose BlendBone(const BonePlan& plan) const;
};

SkeletalModelState::~SkeletalModelState() = default;

SkeletalModelState::PoseWork& SkeletalModelState::OwnPoseWork() {
    if (!poseWork)
        poseWork = std::make_unique<PoseWork>();
    return *poseWork;
}

SkeletalModelState::PoseWork& SkeletalModelState::LentPoseWork(UpdateScratch& scratch) {
    std::unique_ptr<UpdateScratch::Part>& part = scratch.PartOf(SKELETAL);
    if (!part)
        part = std::make_unique<PoseWork>();
    return static_cast<PoseWork&>(*part);
}

bool SkeletalModelState::PoseBones(int32_t first, SkeletalMeshState& meshState) {
    return PoseBones(first, meshState, OwnPoseWork());
}

// Every cycle motion is sampled at the same fraction of its length. With no cycle length (no
// idle track and only weightless cycles) there is no such fraction; the motions then show their
// start rather than a time computed from a division by zero. So they do when the fraction
// overflows: a denormal cycle length, or a clock that a huge step took far past it (a motion
// without length would sample at 0 times infinity). A track's weight and time are the same for
// every bone, so they are read once per pose.
//
// The walk lists the bones first; every evaluation they need is then made in the order a bone
// by bone pose makes them (so each cursor moves as it would), several in lanes at once, and
// the bones are blended from the results.
bool SkeletalModelState::PoseBones(int32_t first, SkeletalMeshState& meshState, PoseWork& work) {
    for (const auto& instance : motionInstances)
        static_cast<SkeletalMotionInstance*>(instance.get())->TakeLayout();
    work.samplings.clear();
    auto skeletal = [](const Track& track) {
        return static_cast<SkeletalMotionInstance*>(track.motionInstance);
    };
    auto mask = [this](const Track& track) {
        const BoneMask* m = trackMasks.empty() ? nullptr : GetTrackMask(track.data.id);
        return m ? m->Weights() : nullptr;
    };
    for (const OverlayTrack& track : overlayTracks)
        work.samplings.push_back(
            {skeletal(track), track.motionTime, track.GetWeight(), mask(track)});
    work.overlaySamplings = work.samplings.size();
    float phase = cycleLength != 0.0f ? cycleClock / cycleLength : 0.0f;
    if (!std::isfinite(phase))
        phase = 0.0f;
    for (const CycleTrack& track : cycleTracks)
        work.samplings.push_back(
            {skeletal(track), track.GetLength() * phase, track.GetWeight(), mask(track)});

    const SkeletalMesh& mesh = *meshState.mesh;
    // Room for every bone the walk can reach and all of its evaluations, each writing its own
    // sample; sized up only when the mesh or the tracks grow.
    const size_t most = mesh.bones.size() * work.samplings.size();
    if (work.samples.size() < most) {
        work.samples.resize(most);
        work.evaluations.resize(most);
        work.weights.resize(most);
    }
    if (work.plans.size() < mesh.bones.size()) {
        work.plans.resize(mesh.bones.size());
        work.poses.resize(mesh.bones.size());
        work.walk.resize(mesh.bones.size());
    }
    work.planned = 0;
    work.evaluated = 0;
    const bool walked = VisitBones(meshState.Order(), mesh.bones, first, work.walk,
                                   [&](int32_t bone, int32_t) { work.PlanBone(bone, mesh); });
    EvaluateBoneTracks({work.evaluations.data(), work.evaluated});
    // Every bone blended, then every matrix made: the matrices' arithmetic, free of calls,
    // overlaps from bone to bone.
    for (size_t p = 0; p < work.planned; ++p) work.poses[p] = work.BlendBone(work.plans[p]);
    for (size_t p = 0; p < work.planned; ++p) {
        const BonePose& pose = work.poses[p];
        const Bone& b = mesh.bones[static_cast<size_t>(work.plans[p].bone)];
        // Scale, then rotation, then translation, all in the bone's own frame.
        meshState.BoneMatrix(work.plans[p].bone) = PoseBoneMatrix(
            pose.scale, pose.rotation, pose.position, b.toBoneSpace, b.fromBoneSpace);
    }
    return walked;
}

[[gnu::always_inline]] inline bool SkeletalModelState::PoseWork::AddEvaluation(
    const Sampling& sampling, int32_t bone, const SkeletalMesh& mesh) {
    // A track masked out of the bone leaves it as a track without a bone track for it does.
    const float masked = sampling.mask ? sampling.mask[bone] : 1.0f;
    if (masked == 0.0f)
        return false;
    BoneTrackState* state = sampling.instance->TrackStateOfBone(mesh, bone);
    if (!state)
        return false;
    evaluations[evaluated] = {&state->cursors,       state->track,  state->layout,
                              state->sharedKeyTimes, sampling.time, &samples[evaluated]};
    // Unmasked, the weight as it is: a mask of ones changes no bit.
    weights[evaluated] = sampling.mask ? sampling.weight * masked : sampling.weight;
    ++evaluated;
    return true;
}

// The bone's overlays, then, unless they reach full weight (the weight Blend would sum up), its
// cycles.
void SkeletalModelState::PoseWork::PlanBone(int32_t bone, const SkeletalMesh& mesh) {
    BonePlan plan{bone, static_cast<uint32_t>(evaluated), 0, 0};
    float overlayWeight = 0.0f;
    for (size_t k = 0; k < overlaySamplings; ++k) {
        if (AddEvaluation(samplings[k], bone, mesh)) {
            const float w = weights[evaluated - 1];
            overlayWeight = overlayWeight == 0.0f ? w : overlayWeight + w;
        }
    }
    plan.cycles = static_cast<uint32_t>(evaluated);
    if (!(overlayWeight >= 1.0f)) {
        for (size_t k = overlaySamplings; k < samplings.size(); ++k)
            AddEvaluation(samplings[k], bone, mesh);
    }
    plan.end = static_cast<uint32_t>(evaluated);
    plans[planned++] = plan;
}

BonePose SkeletalModelState::PoseWork::BlendBone(const BonePlan& plan) const {
    BonePose pose;
    for (uint32_t e = plan.first; e < plan.cycles; ++e)
        BlendInto(pose, PoseOf(samples[e]), weights[e]);
    // Overlays that reach full weight leave the cycles unevaluated.
    if (pose.weight >= 1.0f) {
        pose.weight = 1.0f;
        pose.saturated = true;
    }
    if (!pose.saturated) {
        BonePose cycles;
        for (uint32_t e = plan.cycles; e < plan.end; ++e)
            BlendInto(cycles, PoseOf(samples[e]), weights[e]);
        BlendInto(pose, cycles, cycles.weight);
    }
    FillRest(pose);
    return pose;
}

}  // namespace kx::graphics
