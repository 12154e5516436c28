// The ways a prepared skin writes a frame (copy then move in place, run by run from the bind
// pose, vertex by vertex), each with every table of kernels the build has and the processor
// runs (scalar, four lanes with SSE2, eight with AVX2): every one gives the bits of a SkinJob
// moving a copy of the bind pose four lanes wide (scalar in a build of scalar kernels alone), on
// meshes that pick each way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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

constexpr int kBones = 5;
const std::vector<int32_t> kParents = {-1, 0, 0, 1, 3};

// Bone 0 with children 1 and 2, bone 3 under 1, bone 4 under 3. Vertex v sits at a spread of
// places, -0 components among them, its normal (-0, -0, -0) every seventh vertex: a moved normal
// that adds +0 in place of nothing turns -0 into +0.
V3 PositionOf(int v) {
    const float f = static_cast<float>(v);
    return V3(v % 5 == 0 ? -0.0f : 0.37f * f - 2.1f, 1.3f / (f + 1),
              v % 3 == 0 ? -0.0f : 0.01f * f);
}
V3 NormalOf(int v) {
    if (v % 7 == 0)
        return V3(-0.0f, -0.0f, -0.0f);
    return V3(0.6f, -0.8f + 0.01f * static_cast<float>(v), 0.1f);
}

SkeletalMesh Rig(int vertices, int (*boneOf)(int)) {
    SkeletalMesh mesh;
    mesh.bones.resize(kBones);
    LinkBones(mesh.bones, kParents);
    for (int v = 0; v < vertices; ++v) AddVertex(mesh, PositionOf(v), NormalOf(v), boneOf(v));
    return mesh;
}

// Long runs: 0..36 on bone 0, 37..49 on bone 1 and so on (lengths around eight and four).
int Grouped(int v) {
    return v < 37 ? 0 : v < 50 ? 1 : v < 61 ? 2 : v < 64 ? 3 : 4;
}
int Scattered(int v) {
    return v % kBones;
}
// Runs of seven and fifteen (one short of the eight-wide steps), each followed by a vertex of a
// bone moved before or after it: 0..6 on bone 3, 7..21 on 4, 22..28 on 1, then 29..44 on 2 and
// the rest on 0.
int SevensAndFifteens(int v) {
    return v < 7 ? 3 : v < 22 ? 4 : v < 29 ? 1 : v < 45 ? 2 : 0;
}

// Every `every`th vertex blended over two to four bones, the others rigid.
void Weigh(SkeletalMesh& mesh, size_t every = 3) {
    mesh.influences.resize(mesh.positions.size());
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        VertexInfluences& in = mesh.influences[v];
        if (v % every != 0) {
            in.count = 1;
            in.weight[0] = 1.0f;
            continue;
        }
        in.count = static_cast<uint8_t>(2 + v % 3);
        for (int k = 0; k < in.count; ++k) {
            in.bone[k] = static_cast<int32_t>((v + k) % kBones);
            in.weight[k] = 1.0f / static_cast<float>(k + 2);
        }
    }
}

// Rotations, a shear, scales and translations, none of them trivial.
std::vector<Mat44> Nodes() {
    std::vector<Mat44> nodes;
    for (int b = 0; b < kBones; ++b) {
        Mat44 m = Mat44::Rotation(Normalized(V3(1.0f + b, 2, 3 - b)), 0.3f + 0.4f * b);
        m(0, 0) *= 1.0f + 0.2f * b;
        m(1, 0) += 0.05f * b;
        m.SetTranslation(V3(0.25f * b, -3.0f + b, 7.0f - 2 * b));
        nodes.push_back(m);
    }
    return nodes;
}

// Sentinels where a path leaves an element unwritten.
constexpr float kUnwritten = std::numeric_limits<float>::quiet_NaN();

bool SameBits(const std::vector<V3>& a, const std::vector<V3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V3)) == 0;
}

struct Skinned {
    std::vector<V3> positions, normals;
    bool ok = false;
};

// The four-lane kernels, or the scalar ones where the build has no others.
const SkinKernels& FourLanes() {
    const SkinKernels* sse2 = SkinKernelsFor(SkinIsa::kSse2);
    return sse2 ? *sse2 : ScalarSkinKernels();
}

// Every table of kernels the build has and the processor runs, narrowest first.
std::vector<const SkinKernels*> Tables() {
    std::vector<const SkinKernels*> tables;
    for (const SkinIsa isa : kSkinIsas) {
        if (const SkinKernels* kernels = SkinKernelsFor(isa))
            tables.push_back(kernels);
    }
    return tables;
}

