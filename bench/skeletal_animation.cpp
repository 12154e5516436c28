// The skeletal animation hot paths beside a peer in the same run: km2 loading (Km2Load/kx),
// channel evaluation at advancing times (Channel/kx), and one character frame, posing and
// skinning a 60-bone, 5000-vertex character (every vertex with its normal, 30 keys per channel)
// that plays an idle, two cycles and an overlay (Character/kx), beside Cal3D 0.11 doing the same
// character: its mixer with the two cycles blended and the overlay as an action, and CPU
// skinning of every vertex and normal with one influence each (Character/cal3d), and beside
// ozz-animation 0.16 when bench/ found its source (Character/ozz: the two cycles sampled and
// blended, the overlay as an additive layer, LocalToModelJob and SkinningJob; ozz samples linear
// keys where the engine solves cubic ones). CharacterPose/kx and CharacterPose/ozz time the pose
// alone: tracks, curves, blend and bone matrices, without the skin; their walkKB counters give
// the memory each holds for the walk (kx: keys and prepared layout). The same
// character once more with four weighted influences on every vertex (WeightedCharacter/kx and
// WeightedCharacter/cal3d, its physique blending the four).
#include <benchmark/benchmark.h>
#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crowd.h"
#include "graphics/track_data.h"
#include "skeletal/bone_mask.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "skeletal/sockets.h"
#include "support/scratch_dir.h"
#include "support/skeletal_fixture.h"

#ifdef KX_BENCH_OZZ
#include <ozz/animation/offline/animation_builder.h>
#include <ozz/animation/offline/raw_animation.h>
#include <ozz/animation/offline/raw_skeleton.h>
#include <ozz/animation/offline/skeleton_builder.h>
#include <ozz/animation/runtime/animation.h>
#include <ozz/animation/runtime/blending_job.h>
#include <ozz/animation/runtime/local_to_model_job.h>
#include <ozz/animation/runtime/sampling_job.h>
#include <ozz/animation/runtime/skeleton.h>
#include <ozz/base/maths/simd_math.h>
#include <ozz/base/maths/soa_transform.h>
#include <ozz/geometry/runtime/skinning_job.h>
#endif

namespace {

using namespace kx::graphics;
namespace fs = std::filesystem;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

constexpr int kBones = 60;
constexpr int kVertices = 5000;
constexpr int kKeys = 30;
constexpr float kFrame = 1.0f / 60.0f;

// The character's motions: the idle and the two cycles move every bone, the overlay (a gesture)
// the last quarter of them.
struct Clip {
    const char* name;
    float length;
    MotionEnum type;
    int firstBone;
};
constexpr Clip kClips[] = {
    {"idle", 2.0f, CYCLE, 0},
    {"walk", 1.2f, CYCLE, 0},
    {"run", 0.8f, CYCLE, 0},
    {"wave", 3.0f, OVERLAY, kBones * 3 / 4},
};
constexpr int kIdle = 0, kWalk = 1, kRun = 2, kWave = 3;

// Bone b hangs under bone (b - 1) / 3: a bushy tree four levels deep.
int ParentOf(int b) {
    return b == 0 ? -1 : (b - 1) / 3;
}

int BoneOfVertex(int v) {
    return v * kBones / kVertices;
}

// The weighted character's influences on vertex v: its own bone, its parent's and the next two,
// heaviest first.
struct Influence {
    int bone;
    float weight;
};
constexpr int kWeighted = 4;
std::array<Influence, kWeighted> InfluencesOfVertex(int v) {
    const int b = BoneOfVertex(v);
    return {{{b, 0.4f},
             {ParentOf(b) < 0 ? 1 : ParentOf(b), 0.3f},
             {(b + 1) % kBones, 0.2f},
             {(b + 2) % kBones, 0.1f}}};
}

std::string BoneName(int b) {
    return "bone" + std::to_string(b);
}

V3 BoneOrigin(int b) {
    return V3(0.1f * static_cast<float>(b % 7), 0.2f * static_cast<float>(b / 7), 0.05f * b);
}

// The pose of bone b in clip c at key k: a small move and a turn that wander with the key.
V3 KeyPosition(int c, int b, int k) {
    const float a = 0.3f * static_cast<float>(k + c + b);
    return V3(0.05f * std::sin(a), 0.05f * std::cos(a), 0.02f * std::sin(2 * a));
}
Quat KeyRotation(int c, int b, int k) {
    const float a = 0.2f * static_cast<float>(k) + 0.1f * static_cast<float>(b + c);
    return Quat(Normalized(V3(std::sin(a), 1.0f, std::cos(a))), 25.0f * std::sin(a), true);
}
float KeyTime(const Clip& clip, int k) {
    return kx::test::EvenKeyTime(clip.length, k, kKeys);
}

std::unique_ptr<SkeletalMotion> KxMotion(int c) {
    const Clip& clip = kClips[c];
    auto motion = kx::test::NamedMotion(clip.name, clip.length, clip.type);
    motion->SetDefaultLengths();
    for (int b = clip.firstBone; b < kBones; ++b) {
        motion->boneTracks.push_back(
            kx::test::KeyedTrack(BoneName(b), clip.length, kKeys, [&](int k, int ch) {
                const V3 p = KeyPosition(c, b, k);
                const Quat q = KeyRotation(c, b, k);
                const float scale = 1.0f + 0.02f * std::sin(0.5f * static_cast<float>(k));
                const float values[CHANNEL_COUNT] = {p.x,   p.y, p.z, scale, scale,
                                                     scale, q.x, q.y, q.z,   q.w};
                return values[ch];
            }));
    }
    return motion;
}

// Scattered: vertex v on bone v mod kBones, so that every bone's vertices come in runs of one.
int ScatteredBoneOfVertex(int v) {
    return v % kBones;
}

// The vertices of each bone come in one run, as exporters write them, and lie near its origin;
// each has its own normal. With `influences` 4, every vertex has the weights of
// InfluencesOfVertex. `scattered` puts vertex v on ScatteredBoneOfVertex(v) instead.
std::unique_ptr<SkeletalMesh> KxMesh(int influences = 1, bool scattered = false) {
    auto mesh = std::make_unique<SkeletalMesh>();
    std::vector<int32_t> parents;
    for (int b = 0; b < kBones; ++b) {
        Bone& bone = mesh->bones.emplace_back(kx::test::NamedBone(BoneName(b)));
        bone.origin = BoneOrigin(b);
        bone.target = bone.origin + V3(0, 1, 0);
        bone.upPoint = bone.origin + V3(0, 0, 1);
        bone.toBoneSpace = Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
        bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
        parents.push_back(ParentOf(b));
    }
    kx::test::LinkBones(mesh->bones, parents);
    for (int v = 0; v < kVertices; ++v) {
        const int b = scattered ? ScatteredBoneOfVertex(v) : BoneOfVertex(v);
        kx::test::AddVertex(*mesh, BoneOrigin(b) + V3(0.01f * (v % 13), 0.3f, 0.01f * (v % 7)),
                            Normalized(V3(0.1f * (v % 5), 1.0f, 0.2f)), b);
        if (influences == 1)
            continue;
        VertexInfluences& in = mesh->influences.emplace_back();
        in.count = kWeighted;
        for (int k = 0; k < kWeighted; ++k) {
            in.bone[k] = InfluencesOfVertex(v)[k].bone;
            in.weight[k] = InfluencesOfVertex(v)[k].weight;
        }
    }
    return mesh;
}

// The engine's character: one mesh, the four motions, and a state playing them.
struct KxCharacter {
    std::unique_ptr<SkeletalMesh> mesh;
    std::vector<std::unique_ptr<SkeletalMotion>> motions;
    SkeletalModel model;
    std::unique_ptr<SkeletalModelState> state;

