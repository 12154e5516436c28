// Bones whose points leave their frame undefined (zero length, points that are not finite) and
// rotation keys that are zero or not finite: the pose stays defined, every such step left out
// rather than turning the bone's matrices NaN, while sound bones and keys keep their bits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "graphics/model_state.h"
#include "graphics/track_data.h"
#include "server/server.h"
#include "skeletal/skeletal_curves.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/scratch_dir.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool Finite(const Mat44& m) {
    for (const auto& row : m.row) {
        if (!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z) ||
            !std::isfinite(row.w))
            return false;
    }
    return true;
}

bool Finite(const V3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The same translation after a quarter turn about z.
Mat44 QuarterTurnAbout(const V3& origin) {
    Mat44 m = Mat44::RotationZ(std::numbers::pi_v<float> / 2);
    m.SetTranslation(-origin * m);
    return m;
}

struct DegenerateBone {
    const char* name;
    V3 origin, target, upPoint;
    uint8_t defects;
    Mat44 expected;  // the look-at without the steps the points leave undefined
};

void PrintTo(const DegenerateBone& c, std::ostream* os) {
    *os << c.name;
}

const DegenerateBone kDegenerateBones[] = {
    // No turn onto +Z; the up point already lies towards +Y: no roll either.
    {"ZeroLength", {1, 2, 3}, {1, 2, 3}, {1, 5, 3}, kBoneNoDirection, Mat44::Translation({-1, -2, -3})},
    // No turn, but the roll that brings the up point (towards +X) round to +Y.
    {"ZeroLengthRolled", {1, 2, 3}, {1, 2, 3}, {4, 2, 3}, kBoneNoDirection,
     QuarterTurnAbout({1, 2, 3})},
    {"TooShortForADirection", {0, 0, 0}, {1e-30f, 0, 0}, {0, 1, 0}, kBoneNoDirection, Mat44()},
    {"OriginNaN", {kNaN, 1, 0}, {0.5f, 1, 2.2f}, {0.5f, 3.2f, 0}, kBoneOriginNotFinite, Mat44()},
    {"TargetInfinite", {1, 0, 0}, {kInf, 0, 0}, {1, 1, 0}, kBoneTargetNotFinite,
     Mat44::Translation({-1, 0, 0})},
    // The turn of +Y onto +Z stays; the roll goes.
    {"UpPointNaN", {0, 0, 0}, {0, 5, 0}, {kNaN, 0, 0}, kBoneUpNotFinite,
     Mat44::RotationBetween({0, 1, 0}, {0, 0, 1})},
};

class DegenerateBoneSpace : public testing::TestWithParam<DegenerateBone> {};

TEST_P(DegenerateBoneSpace, LeavesOutTheStepsThePointsCannotGive) {
    const DegenerateBone& c = GetParam();
    ASSERT_FALSE(Finite(Mat44::LookAt(c.origin, c.target, c.upPoint))) << "a degenerate case";
    uint8_t defects = 0xff;
    const Mat44 m = BoneSpace(c.origin, c.target, c.upPoint, &defects);
    EXPECT_EQ(defects, c.defects);
    ASSERT_TRUE(Finite(m));
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(m(r, k), c.expected(r, k), 1e-6f) << r << k;
    }
    Bone bone;
    bone.origin = c.origin;
    bone.target = c.target;
    bone.upPoint = c.upPoint;
    EXPECT_EQ(BoneDefects(bone), c.defects);
}

INSTANTIATE_TEST_SUITE_P(Skeletal, DegenerateBoneSpace, testing::ValuesIn(kDegenerateBones),
                         [](const testing::TestParamInfo<DegenerateBone>& info) {
                             return std::string(info.param.name);
                         });

// Sound bones, a half turn and an up point on the axis among them, get the look-at bit for bit.
TEST(SoundBoneSpace, IsTheLookAtBitForBit) {
    const V3 points[][3] = {{{0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                            {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}},
                            {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                            {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}},
                            {{0.3f, -1.7f, 2.2f}, {1.1f, 0.4f, -0.9f}, {5, 5, 5}}};
    for (const auto& p : points) {
        uint8_t defects = 0xff;
        EXPECT_TRUE(SameBits(BoneSpace(p[0], p[1], p[2], &defects), Mat44::LookAt(p[0], p[1], p[2])));
        EXPECT_EQ(defects, 0);
    }
}

// The loader gives each bone BoneSpace of its points: finite frames for the degenerate ones and
// the look-at's bits for the sound one.
TEST(DegenerateBonesFile, LoadsWithDefinedBoneFrames) {
    const kx::test::ScratchDir dir;
    const std::string path = dir.Path("bones.km1");
    ASSERT_TRUE(kx::test::ByteWriter{kx::test::BuildKm1(kx::test::DegenerateBonesKm1())}.Save(path));
    std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(path, 0));
    ASSERT_TRUE(mesh) << kx::io::LastError();
    const uint8_t defects[] = {kBoneNoDirection, kBoneOriginNotFinite, 0};
    for (size_t b = 0; b < mesh->bones.size(); ++b) {
        const Bone& bone = mesh->bones[b];
        EXPECT_EQ(BoneDefects(bone), defects[b]) << "bone " << b;
        EXPECT_TRUE(SameBits(bone.toBoneSpace, BoneSpace(bone.origin, bone.target, bone.upPoint)));
        EXPECT_TRUE(Finite(bone.toBoneSpace) && Finite(bone.fromBoneSpace)) << "bone " << b;
    }
    EXPECT_TRUE(SameBits(mesh->bones[2].toBoneSpace,
                         Mat44::LookAt(mesh->bones[2].origin, mesh->bones[2].target,
                                       mesh->bones[2].upPoint)));
}

