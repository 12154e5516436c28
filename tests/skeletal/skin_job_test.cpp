#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skin_job.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::Mat44;
using kx::math::V3;

// Root 0 with children 1 and 2 (2 is 1's sibling), bone 3 reachable from nowhere. Vertex i
// belongs to bone i; vertex 4 to no bone. Every vertex has its own normal (0, 1, 0).
SkeletalMesh Tree() {
    SkeletalMesh mesh;
    mesh.bones.resize(4);
    LinkBones(mesh.bones, {-1, 0, 0, -1});
    for (int i = 0; i < 5; ++i)
        AddVertex(mesh, V3(static_cast<float>(i + 1), 0, 0), V3(0, 1, 0), i < 4 ? i : -1);
    return mesh;
}

struct Skinned {
    SkeletalMesh mesh = Tree();
    SkeletalMeshState state{&mesh};

    Skinned& Node(int bone, const Mat44& m) {
        state.BoneMatrix(bone) = m;
        return *this;
    }
    void ExpectNear(int vertex, V3 p) const {
        EXPECT_NEAR(state.positions[vertex].x, p.x, 1e-6f) << "vertex " << vertex;
        EXPECT_NEAR(state.positions[vertex].y, p.y, 1e-6f) << "vertex " << vertex;
        EXPECT_NEAR(state.positions[vertex].z, p.z, 1e-6f) << "vertex " << vertex;
    }
};

TEST(Skinning, IdentityNodesGiveTheBindPose) {
    Skinned s;
    ASSERT_TRUE(s.state.Skin());
    EXPECT_EQ(s.state.positions, s.mesh.positions);
    EXPECT_EQ(s.state.normals, s.mesh.normals);
}

TEST(Skinning, ChildrenFollowTheirParentsWorldMatrix) {
    Skinned s;
    const float quarter = std::numbers::pi_v<float> / 2;
    s.Node(0, Mat44::Translation(V3(5, 0, 0))).Node(2, Mat44::RotationZ(quarter));
    ASSERT_TRUE(s.state.Skin());
    s.ExpectNear(0, V3(6, 0, 0));
    s.ExpectNear(1, V3(7, 0, 0));  // identity itself, moved by its parent
    // Its own turn first, then the parent's move: (3, 0, 0) -> (0, 3, 0) -> (5, 3, 0).
    s.ExpectNear(2, V3(5, 3, 0));
    EXPECT_NEAR(s.state.normals[2].x, -1.0f, 1e-6f);
    EXPECT_EQ(s.state.normals[1], V3(0, 1, 0));  // a translation does not turn normals
}

TEST(Skinning, UnreachableAndUnlistedVerticesStayInBindPose) {
    Skinned s;
    s.Node(3, Mat44::Translation(V3(0, 9, 0)));
    ASSERT_TRUE(s.state.Skin());
    EXPECT_EQ(s.state.positions[3], s.mesh.positions[3]);
    EXPECT_EQ(s.state.positions[4], s.mesh.positions[4]);
    EXPECT_EQ(s.state.normals[3], s.mesh.normals[3]);
}

TEST(Skinning, UniformScaleTwoDoublesTheNormalsItTurns) {
    Skinned s;
    Mat44 twice;
    twice(0, 0) = twice(1, 1) = twice(2, 2) = 2.0f;
    s.Node(1, twice);
    ASSERT_TRUE(s.state.Skin());
    EXPECT_EQ(s.state.normals[1], V3(0, 2, 0));
    EXPECT_EQ(s.state.normals[0], V3(0, 1, 0));
    EXPECT_EQ(s.state.positions[1], V3(4, 0, 0));
}

// One chain under a world matrix of the caller's: bone 1 and its sibling 2 move, in place, by
// their node matrices followed by that parent; the root and the loose bone stay.
TEST(Skinning, SkinBonesMovesOneChainUnderTheGivenParent) {
    Skinned s;
    ASSERT_TRUE(s.state.Skin());
    const float quarter = std::numbers::pi_v<float> / 2;
    s.Node(0, Mat44::Translation(V3(9, 9, 9))).Node(1, Mat44::RotationZ(quarter));
    EXPECT_TRUE(s.state.SkinBones(1, Mat44::Translation(V3(0, 0, 5))));
    s.ExpectNear(0, V3(1, 0, 0));
    s.ExpectNear(1, V3(0, 2, 5));
    s.ExpectNear(2, V3(3, 0, 5));
    s.ExpectNear(3, V3(4, 0, 0));
    EXPECT_NEAR(s.state.normals[1].x, -1.0f, 1e-6f);
    // Again, from where the first call left them.
    EXPECT_TRUE(s.state.SkinBones(1, Mat44()));
    s.ExpectNear(1, V3(-2, 0, 5));
    // A start that is no bone moves nothing.
    EXPECT_FALSE(s.state.SkinBones(4, Mat44::Translation(V3(0, 0, 5))));
    s.ExpectNear(2, V3(3, 0, 5));
}