    explicit KxCharacter(int influences = 1, bool scattered = false)
        : mesh(KxMesh(influences, scattered)) {
        model.AddMesh(mesh.get());
        for (int c = 0; c < 4; ++c) {
            motions.push_back(KxMotion(c));
            model.AddMotion(motions.back().get());
        }
        state = std::make_unique<SkeletalModelState>(&model);
        state->SetIdleTrack(TrackData(motions[kIdle]->id, CYCLE));
        state->AddTrack(TrackData(motions[kWalk]->id, CYCLE));
        state->AddTrack(TrackData(motions[kRun]->id, CYCLE));
        StartWave();
    }
    void StartWave() { state->AddTrack(TrackData(motions[kWave]->id, OVERLAY, 1, 1, 0.3f, 0.3f)); }
    const MeshState* Frame() {
        if (state->overlayTracks.empty())
            StartWave();
        return state->Update(kFrame);
    }
};

// Characters of one model (mesh and motions shared), each playing like KxCharacter, a few
// milliseconds apart, advanced by one batch update per frame. Without `skin`, each only poses:
// its bone world matrices, the palette a GPU skins from, and no vertex moved.
struct KxCrowd {
    KxCharacter first;  // its model, mesh and motions serve the whole crowd
    std::vector<std::unique_ptr<SkeletalModelState>> owned;
    std::vector<ModelState*> states;

    explicit KxCrowd(int characters, bool skin = true) {
        for (int i = 0; i < characters; ++i) {
            auto state = std::make_unique<SkeletalModelState>(&first.model);
            state->meshStates[0]->skinVertices = skin;
            state->SetIdleTrack(TrackData(first.motions[kIdle]->id, CYCLE));
            state->AddTrack(TrackData(first.motions[kWalk]->id, CYCLE));
            state->AddTrack(TrackData(first.motions[kRun]->id, CYCLE));
            StartWave(*state);
            state->Update(0.003f * static_cast<float>(i % 100));
            states.push_back(state.get());
            owned.push_back(std::move(state));
        }
    }
    void StartWave(SkeletalModelState& state) {
        state.AddTrack(TrackData(first.motions[kWave]->id, OVERLAY, 1, 1, 0.3f, 0.3f));
    }
    // The waves that ended start again, as KxCharacter::Frame does for one character.
    void RestartWaves() {
        for (auto& state : owned) {
            if (state->overlayTracks.empty())
                StartWave(*state);
        }
    }
};

// The same character for Cal3D: bones with the same tree, translations and keys (Cal3D keys
// carry a translation and a rotation, no scale), one submesh whose vertices each have one
// influence of weight 1, or the weighted character's four.
struct CalCharacter {
    std::unique_ptr<CalCoreModel> core = std::make_unique<CalCoreModel>("character");
    std::unique_ptr<CalModel> model;
    int animations[4] = {};
    std::vector<float> buffer = std::vector<float>(static_cast<size_t>(kVertices) * 6);