// All ten channels keyed at 0, 1 and 2 s, cubic; the rotation keys `rotation` throughout.
BoneTrack ConstantRotationTrack(const std::array<float, 4>& rotation) {
    return kx::test::KeyedTrack("b", 2.0f, 3, [&](int key, int channel) {
        if (channel >= ROTATION_X)
            return rotation[static_cast<size_t>(channel - ROTATION_X)];
        return channel >= SCALE_X ? 1.0f : 0.25f * static_cast<float>(key);
    });
}

// Zero rotation keys, and keys whose squares overflow or that are not finite, evaluate to the
// identity rotation, in lanes (the prepared layout) as in the scalar evaluation, bit for bit;
// the other channels are unchanged.
TEST(DegenerateRotation, EvaluatesToTheIdentityInLanesAndScalarAlike) {
    const std::array<float, 4> rotations[] = {
        {0, 0, 0, 0}, {0, 0, 0, kNaN}, {kInf, 0, 0, 1}, {3e19f, 3e19f, 0, 0}};
    for (const auto& rotation : rotations) {
        SCOPED_TRACE(rotation[0]);
        const BoneTrack track = ConstantRotationTrack(rotation);
        const TrackLayout layout = BuildTrackLayout(track);
        ASSERT_TRUE(layout.sharedKeyTimes);
        const float times[] = {0.25f, 0.5f, 1.25f, 1.75f};
        TrackCursors laneCursors[4];
        TrackSample lanes[4];
        TrackEvaluation evaluations[4];
        for (int i = 0; i < 4; ++i)
            evaluations[i] = {&laneCursors[i], &track, &layout, true, times[i], &lanes[i]};
        EvaluateBoneTracks(evaluations);
        for (int i = 0; i < 4; ++i) {
            TrackCursors cursors;
            const TrackSample scalar = EvaluateBoneTrack(cursors, track, times[i]);
            EXPECT_TRUE(SameBits(scalar.rotation, kx::math::QuatIdentity)) << times[i];
            EXPECT_TRUE(SameBits(lanes[i].rotation, scalar.rotation)) << times[i];
            EXPECT_TRUE(SameBits(lanes[i].position, scalar.position)) << times[i];
            EXPECT_NEAR(scalar.position.x, 0.25f * times[i], 1e-4f) << "as keyed";
        }
        EXPECT_EQ(DegenerateRotationTimes(track), (std::vector<float>{0, 1, 2}));
    }
    EXPECT_TRUE(DegenerateRotationTimes(ConstantRotationTrack({0, 0, 0, 1})).empty());
}

// The reproducers' shape end to end: a model whose root has zero length and whose arm has a NaN
// origin, played by a motion whose root and arm rotations are all zero. Every posed position and
// normal is finite; the root and arm, turned by nothing, keep their vertices where they were
// (the root's slides along x with its position keys), and the sound leg still turns its own
// (once the track has weight: from the second frame).
TEST(DegeneratePose, StaysFiniteAndKeepsTheSoundBonesMoving) {
    const kx::test::ScratchDir dir;
    const kx::test::Km1Fields km1 = kx::test::DegenerateBonesKm1();
    ASSERT_TRUE(kx::test::ByteWriter{kx::test::BuildKm1(km1)}.Save(dir.Path("m.km1")));
    ASSERT_TRUE(
        kx::test::ByteWriter{kx::test::BuildKm2(kx::test::ZeroRotationKm2())}.Save(dir.Path("m.km2")));
    ASSERT_TRUE(kx::test::WriteKm3(dir.Path("m.km3"), {dir.Path("m.km1"), dir.Path("m.km2")}));
    ASSERT_TRUE(Server::Initialize());
    const uint32_t id = Server::Load(dir.Path("m.km3"));
    ASSERT_NE(id, 0u) << kx::io::LastError();
    std::unique_ptr<ModelState> state(Server::GetModelState(id));
    ASSERT_TRUE(state);
    const uint32_t motion = state->GetMotionID(0);
    ASSERT_TRUE(state->SetIdleTrack(TrackData(motion, CYCLE)));
    const float ramp = 1e-4f;
    ASSERT_TRUE(state->AddTrack(TrackData(motion, CYCLE, 1.0f, 1.0f, ramp, 0.0f, -ramp)));
    float time = 0.0f;
    for (const float dtime : {0.0f, 0.5f, 0.5f}) {
        time += dtime;
        const auto* mesh = dynamic_cast<const SkeletalMeshState*>(state->Update(dtime));
        ASSERT_NE(mesh, nullptr);
        SCOPED_TRACE(time);
        for (size_t v = 0; v < mesh->positions.size(); ++v)
            EXPECT_TRUE(Finite(mesh->positions[v])) << "position " << v;
        for (size_t n = 0; n < mesh->normals.size(); ++n)
            EXPECT_TRUE(Finite(mesh->normals[n])) << "normal " << n;
        // Root (vertex 0) at x = time / 2, the arm's vertex 1 carried along with it; the leg's
        // vertex 2 at (0, 1, 0) turned a quarter about the leg's axis, on top of that.
        if (time == 0.0f)
            continue;
        const float x = 0.5f * time;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(mesh->positions[0][c], V3(x, 0, 0)[c], 1e-4f);
            EXPECT_NEAR(mesh->positions[1][c], V3(1 + x, 0, 0)[c], 1e-4f);
            EXPECT_NEAR(mesh->positions[2][c], V3(x - 1, 0, 0)[c], 1e-4f);
        }
    }
    state.reset();
    Server::Destroy();
}

}  // namespace