TEST(Skinning, AMeshWithoutBonesKeepsItsBindPose) {
    SkeletalMesh mesh = Tree();
    mesh.bones.clear();
    SkeletalMeshState state(&mesh);
    ASSERT_TRUE(state.Skin());
    EXPECT_EQ(state.positions, mesh.positions);
    EXPECT_EQ(state.normals, mesh.normals);
}

// A chain as long as a file could describe would overflow the stack of a recursive walk.
TEST(Skinning, WalksAVeryLongChainWithoutRecursion) {
    SkeletalMesh mesh;
    const int n = 200000;
    mesh.bones.resize(n);
    for (int b = 0; b + 1 < n; ++b) mesh.bones[b].firstChild = b + 1;
    mesh.positions = {V3(0, 0, 0)};
    mesh.normals = {V3(0, 0, 1)};
    mesh.vertexNormalLists = {{0}};
    mesh.bones[n - 1].vertices = {0};
    SkeletalMeshState state(&mesh);
    state.BoneMatrix(0) = Mat44::Translation(V3(1, 2, 3));
    ASSERT_TRUE(state.Skin());
    EXPECT_EQ(state.positions[0], V3(1, 2, 3));
}

// The skinning as the lists read, one vertex and one normal at a time with the math types'
// own operators: the bits the skinning loop must reproduce, however it groups the work.
void ReferenceSkin(const SkeletalMesh& mesh, const std::vector<Mat44>& nodes, int32_t b,
                   const Mat44& parent, std::vector<V3>& positions, std::vector<V3>& normals) {
    for (; b != -1; b = mesh.bones[b].nextSibling) {
        const Mat44 w = nodes[b] * parent;
        const kx::math::Mat33 r(w);
        for (int32_t v : mesh.bones[b].vertices) {
            positions[v] = positions[v] * w;
            for (int32_t n : mesh.vertexNormalLists[v]) normals[n] = normals[n] * r;
        }
        if (mesh.bones[b].firstChild != -1)
            ReferenceSkin(mesh, nodes, mesh.bones[b].firstChild, w, positions, normals);
    }
}

TEST(Skinning, GivesTheBitsOfOneVertexAtATime) {
    SkeletalMesh mesh;
    for (int i = 0; i < 23; ++i) {
        const float f = static_cast<float>(i);
        mesh.positions.push_back(V3(0.37f * f - 2.1f, 1.3f / (f + 1), 0.01f * f * f));
        mesh.normals.push_back(V3(0.6f, -0.8f + 0.01f * f, 0.1f * f));
        mesh.vertexNormalLists.push_back({i});
    }
    mesh.vertexNormalLists[4] = {4, 22, 5};  // a normal turned with two vertices
    mesh.bones.resize(3);
    mesh.bones[0].firstChild = 1;
    mesh.bones[1].nextSibling = 2;
    // Runs of every length around the four-at-a-time step, a vertex listed twice, a gap.
    mesh.bones[0].vertices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    mesh.bones[1].vertices = {11, 12, 13, 11, 15, 16, 17, 18, 19};
    mesh.bones[2].vertices = {20, 21, 14, 22};
    std::vector<Mat44> nodes = {Mat44::Rotation(Normalized(V3(1, 2, 3)), 0.7f),
                                Mat44::RotationZ(-1.1f), Mat44::RotationX(0.3f)};
    nodes[0].SetTranslation(V3(0.25f, -3, 7));
    nodes[1](0, 0) = 1.7f;
    nodes[2].SetTranslation(V3(1e-3f, 5, -0.5f));
    SkeletalMeshState state(&mesh);
    for (int b = 0; b < 3; ++b) state.BoneMatrix(b) = nodes[b];
    ASSERT_TRUE(state.Skin());
    std::vector<V3> positions = mesh.positions, normals = mesh.normals;
    ReferenceSkin(mesh, nodes, 0, Mat44(), positions, normals);
    EXPECT_EQ(state.positions, positions);
    EXPECT_EQ(state.normals, normals);
}