    explicit CalCharacter(int influences = 1) {
        auto* skeleton = new CalCoreSkeleton();
        for (int b = 0; b < kBones; ++b) {
            auto* bone = new CalCoreBone(BoneName(b));
            bone->setParentId(ParentOf(b));
            const V3 local =
                ParentOf(b) < 0 ? BoneOrigin(b) : BoneOrigin(b) - BoneOrigin(ParentOf(b));
            bone->setTranslation(CalVector(local.x, local.y, local.z));
            bone->setRotation(CalQuaternion(0, 0, 0, 1));
            const V3 o = BoneOrigin(b);
            bone->setTranslationBoneSpace(CalVector(-o.x, -o.y, -o.z));
            bone->setRotationBoneSpace(CalQuaternion(0, 0, 0, 1));
            bone->setCoreSkeleton(skeleton);
            const int id = skeleton->addCoreBone(bone);
            skeleton->mapCoreBoneName(id, BoneName(b));
            if (ParentOf(b) >= 0)
                skeleton->getCoreBone(ParentOf(b))->addChildId(id);
        }
        skeleton->calculateState();
        core->setCoreSkeleton(skeleton);
        for (int c = 0; c < 4; ++c) animations[c] = core->addCoreAnimation(Animation(c));
        core->addCoreMesh(Mesh(influences));
        model = std::make_unique<CalModel>(core.get());
        model->attachMesh(0);
        model->disableInternalData();
        model->getMixer()->blendCycle(animations[kWalk], 0.5f, 0.0f);
        model->getMixer()->blendCycle(animations[kRun], 0.5f, 0.0f);
        StartWave();
        model->update(0.0f);
    }
    void StartWave() { model->getMixer()->executeAction(animations[kWave], 0.3f, 0.3f); }

    static CalCoreAnimation* Animation(int c) {
        const Clip& clip = kClips[c];
        auto* animation = new CalCoreAnimation();
        animation->setName(clip.name);
        animation->setDuration(clip.length);
        for (int b = clip.firstBone; b < kBones; ++b) {
            auto* track = new CalCoreTrack();
            track->create();
            track->setCoreBoneId(b);
            const V3 base =
                ParentOf(b) < 0 ? BoneOrigin(b) : BoneOrigin(b) - BoneOrigin(ParentOf(b));
            for (int k = 0; k < kKeys; ++k) {
                auto* key = new CalCoreKeyframe();
                key->create();
                key->setTime(KeyTime(clip, k));
                const V3 p = base + KeyPosition(c, b, k);
                const Quat q = KeyRotation(c, b, k);
                key->setTranslation(CalVector(p.x, p.y, p.z));
                key->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
                track->addCoreKeyframe(key);
            }
            animation->addCoreTrack(track);
        }
        return animation;
    }

    static CalCoreMesh* Mesh(int influences) {
        const std::unique_ptr<SkeletalMesh> kx = KxMesh();
        auto* submesh = new CalCoreSubmesh();
        submesh->reserve(kVertices, 0, 0, 0);
        submesh->setLodCount(1);
        for (int v = 0; v < kVertices; ++v) {
            CalCoreSubmesh::Vertex vertex;
            vertex.position = CalVector(kx->positions[v].x, kx->positions[v].y, kx->positions[v].z);
            vertex.normal = CalVector(kx->normals[v].x, kx->normals[v].y, kx->normals[v].z);
            vertex.collapseId = -1;
            vertex.faceCollapseCount = 0;
            if (influences == 1) {
                vertex.vectorInfluence.push_back({BoneOfVertex(v), 1.0f});
            } else {
                for (const Influence& i : InfluencesOfVertex(v))
                    vertex.vectorInfluence.push_back({i.bone, i.weight});
            }
            submesh->setVertex(v, vertex);
        }
        auto* mesh = new CalCoreMesh();
        mesh->addCoreSubmesh(submesh);
        return mesh;
    }

    const float* Frame() {
        if (model->getMixer()->getAnimationActionList().empty())
            StartWave();
        model->update(kFrame);
        CalSubmesh* submesh = model->getMesh(0)->getSubmesh(0);
        model->getPhysique()->calculateVerticesAndNormals(submesh, buffer.data());
        return buffer.data();
    }
};

void ReportCharacter(benchmark::State& state) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["bones"] = benchmark::Counter(frames * kBones, benchmark::Counter::kIsRate);
    state.counters["vertices"] =
        benchmark::Counter(frames * kVertices, benchmark::Counter::kIsRate);
}

// A character that stood still would be measured doing less than it should.
bool Moved(const float* skinned, const SkeletalMesh& bind) {
    for (int v = 0; v < kVertices; ++v) {
        if (std::fabs(skinned[3 * v] - bind.positions[v].x) > 1e-3f)
            return true;
    }
    return false;
}

template <int Influences>
void BM_CharacterKx(benchmark::State& state) {
    KxCharacter character(Influences);
    for (auto _ : state) {
        benchmark::DoNotOptimize(character.Frame());
        benchmark::ClobberMemory();
    }
    const auto* mesh = static_cast<const SkeletalMeshState*>(character.Frame());
    if (!Moved(&mesh->positions[0].x, *character.mesh) || character.state->cycleTracks.size() != 2)
        state.SkipWithError("the character does not play");
    ReportCharacter(state);
}
BENCHMARK(BM_CharacterKx<1>)->Name("Character/kx")->Unit(benchmark::kMicrosecond);