// A SkinJob on a copy of the bind pose, four lanes wide: what every path must give.
Skinned JobOnCopy(const SkeletalMesh& mesh, const std::vector<BoneNode>& nodes) {
    Skinned out{mesh.positions, mesh.normals};
    SkinScratch scratch(mesh.bones.size());
    const SkinPlan plan(mesh);
    SkinJob job{mesh.bones, nodes, plan.View(), &scratch, out.positions, out.normals};
    job.kernels = &FourLanes();
    out.ok = job.Run();
    return out;
}

Skinned Prepared(const PreparedSkin& skin, const SkeletalMesh& mesh,
                 const std::vector<BoneNode>& nodes) {
    Skinned out{std::vector<V3>(mesh.positions.size(), V3(kUnwritten, kUnwritten, kUnwritten)),
                std::vector<V3>(mesh.normals.size(), V3(kUnwritten, kUnwritten, kUnwritten))};
    SkinScratch scratch(mesh.bones.size());
    out.ok = skin.Skin(mesh, nodes, scratch, out.positions, out.normals);
    return out;
}

std::vector<BoneNode> NodesOf(const SkeletalMesh& mesh) {
    std::vector<BoneNode> nodes(mesh.bones.size());
    const std::vector<Mat44> m = Nodes();
    for (size_t b = 0; b < nodes.size(); ++b) {
        nodes[b].bone = &mesh.bones[b];
        nodes[b].matrix = m[b % m.size()];
    }
    return nodes;
}

// A rig, then one change to it.
struct MeshCase {
    const char* name;
    int (*boneOf)(int);
    void (*change)(SkeletalMesh&);
    SkinPath path;
};

TEST(SkinPaths, EveryPathGivesTheBitsOfMovingACopyInPlace) {
    const MeshCase cases[] = {
        {"grouped", Grouped, [](SkeletalMesh&) {}, SkinPath::kRuns},
        {"scattered", Scattered, [](SkeletalMesh&) {}, SkinPath::kGather},
        {"runs one short of eight and sixteen", SevensAndFifteens, [](SkeletalMesh&) {},
         SkinPath::kRuns},
        {"runs one short of eight and sixteen, moved in place", SevensAndFifteens,
         [](SkeletalMesh& m) { m.vertexNormalLists[40] = {3}; }, SkinPath::kInPlace},
        {"grouped, every vertex weighted", Grouped, [](SkeletalMesh& m) { Weigh(m, 1); },
         SkinPath::kRuns},
        {"grouped, every third vertex weighted (the runs between them short)", Grouped,
         [](SkeletalMesh& m) { Weigh(m); }, SkinPath::kGather},
        {"scattered and weighted", Scattered, [](SkeletalMesh& m) { Weigh(m); }, SkinPath::kGather},
        {"scattered, normals in falling order", Scattered,
         [](SkeletalMesh& m) {
             for (size_t v = 0; v < m.vertexNormalLists.size(); ++v)
                 m.vertexNormalLists[v] = {static_cast<int32_t>(m.normals.size() - 1 - v)};
         },
         SkinPath::kGather},
        {"scattered, a vertex with two normals", Scattered,
         [](SkeletalMesh& m) {
             m.normals.push_back(V3(0, 0, 1));
             m.vertexNormalLists[9].push_back(67);
         },
         SkinPath::kRuns},
        {"a normal shared by two vertices", Grouped,
         [](SkeletalMesh& m) { m.vertexNormalLists[40] = {3}; }, SkinPath::kInPlace},
        {"a vertex listed by two bones", Scattered,
         [](SkeletalMesh& m) { m.bones[2].vertices.push_back(5); }, SkinPath::kInPlace},
        {"a vertex no bone lists", Scattered,
         [](SkeletalMesh& m) { std::erase(m.bones[0].vertices, 30); }, SkinPath::kInPlace},
        {"a bone the tree does not reach", Grouped,
         [](SkeletalMesh& m) { m.bones[1].firstChild = -1; }, SkinPath::kInPlace},
        {"a vertex past the positions", Grouped,
         [](SkeletalMesh& m) { m.bones[4].vertices.push_back(67); }, SkinPath::kRefused},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletalMesh mesh = Rig(67, c.boneOf);
        c.change(mesh);
        const std::vector<BoneNode> nodes = NodesOf(mesh);
        const Skinned expected = JobOnCopy(mesh, nodes);
        for (const SkinKernels* kernels : Tables()) {
            SCOPED_TRACE(kernels->name);
            const PreparedSkin skin(mesh, *kernels);
            EXPECT_EQ(skin.Path(), c.path);
            const Skinned got = Prepared(skin, mesh, nodes);
            EXPECT_EQ(got.ok, expected.ok);
            EXPECT_TRUE(SameBits(got.positions, expected.ok ? expected.positions : mesh.positions));
            EXPECT_TRUE(SameBits(got.normals, expected.ok ? expected.normals : mesh.normals));
            // The job's own kernels of this table, in place.
            Skinned job{mesh.positions, mesh.normals};
            SkinScratch scratch(mesh.bones.size());
            const SkinPlan plan(mesh);
            SkinJob tableJob{mesh.bones, nodes, plan.View(), &scratch, job.positions, job.normals};
            tableJob.kernels = kernels;
            EXPECT_EQ(tableJob.Run(), expected.ok);
            EXPECT_TRUE(SameBits(job.positions, expected.positions));
            EXPECT_TRUE(SameBits(job.normals, expected.normals));
        }
    }
}

