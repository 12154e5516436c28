// Edits of the motions a state is playing, each followed by KeysChanged: the state plays on from
// the motions as they are now, bit for bit as a state made after the edit, and reads nothing of
// them as they were (the sanitizer build catches a read of a track list that moved).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/functions.h"
#include "graphics/track_data.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::io::functions::ComputeID;
using kx::math::V3;

// Cubic keys over 2 s, a turn about every axis and a move on every position channel; `shift`
// makes tracks differ.
BoneTrack Swinging(const std::string& bone, float shift) {
    return KeyedTrack(bone, 2.0f, 7, [shift](int k, int c) {
        return c == ROTATION_W ? 1.0f : 0.3f * std::sin(0.9f * static_cast<float>(k + c) + shift);
    });
}

// root with the children arm and leg, two vertices each.
SkeletalMesh BodyMesh() {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root"), NamedBone("arm"), NamedBone("leg")};
    LinkBones(mesh.bones, {-1, 0, 0});
    for (int32_t b = 0; b < 3; ++b) {
        for (int v = 0; v < 2; ++v) {
            const auto x = static_cast<float>(b + 1);
            AddVertex(mesh, V3(x, static_cast<float>(v), 0.5f), V3(0, 1, 0), b);
        }
    }
    return mesh;
}

// The walk (a cycle) and the wave (an overlay, half way through its attack for most of the
// play), both moving root and arm.
struct Body {
    SkeletalMesh mesh = BodyMesh();
    std::unique_ptr<SkeletalMotion> walk = NamedMotion("walk", 2.0f, CYCLE);
    std::unique_ptr<SkeletalMotion> wave = NamedMotion("wave", 8.0f, OVERLAY);
    SkeletalModel model;

    Body() {
        walk->boneTracks = {Swinging("root", 0.0f), Swinging("arm", 1.0f)};
        wave->boneTracks = {Swinging("arm", 2.0f), Swinging("root", 3.0f)};
        model.AddMesh(&mesh);
        model.AddMotion(walk.get());
        model.AddMotion(wave.get());
    }
    std::unique_ptr<SkeletalModelState> Playing() {
        auto state = std::make_unique<SkeletalModelState>(&model);
        EXPECT_TRUE(state->AddTrack(TrackData(walk->id, CYCLE)));
        EXPECT_TRUE(state->AddTrack(TrackData(wave->id, OVERLAY, 1, 1, 2.0f, 1.0f)));
        return state;
    }
};

// What one update shows: every node matrix and skinned position.
std::vector<float> Frame(const MeshState* out) {
    const auto& mesh = *static_cast<const SkeletalMeshState*>(out);
    std::vector<float> frame;
    for (const BoneNode& node : mesh.boneNodes) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) frame.push_back(node.matrix(r, c));
        }
    }
    for (const V3& p : mesh.positions) frame.insert(frame.end(), {p.x, p.y, p.z});
    return frame;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct MotionEdit {
    const char* name;
    std::function<void(std::vector<BoneTrack>&)> apply;
};

const MotionEdit kEdits[] = {
    {"a track added, the list moved",
     [](std::vector<BoneTrack>& tracks) {
         tracks.shrink_to_fit();
         tracks.push_back(Swinging("leg", 4.0f));
     }},
    {"the last track removed, the list moved",
     [](std::vector<BoneTrack>& tracks) {
         tracks.pop_back();
         tracks.shrink_to_fit();
     }},
    {"a track put first",
     [](std::vector<BoneTrack>& tracks) { tracks.insert(tracks.begin(), Swinging("leg", 5.0f)); }},
    {"the first track removed",
     [](std::vector<BoneTrack>& tracks) { tracks.erase(tracks.begin()); }},
    {"every track removed",
     [](std::vector<BoneTrack>& tracks) {
         tracks.clear();
         tracks.shrink_to_fit();
     }},
    {"the first track drives another bone",
     [](std::vector<BoneTrack>& tracks) {
         tracks[0].name = "leg";
         tracks[0].boneID = ComputeID("leg");
     }},
    {"a channel emptied",
     [](std::vector<BoneTrack>& tracks) {
         for (BoneTrack& track : tracks) {
             track.channels[POSITION_X].clear();
             track.channels[POSITION_X].shrink_to_fit();
         }
     }},
    {"keys appended",
     [](std::vector<BoneTrack>& tracks) {
         for (BoneTrack& track : tracks) {
             std::vector<MotionKey>& keys = track.channels[ROTATION_X];
             MotionKey last = keys.back();
             last.time += 1.0f;
             last.value = -0.5f;
             keys.push_back(last);
             ComputeTangents(keys);
         }
     }},
    {"values moved, times kept",
     [](std::vector<BoneTrack>& tracks) {
         for (BoneTrack& track : tracks) {
             for (int c = POSITION_X; c < SCALE_X; ++c) {
                 for (MotionKey& key : track.channels[c]) key.value += 1.0f;
             }
         }
     }},
};

// The first update after the edit repeats the time of the one before it (a step of 0), so that
// no cursor can answer from what it cached of the old keys.
const float kBefore[] = {0.1f, 0.1f, 0.25f, 0.1f, 0.1f};
const float kAfter[] = {0.0f, 0.1f, 0.13f, 0.7f, 0.1f};

TEST(PlayingMotionEdit, StatePlaysOnAsOneMadeAfterTheEdit) {
    for (const MotionEdit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        Body body;
        std::unique_ptr<SkeletalModelState> playing = body.Playing();
        std::vector<std::vector<float>> got, want;
        for (float dtime : kBefore) got = {Frame(playing->Update(dtime))};
        for (SkeletalMotion* motion : {body.walk.get(), body.wave.get()}) {
            edit.apply(motion->boneTracks);
            motion->KeysChanged();
        }
        std::unique_ptr<SkeletalModelState> fresh = body.Playing();
        for (float dtime : kBefore) fresh->Update(dtime);
        want = got;  // the frame before the edit, which the first one after must differ from
        for (float dtime : kAfter) {
            got.push_back(Frame(playing->Update(dtime)));
            want.push_back(Frame(fresh->Update(dtime)));
        }
        int moved = 0;
        for (size_t f = 1; f < want.size(); ++f) {
            EXPECT_TRUE(SameBits(got[f], want[f])) << "update " << f << " after the edit";
            moved += SameBits(want[f], want[f - 1]) ? 0 : 1;
        }
        EXPECT_GT(moved, 0) << "the fixture does not move";
    }
}

}  // namespace