// The same character with its gesture masked to the subtree of the root's first child, the
// root's motion (travel and turn) taken out of the pose and reported, both, or both with
// IkCharacter/kx's chain: against Character/kx, what partial blending, root motion and IK cost
// a frame.
template <bool Masked, bool RootMotion, bool Ik = false>
void BM_CharacterKxExtras(benchmark::State& state) {
    KxCharacter character;
    if (Masked) {
        BoneMask mask(*character.mesh);
        const int32_t top = character.mesh->bones[0].firstChild;
        if (top < 0 || !mask.SetSubtree(character.mesh->bones[static_cast<size_t>(top)].name) ||
            !character.state->SetTrackMask(character.motions[kWave]->id, mask)) {
            state.SkipWithError("no mask");
            return;
        }
    }
    character.state->SetRootMotion(RootMotion, true);
    const int32_t chain = Ik ? character.state->ik.AddTwoBone(*character.mesh, 1, 4, 13) : -1;
    const V3 centre = BoneOrigin(13) + V3(0.1f, -0.1f, 0.2f);
    int frame = 0;
    kx::math::Mat44 socket;
    for (auto _ : state) {
        if (Ik) {
            const float a = 0.05f * static_cast<float>(frame++);
            character.state->ik.SetTarget(chain, centre + V3(std::cos(a), std::sin(a), 0) * 0.1f,
                                          1);
        }
        benchmark::DoNotOptimize(character.Frame());
        if (Ik)
            benchmark::DoNotOptimize(
                kx::graphics::SocketMatrix(*character.state->meshStates[0], 13, socket));
        benchmark::ClobberMemory();
    }
    if (Ik && chain < 0)
        state.SkipWithError("the chain is no chain");
    const auto* mesh = static_cast<const SkeletalMeshState*>(character.Frame());
    if (!Moved(&mesh->positions[0].x, *character.mesh) || character.state->cycleTracks.size() != 2)
        state.SkipWithError("the character does not play");
    ReportCharacter(state);
}
BENCHMARK(BM_CharacterKxExtras<true, false>)
    ->Name("Character/kx_mask")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterKxExtras<false, true>)
    ->Name("Character/kx_root_motion")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterKxExtras<true, true>)
    ->Name("Character/kx_mask_root_motion")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterKxExtras<true, true, true>)
    ->Name("Character/kx_mask_root_motion_ik")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterKx<kWeighted>)->Name("WeightedCharacter/kx")->Unit(benchmark::kMicrosecond);

// The character with one two-bone IK chain (bones 1, 4 and 13, three levels of the tree) whose
// target circles in front of it, and the socket of the chain's end read after each frame: the
// cost of IK and sockets over Character/kx.
void BM_IkCharacterKx(benchmark::State& state) {
    KxCharacter character;
    const int32_t chain = character.state->ik.AddTwoBone(*character.mesh, 1, 4, 13);
    const V3 centre = BoneOrigin(13) + V3(0.1f, -0.1f, 0.2f);
    int frame = 0;
    kx::math::Mat44 socket;
    for (auto _ : state) {
        const float a = 0.05f * static_cast<float>(frame++);
        character.state->ik.SetTarget(chain, centre + V3(std::cos(a), std::sin(a), 0) * 0.1f, 1);
        benchmark::DoNotOptimize(character.Frame());
        benchmark::DoNotOptimize(
            kx::graphics::SocketMatrix(*character.state->meshStates[0], 13, socket));
        benchmark::ClobberMemory();
    }
    if (chain < 0)
        state.SkipWithError("the chain is no chain");
    ReportCharacter(state);
}
BENCHMARK(BM_IkCharacterKx)->Name("IkCharacter/kx")->Unit(benchmark::kMicrosecond);

template <int Influences>
void BM_CharacterCal3d(benchmark::State& state) {
    CalCharacter character(Influences);
    for (auto _ : state) {
        benchmark::DoNotOptimize(character.Frame());
        benchmark::ClobberMemory();
    }
    // Cal3D's buffer interleaves each position with its normal.
    const float* skinned = character.Frame();
    bool moved = false;
    const std::unique_ptr<SkeletalMesh> bind = KxMesh();
    for (int v = 0; v < kVertices && !moved; ++v)
        moved = std::fabs(skinned[6 * v] - bind->positions[v].x) > 1e-3f;
    if (!moved || character.model->getMixer()->getAnimationCycle().size() != 2)
        state.SkipWithError("the character does not play");
    ReportCharacter(state);
}
BENCHMARK(BM_CharacterCal3d<1>)->Name("Character/cal3d")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterCal3d<kWeighted>)
    ->Name("WeightedCharacter/cal3d")
    ->Unit(benchmark::kMicrosecond);

void BM_CrowdKx(benchmark::State& state) {
    static KxCrowd crowd(1000);
    static double oneCore = 0;
    kx::bench::RunCrowd(
        state, crowd.states, kFrame, [] { crowd.RestartWaves(); }, oneCore);
}
const bool kCrowdRegistered = (kx::bench::RegisterCrowd("Crowd/skeletal", BM_CrowdKx), true);

