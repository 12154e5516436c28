// A skeletal state's update against the walk as it reads on paper: bones posed recursively, each
// playing track's bone track found by a linear search, each channel evaluated on its own, every
// matrix product through the math types' operators, and every vertex and normal skinned one at
// a time. The rig is built to reach every shortcut the update takes: bones and tracks sharing a
// boneID (so bones share cursors), channels keyed together in mixed modes, keys out of time
// order (where a result depends on where the cursor was left), and vertex and normal lists that
// are unsorted, overlapping and repeated. Results must agree bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using kx::math::Mat33;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;
using kx::test::LinkBones;

// A fixed sequence, the same on every platform.
struct Numbers {
    uint32_t state;

    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    int Below(int n) { return static_cast<int>((Next() >> 8) % static_cast<uint32_t>(n)); }
    float In(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(Next() >> 8) / 16777216.0f;
    }
    V3 Point(float r) { return V3(In(-r, r), In(-r, r), In(-r, r)); }
};

constexpr uint32_t kBoneIDs = 4;  // few, so that bones and tracks share them

SkeletalMesh Rig(Numbers& n) {
    SkeletalMesh mesh;
    const int vertices = 24, normals = 20, bones = 9;
    for (int v = 0; v < vertices; ++v) {
        mesh.positions.push_back(n.Point(2));
        std::vector<int32_t> list;
        for (int k = n.Below(4); k > 0; --k) list.push_back(n.Below(normals));
        mesh.vertexNormalLists.push_back(list);
    }
    for (int i = 0; i < normals; ++i) mesh.normals.push_back(n.Point(1));
    mesh.bones.resize(bones);
    std::vector<int32_t> parents(bones, -1);
    for (int32_t b = 1; b < bones; ++b) parents[b] = n.Below(b);
    LinkBones(mesh.bones, parents);
    for (Bone& bone : mesh.bones) {
        bone.boneID = 1 + n.Below(kBoneIDs);
        bone.origin = n.Point(1);
        bone.target = bone.origin + V3(n.In(-1, 1), n.In(-1, 1), n.In(0.2f, 1));
        bone.upPoint = bone.origin + V3(n.In(-1, 1), n.In(0.2f, 1), n.In(-1, 1));
        bone.toBoneSpace = Mat44::LookAt(bone.origin, bone.target, bone.upPoint);
        bone.fromBoneSpace = bone.toBoneSpace.RigidInverse();
        // A run with a stray index or two: unsorted, overlapping other bones, sometimes twice.
        const int first = n.Below(vertices);
        for (int k = n.Below(9); k > 0; --k)
            bone.vertices.push_back(n.Below(4) == 0 ? n.Below(vertices) : (first + k) % vertices);
    }
    return mesh;
}

std::vector<MotionKey> Keys(Numbers& n, const std::vector<float>& times, int mode) {
    std::vector<MotionKey> keys(times.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        keys[k].time = times[k];
        keys[k].value = n.In(-2, 2);
        const int m = mode < 0 ? n.Below(4) : mode;
        keys[k].flags = static_cast<uint8_t>(m << kKeyModeShift);
    }
    ComputeTangents(keys);
    return keys;
}

std::vector<float> Times(Numbers& n) {
    std::vector<float> times;
    float t = n.In(-0.1f, 0.2f);
    for (int k = 1 + n.Below(6); k > 0; --k) {
        t += n.Below(5) == 0 ? 0.0f : n.In(0.05f, 0.6f);
        times.push_back(n.Below(8) == 0 ? t - n.In(0.1f, 0.5f) : t);  // now and then out of order
    }
    return times;
}

// Half the tracks key all channels together (each channel in a mode of its own, or all in one).
BoneTrack RandomTrack(Numbers& n) {
    BoneTrack track;
    track.boneID = 1 + n.Below(kBoneIDs);
    const bool together = n.Below(2) == 0;
    const std::vector<float> shared = Times(n);
    const int mode = n.Below(5) - 1;
    for (auto& channel : track.channels) {
        if (n.Below(6) != 0)
            channel = Keys(n, together ? shared : Times(n), mode);
    }
    return track;
}

// The walk as written: the first matching bone track by a linear search, each channel alone.
class ReferencePose {
  public:
    struct Sample {
        V3 position;
        V3 scale{1, 1, 1};
        Quat rotation;
        float weight = 0;
    };

    const SkeletalModelState& state;
    const SkeletalMesh& mesh;
    std::map<const BoneTrack*, TrackCursors>& cursors;
    std::vector<Mat44> nodes;

    ReferencePose(const SkeletalModelState& state_, const SkeletalMesh& mesh_,
                  std::map<const BoneTrack*, TrackCursors>& cursors_)
        : state(state_), mesh(mesh_), cursors(cursors_), nodes(mesh_.bones.size()) {
        Pose(0);
    }

  private:
    static void Blend(Sample& a, const Sample& q, float w) {
        if (a.weight == 0) {
            a = q;
            a.weight = w;
            return;
        }
        const float d = w / (a.weight + w);
        a.weight = a.weight + w;
        a.position = a.position + (q.position - a.position) * d;
        a.scale = a.scale + (q.scale - a.scale) * d;
        a.rotation = kx::math::Slerp(a.rotation, q.rotation, d);
    }