// What a skin job reads and writes besides the mesh, sized for the mesh as it stands.
struct JobBuffers {
    std::vector<BoneNode> nodes;
    SkinScratch scratch;
    std::vector<V3> positions, normals;
    SkinPlan plan;

    explicit JobBuffers(const SkeletalMesh& mesh)
        : nodes(mesh.bones.size()),
          scratch(mesh.bones.size()),
          positions(mesh.positions),
          normals(mesh.normals),
          plan(mesh) {}

    SkinJob Job(const SkeletalMesh& mesh) {
        return {mesh.bones, nodes, plan.View(), &scratch, positions, normals};
    }
};

struct BrokenMesh {
    const char* name;
    void (*breakIt)(SkeletalMesh&);
};

TEST(SkinJob, RefusesWhatItCannotSkinAndTouchesNothing) {
    const BrokenMesh cases[] = {
        {"vertex past the positions", [](SkeletalMesh& m) { m.bones[1].vertices = {5}; }},
        {"negative vertex", [](SkeletalMesh& m) { m.bones[1].vertices = {-1}; }},
        {"vertex without a normal list", [](SkeletalMesh& m) { m.vertexNormalLists.resize(3); }},
        {"normal past the normals", [](SkeletalMesh& m) { m.vertexNormalLists[2] = {5}; }},
        {"child past the bones", [](SkeletalMesh& m) { m.bones[2].firstChild = 4; }},
        {"sibling below -1", [](SkeletalMesh& m) { m.bones[2].nextSibling = -2; }},
        {"a cycle", [](SkeletalMesh& m) { m.bones[2].firstChild = 0; }},
        {"a bone reached twice",
         [](SkeletalMesh& m) {
             m.bones[1].firstChild = 3;
             m.bones[2].firstChild = 3;
         }},
    };
    for (const BrokenMesh& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletalMesh mesh = Tree();
        c.breakIt(mesh);
        JobBuffers b(mesh);
        b.nodes[0].matrix = Mat44::Translation(V3(1, 0, 0));
        const SkinJob job = b.Job(mesh);
        EXPECT_FALSE(job.Validate());
        EXPECT_FALSE(job.Run());
        EXPECT_EQ(b.positions, mesh.positions);
    }
}

TEST(SkinJob, RefusesSpansOfTheWrongSize) {
    SkeletalMesh mesh = Tree();
    JobBuffers b(mesh);
    SkinJob job = b.Job(mesh);
    EXPECT_TRUE(job.Validate());
    job.nodes = job.nodes.first(3);
    EXPECT_FALSE(job.Validate());
    job.nodes = b.nodes;
    // Scratch that is missing or holds fewer entries than there are bones.
    job.scratch = nullptr;
    EXPECT_FALSE(job.Run());
    job.scratch = &b.scratch;
    b.scratch.walk.resize(2);
    EXPECT_FALSE(job.Run());
    b.scratch.walk.resize(4);
    b.scratch.worlds.resize(3);
    EXPECT_FALSE(job.Run());
    b.scratch.worlds.resize(4);
    job.positions = job.positions.first(3);
    EXPECT_FALSE(job.Run());
    job.positions = b.positions;
    // A plan whose runs leave the arrays or whose bones' run ranges run backwards.
    b.plan.vertexRuns[1].count = 5;
    EXPECT_FALSE(job.Validate());
    b.plan.vertexRuns[1].count = 1;
    b.plan.normalRunStarts[2] = 0;
    EXPECT_FALSE(job.Validate());
    b.plan.normalRunStarts[2] = 2;
    job.plan.vertexRunStarts = job.plan.vertexRunStarts.first(3);
    EXPECT_FALSE(job.Validate());
    EXPECT_EQ(b.positions, mesh.positions);
    // Put back whole, the same job and scratch skin again.
    job.plan = b.plan.View();
    EXPECT_TRUE(job.Run());
}

