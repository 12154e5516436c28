#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skin_job.h"

namespace {

using namespace kx::graphics;
using kx::math::Mat44;
using kx::math::V3;

// Root 0 with children 1 and 2 (2 is 1's sibling), bone 3 reachable from nowhere. Vertex i
// belongs to bone i; vertex 4 to no bone. Every vertex has its own normal (0, 1, 0).
SkeletalMesh Tree() {
    SkeletalMesh mesh;
    for (int i = 0; i < 5; ++i) {
        mesh.positions.push_back(V3(static_cast<float>(i + 1), 0, 0));
        mesh.normals.push_back(V3(0, 1, 0));
        mesh.vertexNormalLists.push_back({i});
    }
    mesh.bones.resize(4);
    mesh.bones[0].firstChild = 1;
    mesh.bones[1].nextSibling = 2;
    for (int b = 0; b < 4; ++b) mesh.bones[b].vertices = {b};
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
    s.state.Skin();
    EXPECT_EQ(s.state.positions, s.mesh.positions);
    EXPECT_EQ(s.state.normals, s.mesh.normals);
}

TEST(Skinning, ChildrenFollowTheirParentsWorldMatrix) {
    Skinned s;
    const float quarter = std::numbers::pi_v<float> / 2;
    s.Node(0, Mat44::Translation(V3(5, 0, 0))).Node(2, Mat44::RotationZ(quarter));
    s.state.Skin();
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
    s.state.Skin();
    EXPECT_EQ(s.state.positions[3], s.mesh.positions[3]);
    EXPECT_EQ(s.state.positions[4], s.mesh.positions[4]);
    EXPECT_EQ(s.state.normals[3], s.mesh.normals[3]);
}

TEST(Skinning, UniformScaleTwoDoublesTheNormalsItTurns) {
    Skinned s;
    Mat44 twice;
    twice(0, 0) = twice(1, 1) = twice(2, 2) = 2.0f;
    s.Node(1, twice);
    s.state.Skin();
    EXPECT_EQ(s.state.normals[1], V3(0, 2, 0));
    EXPECT_EQ(s.state.normals[0], V3(0, 1, 0));
    EXPECT_EQ(s.state.positions[1], V3(4, 0, 0));
}

TEST(Skinning, AMeshWithoutBonesKeepsItsBindPose) {
    SkeletalMesh mesh = Tree();
    mesh.bones.clear();
    SkeletalMeshState state(&mesh);
    state.Skin();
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
    state.Skin();
    EXPECT_EQ(state.positions[0], V3(1, 2, 3));
}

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
        std::vector<BoneNode> nodes(mesh.bones.size());
        nodes[0].matrix = Mat44::Translation(V3(1, 0, 0));
        std::vector<Mat44> worlds(mesh.bones.size());
        std::vector<int32_t> walk(mesh.bones.size());
        std::vector<V3> positions = mesh.positions, normals = mesh.normals;
        const SkinJob job{mesh.bones, nodes,  mesh.vertexNormalLists, worlds, walk,
                          positions,  normals};
        EXPECT_FALSE(job.Validate());
        EXPECT_FALSE(job.Run());
        EXPECT_EQ(positions, mesh.positions);
    }
}

TEST(SkinJob, RefusesSpansOfTheWrongSize) {
    SkeletalMesh mesh = Tree();
    std::vector<BoneNode> nodes(mesh.bones.size());
    std::vector<Mat44> worlds(mesh.bones.size());
    std::vector<int32_t> walk(mesh.bones.size());
    std::vector<V3> positions = mesh.positions, normals = mesh.normals;
    SkinJob job{mesh.bones, nodes, mesh.vertexNormalLists, worlds, walk, positions, normals};
    EXPECT_TRUE(job.Validate());
    job.nodes = job.nodes.first(3);
    EXPECT_FALSE(job.Validate());
    job.nodes = nodes;
    job.walk = job.walk.first(2);
    EXPECT_FALSE(job.Run());
    job.walk = walk;
    job.positions = job.positions.first(3);
    EXPECT_FALSE(job.Run());
}

}  // namespace