    template <typename TrackList, typename TimeOf>
    void BlendTracks(const TrackList& tracks, uint32_t boneID, Sample& into, TimeOf timeOf) {
        for (const auto& t : tracks) {
            const auto* motion = static_cast<SkeletalMotion*>(t.motionInstance->motion);
            for (const BoneTrack& bt : motion->boneTracks) {
                if (bt.boneID != boneID)
                    continue;
                const TrackSample s = EvaluateBoneTrack(cursors[&bt], bt, timeOf(t));
                Blend(into, {s.position, s.scale, s.rotation}, t.GetWeight());
                break;
            }
        }
    }

    void Pose(int32_t b) {
        for (; b != -1; b = mesh.bones[b].nextSibling) {
            const Bone& bone = mesh.bones[b];
            Sample p;
            BlendTracks(state.overlayTracks, bone.boneID, p,
                        [](const Track& t) { return t.motionTime; });
            const bool saturated = p.weight >= 1;
            if (saturated)
                p.weight = 1;
            if (!saturated) {
                Sample c;
                BlendTracks(state.cycleTracks, bone.boneID, c, [this](const Track& t) {
                    return t.GetLength() * (state.cycleClock / state.cycleLength);
                });
                Blend(p, c, c.weight);
            }
            if (p.weight < 1) {
                const float r = 1 - p.weight;
                p.position = p.position + (V3(0, 0, 0) - p.position) * r;
                p.scale = p.scale + (V3(1, 1, 1) - p.scale) * r;
                p.rotation = kx::math::Slerp(p.rotation, Quat(), r);
            }
            Mat44 m;
            m(0, 0) = p.scale.x;
            m(1, 1) = p.scale.y;
            m(2, 2) = p.scale.z;
            m = m * Mat44(p.rotation);
            m.SetTranslation(p.position);
            nodes[b] = bone.toBoneSpace * m * bone.fromBoneSpace;
            if (bone.firstChild != -1)
                Pose(bone.firstChild);
        }
    }
};

void ReferenceSkin(const SkeletalMesh& mesh, const std::vector<Mat44>& nodes, int32_t b,
                   const Mat44& parent, std::vector<V3>& positions, std::vector<V3>& normals) {
    for (; b != -1; b = mesh.bones[b].nextSibling) {
        const Mat44 w = nodes[b] * parent;
        const Mat33 r(w.GetRow(0), w.GetRow(1), w.GetRow(2));
        for (int32_t v : mesh.bones[b].vertices) {
            positions[v] = positions[v] * w;
            for (int32_t i : mesh.vertexNormalLists[v]) normals[i] = normals[i] * r;
        }
        if (mesh.bones[b].firstChild != -1)
            ReferenceSkin(mesh, nodes, mesh.bones[b].firstChild, w, positions, normals);
    }
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(SkeletalPose, UpdateGivesTheBitsOfTheWalkAsWritten) {
    int sharedTracks = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        Numbers n{seed};
        SkeletalMesh mesh = Rig(n);
        SkeletalModel model;
        model.AddMesh(&mesh);
        std::vector<std::unique_ptr<SkeletalMotion>> motions;
        for (uint32_t m = 0; m < 3; ++m) {
            auto motion = std::make_unique<SkeletalMotion>();
            motion->id = 100 + m;
            motion->length = n.In(0.5f, 2.5f);
            motion->motionType = m == 2 ? OVERLAY : CYCLE;
            for (int t = 0; t < 5; ++t) motion->boneTracks.push_back(RandomTrack(n));
            for (const BoneTrack& t : motion->boneTracks) sharedTracks += SharesKeyTimes(t);
            model.AddMotion(motion.get());
            motions.push_back(std::move(motion));
        }
        SkeletalModelState state(&model);
        ASSERT_TRUE(state.SetIdleTrack(TrackData(100, CYCLE, 1, 1.5f)));
        for (uint32_t m = 0; m < 3; ++m) {
            ASSERT_TRUE(state.AddTrack(
                TrackData(100 + m, DEFAULT, 1, n.In(0.5f, 2), n.In(0.1f, 0.6f), 0.3f)));
        }
        std::map<const BoneTrack*, TrackCursors> cursors;
        for (int frame = 0; frame < 12; ++frame) {
            const auto* out =
                static_cast<const SkeletalMeshState*>(state.Update(frame == 5 ? 0 : n.In(0, 0.3f)));
            ASSERT_NE(out, nullptr);
            const ReferencePose pose(state, mesh, cursors);
            std::vector<V3> positions = mesh.positions, normals = mesh.normals;
            ReferenceSkin(mesh, pose.nodes, 0, Mat44(), positions, normals);
            for (size_t b = 0; b < mesh.bones.size(); ++b) {
                ASSERT_EQ(std::memcmp(&out->boneNodes[b].matrix, &pose.nodes[b], sizeof(Mat44)), 0)
                    << "frame " << frame << ", bone " << b;
            }
            ASSERT_TRUE(SameBits(out->positions, positions)) << "frame " << frame;
            ASSERT_TRUE(SameBits(out->normals, normals)) << "frame " << frame;
        }
    }
    EXPECT_GT(sharedTracks, 0);  // the rigs reach the channels' shared search
}

}  // namespace