// The rigid paths against the plain reference, one vertex at a time with the math types' own
// operators: moving copies in place four lanes wide is not the only witness.
TEST(SkinPaths, RigidPathsGiveTheBitsOfOneVertexAtATime) {
    for (int (*boneOf)(int) : {Grouped, Scattered, SevensAndFifteens}) {
        const SkeletalMesh mesh = Rig(67, boneOf);
        const std::vector<BoneNode> nodes = NodesOf(mesh);
        std::vector<Mat44> worlds(kBones);
        std::vector<V3> positions = mesh.positions, normals = mesh.normals;
        for (int b = 0; b < kBones; ++b) {
            const int32_t parent = kParents[b];  // every parent before its children
            worlds[b] = nodes[b].matrix * (parent < 0 ? Mat44() : worlds[parent]);
            for (const int32_t v : mesh.bones[b].vertices) {
                positions[v] = mesh.positions[v] * worlds[b];
                normals[v] = mesh.normals[v] * kx::math::Mat33(worlds[b]);
            }
        }
        for (const SkinKernels* kernels : Tables()) {
            const PreparedSkin skin(mesh, *kernels);
            const Skinned got = Prepared(skin, mesh, nodes);
            ASSERT_TRUE(got.ok);
            EXPECT_TRUE(SameBits(got.positions, positions)) << (boneOf == Grouped) << kernels->name;
            EXPECT_TRUE(SameBits(got.normals, normals)) << (boneOf == Grouped) << kernels->name;
        }
    }
}

// Links that change after the mesh was prepared: the walk of each frame decides, as it would for
// a mesh prepared with them. A broken tree shows the bind pose; a bone cut off keeps its vertices
// in the bind pose.
TEST(SkinPaths, LinksChangedAfterPreparingAreWalkedAsTheyStand) {
    const struct {
        const char* name;
        void (*change)(SkeletalMesh&);
    } cases[] = {
        {"a cycle", [](SkeletalMesh& m) { m.bones[4].firstChild = 1; }},
        {"a child past the bones", [](SkeletalMesh& m) { m.bones[4].firstChild = kBones; }},
        {"a bone cut off", [](SkeletalMesh& m) { m.bones[3].firstChild = -1; }},
    };
    for (int (*boneOf)(int) : {Grouped, Scattered}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SkeletalMesh mesh = Rig(67, boneOf);
            std::vector<PreparedSkin> skins;
            for (const SkinKernels* kernels : Tables()) skins.emplace_back(mesh, *kernels);
            for (const PreparedSkin& skin : skins) ASSERT_NE(skin.Path(), SkinPath::kInPlace);
            c.change(mesh);
            const std::vector<BoneNode> nodes = NodesOf(mesh);
            const Skinned expected = JobOnCopy(mesh, nodes);
            for (const PreparedSkin& skin : skins) {
                const Skinned got = Prepared(skin, mesh, nodes);
                EXPECT_EQ(got.ok, expected.ok);
                EXPECT_TRUE(
                    SameBits(got.positions, expected.ok ? expected.positions : mesh.positions));
                EXPECT_TRUE(SameBits(got.normals, expected.ok ? expected.normals : mesh.normals));
            }
        }
    }
}

// The arrays a frame is given are checked against the sizes the plan was checked with.
TEST(SkinPaths, RefusesNodesOrScratchOfTheWrongSizeShowingTheBindPose) {
    const SkeletalMesh mesh = Rig(67, Scattered);
    const PreparedSkin skin(mesh);
    std::vector<BoneNode> nodes = NodesOf(mesh);
    nodes.pop_back();
    SkinScratch scratch(kBones);
    std::vector<V3> positions, normals;
    EXPECT_FALSE(skin.Skin(mesh, nodes, scratch, positions, normals));
    EXPECT_TRUE(SameBits(positions, mesh.positions));
    nodes = NodesOf(mesh);
    scratch.worlds.resize(kBones - 1);
    EXPECT_FALSE(skin.Skin(mesh, nodes, scratch, positions, normals));
    EXPECT_TRUE(SameBits(normals, mesh.normals));
    std::vector<V3> shortPositions(66);
    EXPECT_FALSE(skin.SkinBones(mesh.bones, nodes, scratch, 0, Mat44(), shortPositions, normals));
}

}  // namespace