// One cubic channel of 30 keys evaluated at steadily advancing, wrapping times, as a playing
// track asks for it.
void BM_Channel(benchmark::State& state) {
    const std::unique_ptr<SkeletalMotion> walk = KxMotion(kWalk);
    const auto& keys = walk->boneTracks[5].channels[ROTATION_X];
    ChannelCursor cursor;
    float time = 0.0f;
    for (auto _ : state) {
        time += kFrame;
        if (time >= walk->length)
            time -= walk->length;
        benchmark::DoNotOptimize(EvaluateChannel(cursor, keys, time));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Channel)->Name("Channel/kx");

// The walk as a km2 file: 60 bone tracks of ten channels of 30 keys, tangents stored.
void BM_Km2Load(benchmark::State& state) {
    const kx::test::ScratchDir folder;
    const std::string path = folder.Path("walk.km2");
    const std::unique_ptr<SkeletalMotion> walk = KxMotion(kWalk);
    if (!SkeletalMotion::Save(path, walk.get())) {
        state.SkipWithError("cannot write the km2 file");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<SkeletalMotion> motion(SkeletalMotion::Load(path));
        if (!motion) {
            state.SkipWithError("the km2 file does not load");
            return;
        }
        benchmark::DoNotOptimize(motion.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(path)));
    state.counters["keys"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBones * kKeys * int{CHANNEL_COUNT},
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Km2Load)->Name("Km2Load/kx")->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The pose alone: the tracks advance and every bone gets its matrix, without the skin.
void BM_CharacterPoseKx(benchmark::State& state) {
    KxCharacter character;
    SkeletalMeshState& mesh = *character.state->meshStates[0];
    for (auto _ : state) {
        if (character.state->overlayTracks.empty())
            character.StartWave();
        character.state->UpdateTracks(kFrame);
        mesh.ResetBoneMatrices();
        benchmark::DoNotOptimize(character.state->PoseBones(0, mesh));
        benchmark::ClobberMemory();
    }
    ReportCharacter(state);
    // The walk's keys and the layout the pose made of them, beside ozz's walk.
    state.counters["walkKB"] = static_cast<double>(character.motions[kWalk]->Bytes()) / 1024.0;
}
BENCHMARK(BM_CharacterPoseKx)->Name("CharacterPose/kx")->Unit(benchmark::kMicrosecond);

#ifdef KX_BENCH_OZZ

namespace oz = ozz::animation;
namespace ozm = ozz::math;

// The same character for ozz-animation: the bone tree with Cal3D's translations from the parent,
// the same keys as linear tracks (translation, rotation and the engine's scale), walk and run
// blended half and half, the wave as an additive layer holding the overlay's moves as deltas,
// and the mesh's vertices and normals each on its one bone.
struct OzzCharacter {
    ozz::unique_ptr<oz::Skeleton> skeleton;
    ozz::unique_ptr<oz::Animation> walk, run, wave;
    std::vector<int> jointOfBone = std::vector<int>(kBones);
    std::vector<ozm::Float4x4> inverseBind;
    std::vector<uint16_t> joints;
    std::vector<float> positions, normals, outPositions, outNormals;
    oz::SamplingJob::Context contexts[3];
    std::vector<ozm::SoaTransform> locals[3], blended;
    std::vector<ozm::Float4x4> models, skinning;
    float times[3] = {};

    OzzCharacter() {
        BuildSkeleton();
        walk = BuildAnimation(kWalk);
        run = BuildAnimation(kRun);
        wave = BuildAnimation(kWave);
        const int soa = skeleton->num_soa_joints(), n = skeleton->num_joints();
        for (int i = 0; i < 3; ++i) {
            contexts[i].Resize(n);
            locals[i].resize(soa);
        }
        blended.resize(soa);
        models.resize(n);
        skinning.resize(n);
        inverseBind.resize(n);
        for (int b = 0; b < kBones; ++b) {
            const V3 o = BoneOrigin(b);
            inverseBind[jointOfBone[b]] = ozm::Float4x4::Translation(ozm::Float3(-o.x, -o.y, -o.z));
        }
        const std::unique_ptr<SkeletalMesh> mesh = KxMesh();
        for (int v = 0; v < kVertices; ++v) {
            joints.push_back(static_cast<uint16_t>(jointOfBone[BoneOfVertex(v)]));
            for (float f : {mesh->positions[v].x, mesh->positions[v].y, mesh->positions[v].z})
                positions.push_back(f);
            for (float f : {mesh->normals[v].x, mesh->normals[v].y, mesh->normals[v].z})
                normals.push_back(f);
        }
        outPositions.resize(positions.size());
        outNormals.resize(normals.size());
    }

    static V3 LocalOrigin(int b) {
        return ParentOf(b) < 0 ? BoneOrigin(b) : BoneOrigin(b) - BoneOrigin(ParentOf(b));
    }

    void BuildSkeleton() {
        oz::offline::RawSkeleton raw;
        std::vector<oz::offline::RawSkeleton::Joint*> placed(kBones);
        // Children are appended after all of a parent's siblings exist, so that the pointers
        // into each children vector stay put: bones in order of depth.
        raw.roots.resize(1);
        placed[0] = &raw.roots[0];
        std::vector<std::vector<int>> children(kBones);
        for (int b = 1; b < kBones; ++b) children[static_cast<size_t>(ParentOf(b))].push_back(b);
        std::vector<int> queue{0};
        for (size_t q = 0; q < queue.size(); ++q) {
            const int b = queue[q];
            auto& joint = *placed[static_cast<size_t>(b)];
            const V3 local = LocalOrigin(b);
            joint.name = BoneName(b).c_str();
            joint.transform = ozm::Transform::identity();
            joint.transform.translation = ozm::Float3(local.x, local.y, local.z);
            joint.children.resize(children[static_cast<size_t>(b)].size());
            for (size_t k = 0; k < children[static_cast<size_t>(b)].size(); ++k) {
                placed[static_cast<size_t>(children[static_cast<size_t>(b)][k])] = &joint.children[k];
                queue.push_back(children[static_cast<size_t>(b)][k]);
            }
        }
        skeleton = oz::offline::SkeletonBuilder()(raw);
        const auto names = skeleton->joint_names();
        for (int j = 0; j < skeleton->num_joints(); ++j)
            jointOfBone[static_cast<size_t>(std::stoi(std::string(names[j]).substr(4)))] = j;
    }

    ozz::unique_ptr<oz::Animation> BuildAnimation(int c) const {
        const Clip& clip = kClips[c];
        const bool additive = clip.type == OVERLAY;
        oz::offline::RawAnimation raw;
        raw.duration = clip.length;
        raw.name = clip.name;
        raw.tracks.resize(static_cast<size_t>(skeleton->num_joints()));
        for (int b = 0; b < kBones; ++b) {
            auto& track = raw.tracks[static_cast<size_t>(jointOfBone[static_cast<size_t>(b)])];
            const V3 base = additive ? V3(0, 0, 0) : LocalOrigin(b);
            if (b < clip.firstBone) {
                track.translations.push_back({0.0f, ozm::Float3(base.x, base.y, base.z)});
                continue;
            }
            for (int k = 0; k < kKeys; ++k) {
                const float t = KeyTime(clip, k);
                const V3 p = base + KeyPosition(c, b, k);
                const Quat q = KeyRotation(c, b, k);
                const float scale = 1.0f + 0.02f * std::sin(0.5f * static_cast<float>(k));
                track.translations.push_back({t, ozm::Float3(p.x, p.y, p.z)});
                track.rotations.push_back({t, ozm::Quaternion(q.x, q.y, q.z, q.w)});
                track.scales.push_back({t, ozm::Float3(additive ? 1.0f : scale)});
            }
        }
        return oz::offline::AnimationBuilder()(raw);
    }

    bool Sample(int i, const oz::Animation& animation) {
        times[i] += kFrame;
        if (times[i] >= animation.duration())
            times[i] -= animation.duration();
        oz::SamplingJob job;
        job.animation = &animation;
        job.context = &contexts[i];
        job.ratio = times[i] / animation.duration();
        job.output = ozz::make_span(locals[i]);
        return job.Run();
    }

    bool Pose() {
        if (!Sample(0, *walk) || !Sample(1, *run) || !Sample(2, *wave))
            return false;
        oz::BlendingJob::Layer layers[2], additive[1];
        for (int i = 0; i < 2; ++i) {
            layers[i].weight = 0.5f;
            layers[i].transform = ozz::make_span(locals[i]);
        }
        additive[0].weight = 1.0f;
        additive[0].transform = ozz::make_span(locals[2]);
        oz::BlendingJob blend;
        blend.layers = layers;
        blend.additive_layers = additive;
        blend.rest_pose = skeleton->joint_rest_poses();
        blend.output = ozz::make_span(blended);
        if (!blend.Run())
            return false;
        oz::LocalToModelJob ltm;
        ltm.skeleton = skeleton.get();
        ltm.input = ozz::make_span(blended);
        ltm.output = ozz::make_span(models);
        if (!ltm.Run())
            return false;
        for (size_t j = 0; j < models.size(); ++j) skinning[j] = models[j] * inverseBind[j];
        return true;
    }

    const float* Frame() {
        if (!Pose())
            return nullptr;
        ozz::geometry::SkinningJob skin;
        skin.vertex_count = kVertices;
        skin.influences_count = 1;
        skin.joint_matrices = ozz::make_span(skinning);
        skin.joint_indices = ozz::make_span(joints);
        skin.joint_indices_stride = sizeof(uint16_t);
        skin.in_positions = ozz::make_span(positions);
        skin.in_positions_stride = 3 * sizeof(float);
        skin.in_normals = ozz::make_span(normals);
        skin.in_normals_stride = 3 * sizeof(float);
        skin.out_positions = ozz::make_span(outPositions);
        skin.out_positions_stride = 3 * sizeof(float);
        skin.out_normals = ozz::make_span(outNormals);
        skin.out_normals_stride = 3 * sizeof(float);
        return skin.Run() ? outPositions.data() : nullptr;
    }
};

void BM_CharacterOzz(benchmark::State& state) {
    OzzCharacter character;
    for (auto _ : state) {
        benchmark::DoNotOptimize(character.Frame());
        benchmark::ClobberMemory();
    }
    const float* skinned = character.Frame();
    const std::unique_ptr<SkeletalMesh> bind = KxMesh();
    if (!skinned || !Moved(skinned, *bind))
        state.SkipWithError("the character does not play");
    ReportCharacter(state);
}
BENCHMARK(BM_CharacterOzz)->Name("Character/ozz")->Unit(benchmark::kMicrosecond);

void BM_CharacterPoseOzz(benchmark::State& state) {
    OzzCharacter character;
    for (auto _ : state) {
        benchmark::DoNotOptimize(character.Pose());
        benchmark::ClobberMemory();
    }
    if (!character.Pose())
        state.SkipWithError("the character does not pose");
    ReportCharacter(state);
    state.counters["walkKB"] = static_cast<double>(character.walk->size()) / 1024.0;
}
BENCHMARK(BM_CharacterPoseOzz)->Name("CharacterPose/ozz")->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

// The skin alone, and the floor it is measured against. Skin/kx skins the posed character again
// and again (its bone matrices held), Skin/kx_scattered the same for a mesh whose vertex v is on
// bone v mod 60 (runs of one); ScatteredCharacter/kx is that mesh's whole frame. Skin/floor and
// Skin/floor_scattered are plain AVX2 loops (no fused multiply-add) over the engine's own world
// matrices: eight vertices a register through each bone's runs of the engine's SkinPlan, and
// vertex by vertex with each one's bone; each is checked once to give the engine's bits, and
// does nothing else (no walk, no composing, no checks), which makes it the floor.
// Crowd/pose: ten thousand characters that only pose (skinVertices off: the palette a GPU
// skins from), one UpdateAll a frame; the goal is all of them within one 60 Hz frame.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KX_FLOOR 1
#define KX_FLOOR_AVX2 __attribute__((target("avx2")))
#else
#define KX_FLOOR 0
#endif

namespace {

struct PosedCharacter {
    KxCharacter character;
    SkeletalMeshState& mesh;

    explicit PosedCharacter(bool scattered)
        : character(1, scattered), mesh(*character.state->meshStates[0]) {
        character.Frame();
    }
};

void BM_SkinKx(benchmark::State& state, bool scattered) {
    PosedCharacter c(scattered);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.mesh.Skin());
        benchmark::ClobberMemory();
    }
    if (!c.mesh.Skin() || !Moved(&c.mesh.positions[0].x, *c.character.mesh))
        state.SkipWithError("the character does not skin");
    ReportCharacter(state);
}
BENCHMARK_CAPTURE(BM_SkinKx, grouped, false)->Name("Skin/kx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SkinKx, scattered, true)
    ->Name("Skin/kx_scattered")
    ->Unit(benchmark::kMicrosecond);

void BM_ScatteredCharacterKx(benchmark::State& state) {
    KxCharacter character(1, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(character.Frame());
        benchmark::ClobberMemory();
    }
    const auto* mesh = static_cast<const SkeletalMeshState*>(character.Frame());
    if (!Moved(&mesh->positions[0].x, *character.mesh))
        state.SkipWithError("the character does not play");
    ReportCharacter(state);
}
BENCHMARK(BM_ScatteredCharacterKx)->Name("ScatteredCharacter/kx")->Unit(benchmark::kMicrosecond);

#if KX_FLOOR
// Eight V3 at f as x, y and z registers: each 128-bit half holds four vectors (12 floats), the
// low half from f and the high half from f + 12, so that every shuffle stays inside its half.
struct Soa8 {
    __m256 x, y, z;
};

KX_FLOOR_AVX2 inline __m256 LoadHalves(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}
KX_FLOOR_AVX2 inline __m256 LoadHalves(const float* g) {
    return LoadHalves(g, g + 12);
}

KX_FLOOR_AVX2 inline Soa8 LoadSoa8(const float* f) {
    const __m256 a = LoadHalves(f), b = LoadHalves(f + 4), c = LoadHalves(f + 8);
    const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
    return {_mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0)),
            _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

KX_FLOOR_AVX2 inline void StoreSoa8(float* f, const Soa8& v) {
    const __m256 xy = _mm256_shuffle_ps(v.x, v.y, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 yz = _mm256_shuffle_ps(v.y, v.z, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 zx = _mm256_shuffle_ps(v.z, v.x, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 r[3] = {_mm256_shuffle_ps(xy, zx, _MM_SHUFFLE(2, 0, 2, 0)),
                         _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0)),
                         _mm256_shuffle_ps(zx, yz, _MM_SHUFFLE(3, 1, 3, 1))};
    for (int i = 0; i < 3; ++i) {
        _mm_storeu_ps(f + 4 * i, _mm256_castps256_ps128(r[i]));
        _mm_storeu_ps(f + 12 + 4 * i, _mm256_extractf128_ps(r[i], 1));
    }
}

// The skinning of one posed character, by the engine's world matrices, into arrays of its own.
struct SkinFloor {
    const SkeletalMesh& mesh;
    std::vector<Mat44> worlds;
    SkinPlan plan;
    std::vector<int32_t> boneOfVertex;  // each vertex's one bone, for the scattered floor
    std::vector<V3> positions, normals;

    explicit SkinFloor(const SkeletalMeshState& state)
        : mesh(*state.mesh),
          worlds(state.BoneWorlds().begin(), state.BoneWorlds().end()),
          plan(mesh),
          boneOfVertex(mesh.positions.size()),
          positions(mesh.positions.size()),
          normals(mesh.normals.size()) {
        for (size_t b = 0; b < mesh.bones.size(); ++b) {
            for (int32_t v : mesh.bones[b].vertices) boneOfVertex[v] = static_cast<int32_t>(b);
        }
    }

    template <bool Point>
    KX_FLOOR_AVX2 static void MoveRuns(const V3* from, V3* to, std::span<const IndexRun> runs,
                                       const Mat44& w) {
        __m256 m[4][3];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] = _mm256_set1_ps(w(r, c));
        }
        for (const IndexRun& run : runs) {
            int32_t i = 0;
            for (; i + 8 <= run.count; i += 8) {
                const Soa8 v = LoadSoa8(&from[run.first + i].x);
                __m256 o[3];
                for (int c = 0; c < 3; ++c) {
                    __m256 t = _mm256_mul_ps(v.x, m[0][c]);
                    t = _mm256_add_ps(t, _mm256_mul_ps(v.y, m[1][c]));
                    t = _mm256_add_ps(t, _mm256_mul_ps(v.z, m[2][c]));
                    o[c] = Point ? _mm256_add_ps(t, m[3][c]) : t;
                }
                StoreSoa8(&to[run.first + i].x, {o[0], o[1], o[2]});
            }
            for (; i < run.count; ++i) {
                const V3& p = from[run.first + i];
                to[run.first + i] = Point ? p * w : p * kx::math::Mat33(w);
            }
        }
    }

    KX_FLOOR_AVX2 void Runs() {
        const SkinPlanView view = plan.View();
        for (size_t b = 0; b < mesh.bones.size(); ++b) {
            MoveRuns<true>(
                mesh.positions.data(), positions.data(),
                view.vertexRuns.subspan(view.vertexRunStarts[b],
                                        view.vertexRunStarts[b + 1] - view.vertexRunStarts[b]),
                worlds[b]);
            MoveRuns<false>(
                mesh.normals.data(), normals.data(),
                view.normalRuns.subspan(view.normalRunStarts[b],
                                        view.normalRunStarts[b + 1] - view.normalRunStarts[b]),
                worlds[b]);
        }
    }

    // Vertex v and its normal v in one register, the position in the low half, each bone's rows
    // made once for both halves; the normal adds -0 where the position adds the translation.
    // Four floats read and written at each but the last: the fourth, written into the next
    // vertex, is written again by it.
    struct alignas(32) PairRows {
        __m256 r[4];
    };

    KX_FLOOR_AVX2 static inline __m256 MovePair(__m256 pair, const PairRows& w) {
        __m256 t = _mm256_mul_ps(_mm256_permute_ps(pair, 0x00), w.r[0]);
        t = _mm256_add_ps(t, _mm256_mul_ps(_mm256_permute_ps(pair, 0x55), w.r[1]));
        t = _mm256_add_ps(t, _mm256_mul_ps(_mm256_permute_ps(pair, 0xAA), w.r[2]));
        return _mm256_add_ps(t, w.r[3]);
    }

    KX_FLOOR_AVX2 void Gather() {
        const size_t n = positions.size();
        PairRows rows[kBones];
        for (int b = 0; b < kBones; ++b) {
            for (int r = 0; r < 4; ++r) {
                rows[b].r[r] =
                    _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&worlds[b].row[r].x));
            }
            rows[b].r[3] = _mm256_blend_ps(rows[b].r[3], _mm256_set1_ps(-0.0f), 0xF0);
        }
        const V3* from = mesh.positions.data();
        const V3* fromNormals = mesh.normals.data();
        V3* to = positions.data();
        V3* toNormals = normals.data();
        const int32_t* bones = boneOfVertex.data();
        size_t v = 0;
        for (; v + 1 < n; ++v) {
            const __m256 t = MovePair(LoadHalves(&from[v].x, &fromNormals[v].x), rows[bones[v]]);
            _mm_storeu_ps(&to[v].x, _mm256_castps256_ps128(t));
            _mm_storeu_ps(&toNormals[v].x, _mm256_extractf128_ps(t, 1));
        }
        for (; v < n; ++v) {
            const V3 &p = from[v], &q = fromNormals[v];
            const __m256 t =
                MovePair(_mm256_setr_ps(p.x, p.y, p.z, 0, q.x, q.y, q.z, 0), rows[bones[v]]);
            alignas(32) float out[8];
            _mm256_store_ps(out, t);
            to[v] = V3(out[0], out[1], out[2]);
            toNormals[v] = V3(out[4], out[5], out[6]);
        }
    }
};

void BM_SkinFloor(benchmark::State& state, bool scattered) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    PosedCharacter c(scattered);
    SkinFloor floor(c.mesh);
    auto run = [&] { scattered ? floor.Gather() : floor.Runs(); };
    run();
    if (floor.positions != c.mesh.positions || floor.normals != c.mesh.normals) {
        state.SkipWithError("the floor does not give the engine's bits");
        return;
    }
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(floor.positions.data());
        benchmark::ClobberMemory();
    }
    ReportCharacter(state);
}
BENCHMARK_CAPTURE(BM_SkinFloor, grouped, false)->Name("Skin/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SkinFloor, scattered, true)
    ->Name("Skin/floor_scattered")
    ->Unit(benchmark::kMicrosecond);
#endif

void BM_CrowdPose(benchmark::State& state) {
    static KxCrowd crowd(10000, false);
    static double oneCore = 0;
    kx::bench::RunCrowd(
        state, crowd.states, kFrame, [] { crowd.RestartWaves(); }, oneCore);
}
const bool kCrowdPoseRegistered = (kx::bench::RegisterCrowd("Crowd/pose", BM_CrowdPose), true);

}  // namespace