TEST(SkinJob, RefusesBlendsThatLeaveTheArraysAndTouchesNothing) {
    const std::pair<const char*, std::function<void(SkinPlan&, SkinScratch&)>> cases[] = {
        {"vertex past the positions", [](SkinPlan& p, SkinScratch&) { p.blendedVertices[0] = 2; }},
        {"negative vertex", [](SkinPlan& p, SkinScratch&) { p.blendedVertices[0] = -1; }},
        {"one bone", [](SkinPlan& p, SkinScratch&) { p.blendedCounts[0] = 1; }},
        {"five bones", [](SkinPlan& p, SkinScratch&) { p.blendedCounts[0] = 5; }},
        {"bone past the bones", [](SkinPlan& p, SkinScratch&) { p.blendedBones[1] = 2; }},
        {"normal past the normals", [](SkinPlan& p, SkinScratch&) { p.blendedNormals[0] = 2; }},
        {"normal ranges that do not end at the list",
         [](SkinPlan& p, SkinScratch&) { p.blendedNormalStarts.back() = 2; }},
        {"normal ranges that run backwards",
         [](SkinPlan& p, SkinScratch&) {
             p.blendedNormalStarts = {0, 1, 0, 1};
         }},
        {"no reach flags", [](SkinPlan&, SkinScratch& s) { s.reached.resize(1); }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        SkeletalMesh mesh;
        mesh.bones = {NamedBone("root"), NamedBone("arm")};
        LinkBones(mesh.bones, {-1, 0});
        AddVertex(mesh, V3(1, 0, 0), V3(0, 1, 0), 1);
        AddVertex(mesh, V3(2, 0, 0), V3(0, 1, 0), 0);
        VertexInfluences blend, rigid;
        blend.count = 2, blend.bone[0] = 1, blend.weight[0] = 0.5f, blend.weight[1] = 0.5f;
        rigid.count = 1, rigid.weight[0] = 1.0f;
        mesh.influences = {blend, rigid};
        JobBuffers b(mesh);
        b.nodes[0].matrix = Mat44::Translation(V3(1, 0, 0));
        ASSERT_TRUE(b.Job(mesh).Validate());
        spoil(b.plan, b.scratch);
        const SkinJob job = b.Job(mesh);
        EXPECT_FALSE(job.Validate());
        EXPECT_FALSE(job.Run());
        EXPECT_EQ(b.positions, mesh.positions);
    }
}

// The blend checks read their arrays several values at a time with a scalar tail: a bad value is
// refused wherever it falls, in each array, the extremes of int32 included.
TEST(SkinJob, RefusesABadBlendValueAtEveryPlace) {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root"), NamedBone("arm"), NamedBone("hand")};
    LinkBones(mesh.bones, {-1, 0, 1});
    for (int v = 0; v < 13; ++v) {
        AddVertex(mesh, V3(static_cast<float>(v), 1, 0), V3(0, 1, 0), v % 3);
        VertexInfluences& in = mesh.influences.emplace_back();
        in.count = static_cast<uint8_t>(2 + v % 3);
        for (int k = 0; k < in.count; ++k) {
            in.bone[k] = (v + k) % 3;
            in.weight[k] = 1.0f / static_cast<float>(in.count);
        }
    }
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Row {
        const char* name;
        std::vector<int32_t> SkinPlan::*values;
        std::vector<int32_t> bad;
    };
    const Row rows[] = {
        {"vertex", &SkinPlan::blendedVertices, {-1, 13, kMin, kMax}},
        {"count", &SkinPlan::blendedCounts, {0, 1, 5, kMin, kMax}},
        {"bone", &SkinPlan::blendedBones, {-1, 3, kMin, kMax}},
        {"normal", &SkinPlan::blendedNormals, {-1, 13, kMin, kMax}},
    };
    JobBuffers b(mesh);
    ASSERT_EQ(b.plan.blendedVertices.size(), 13u);
    ASSERT_TRUE(b.Job(mesh).Validate());
    for (const Row& row : rows) {
        std::vector<int32_t>& values = b.plan.*row.values;
        for (size_t i = 0; i < values.size(); ++i) {
            const int32_t good = values[i];
            for (const int32_t bad : row.bad) {
                values[i] = bad;
                EXPECT_FALSE(b.Job(mesh).Validate()) << row.name << " " << i << " = " << bad;
            }
            values[i] = good;
        }
    }
    // Normal ranges: a start past the next one, or past 2^31, anywhere between the ends.
    std::vector<uint32_t>& starts = b.plan.blendedNormalStarts;
    for (size_t i = 1; i + 1 < starts.size(); ++i) {
        const uint32_t good = starts[i];
        for (const uint32_t bad : {starts[i + 1] + 1, 0x80000000u, 0xffffffffu}) {
            starts[i] = bad;
            EXPECT_FALSE(b.Job(mesh).Validate()) << "start " << i << " = " << bad;
        }
        starts[i] = good;
    }
    // Arrays of unequal lengths.
    b.plan.blendedWeights.pop_back();
    EXPECT_FALSE(b.Job(mesh).Validate());
    b.plan.blendedWeights.push_back(0.0f);
    EXPECT_TRUE(b.Job(mesh).Run());
}

}  // namespace
