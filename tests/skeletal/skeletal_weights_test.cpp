// The weights section of a km1 file and skinning by weight: what is read, refused and written
// back, and where blended vertices land against a plain reference of the same arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/last_error.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skin_job.h"
#include "support/km1_file.h"
#include "support/scratch_dir.h"
#include "support/skeletal_fixture.h"

namespace {

using namespace kx::graphics;
using namespace kx::test;
using kx::math::Mat33;
using kx::math::Mat44;
using kx::math::V3;

class WeightsFile : public testing::Test {
  protected:
    ScratchDir dir;

    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "mesh.km1") {
        const std::string path = dir.Path(name);
        EXPECT_TRUE(ByteWriter{bytes}.Save(path));
        return path;
    }
    std::unique_ptr<SkeletalMesh> Load(const Km1Fields& fields) {
        return std::unique_ptr<SkeletalMesh>(SkeletalMesh::Load(Write(BuildKm1(fields)), 0));
    }
    std::vector<uint8_t> Saved(const SkeletalMesh& mesh) {
        const std::string path = dir.Path("copy.km1");
        EXPECT_EQ(SkeletalMesh::Save(path, &mesh), 1) << kx::io::LastError();
        return ReadFileBytes(path);
    }
};

TEST_F(WeightsFile, LoadReadsTheInfluencesAndSaveWritesTheSameBytes) {
    const Km1Fields fields = WeightedKm1();
    const auto mesh = Load(fields);
    ASSERT_TRUE(mesh) << kx::io::LastError();
    ASSERT_EQ(mesh->influences.size(), 4u);
    for (size_t v = 0; v < 4; ++v) {
        const auto& expected = fields.weights->vertices[v];
        const VertexInfluences& in = mesh->influences[v];
        ASSERT_EQ(in.count, expected.size()) << "vertex " << v;
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(in.bone[k], expected[k].bone);
            EXPECT_EQ(in.weight[k], expected[k].weight);  // already summing to 1: kept as read
        }
    }
    EXPECT_EQ(Saved(*mesh), BuildKm1(fields));
}

TEST_F(WeightsFile, WeightsNotSummingToOneAreDividedByTheirSumAndThenRoundTrip) {
    Km1Fields fields = WeightedKm1();
    fields.weights->vertices[1] = {{1, 6.0f}, {0, 2.0f}};
    fields.weights->vertices[2] = {{2, 0.1f}, {1, 0.1f}, {0, 0.1f}};
    fields.weights->vertices[3] = {{2, 3.0f}, {0, 0.0f}, {1, 1.0f}, {2, 0.5f}};
    const auto mesh = Load(fields);
    ASSERT_TRUE(mesh) << kx::io::LastError();
    EXPECT_EQ(mesh->influences[0].weight[0], 1.0f);
    EXPECT_EQ(mesh->influences[1].weight[0], 0.75f);
    EXPECT_EQ(mesh->influences[1].weight[1], 0.25f);
    EXPECT_EQ(mesh->influences[3].weight[1], 0.0f);
    for (const VertexInfluences& in : mesh->influences) {
        double sum = 0;
        for (int k = 0; k < in.count; ++k) sum += in.weight[k];
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    // The normalised weights are kept as read by the next load, so the copy reproduces itself.
    const std::vector<uint8_t> first = Saved(*mesh);
    std::unique_ptr<SkeletalMesh> again(SkeletalMesh::Load(Write(first, "first.km1"), 0));
    ASSERT_TRUE(again) << kx::io::LastError();
    EXPECT_EQ(Saved(*again), first);
}

// Only the rounding of weights that were normalised in floats is kept as read: a sum off by
// more, however little, is divided out.
TEST_F(WeightsFile, OnlySumsOneUpToRoundingAreKeptAsRead) {
    const struct {
        std::vector<float> weights;
        bool kept;
    } cases[] = {
        {{0.7f, 0.3f}, true},     {{0.1f, 0.2f, 0.3f, 0.4f}, true},        {{0.5f, 0.4995f}, false},
        {{0.5005f, 0.5f}, false}, {{0.25f, 0.25f, 0.25f, 0.2499f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.weights.size() << " weights, the last " << c.weights.back());
        // Vertex 1 is listed under bone 1, so the first pull (the heaviest bone) goes there.
        Km1Fields fields = WeightedKm1();
        auto& vertex = fields.weights->vertices[1];
        vertex.clear();
        double sum = 0.0;
        for (size_t k = 0; k < c.weights.size(); ++k) {
            vertex.push_back({static_cast<int32_t>((k + 1) % 3), c.weights[k]});
            sum += c.weights[k];
        }
        const auto mesh = Load(fields);
        ASSERT_TRUE(mesh) << kx::io::LastError();
        const VertexInfluences& in = mesh->influences[1];
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const float want = c.kept ? c.weights[k] : static_cast<float>(c.weights[k] / sum);
            EXPECT_EQ(in.weight[k], want) << "weight " << k;
        }
    }
}

// Bytes after the base sections that are not a whole weights magic stay unread, as they
// always were; a rigid mesh writes no section.
TEST_F(WeightsFile, OtherTrailingBytesLoadRigidly) {
    const std::vector<std::vector<uint8_t>> tails = {
        {'K', 'X', 'W'}, {'K', 'X', 'W', '2', 9, 9, 9, 9}, {'k', 'x', 'w', '1'}, {0, 0, 0, 0, 0}};
    for (const auto& tail : tails) {
        std::vector<uint8_t> bytes = BuildKm1(SmallKm1());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(Write(bytes), 0));
        ASSERT_TRUE(mesh) << kx::io::LastError();
        EXPECT_TRUE(mesh->influences.empty());
        EXPECT_EQ(Saved(*mesh), BuildKm1(SmallKm1()));
    }
}

// Bytes that begin with the weights magic but form no whole section (a vertex count other than
// the position count, or records that do not fit the bytes after it) are bytes after the base
// sections like any others: the mesh loads as if they were absent.
TEST_F(WeightsFile, AStartOfASectionThatIsNotWholeLoadsAsIfAbsent) {
    const std::vector<uint8_t> rigid = BuildKm1(SmallKm1());
    const std::vector<uint8_t> whole = BuildKm1(WeightedKm1());
    auto weighted = [](const std::function<void(Km1Weights&)>& spoil) {
        Km1Fields fields = WeightedKm1();
        spoil(*fields.weights);
        return BuildKm1(fields);
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"a count of 10000 and 4 bytes",
         ByteWriter{rigid}.Text("KXW1", 4).I32(10000).Fill(4, 1).bytes},
        {"fewer vertices than positions", weighted([](Km1Weights& w) { w.vertices.pop_back(); })},
        {"more vertices than positions", weighted([](Km1Weights& w) {
             w.vertices.push_back({{0, 1}});
         })},
        {"a negative count", weighted([](Km1Weights& w) { w.vertexCount = -1; })},
        {"a count the bytes cannot hold", weighted([](Km1Weights& w) { w.vertexCount = 1 << 28; })},
    };
    // The last record's influence count byte (after 9 + 17 + 25 bytes of records) announcing
    // more pairs than follow.
    std::vector<uint8_t> longLast = whole;
    longLast[rigid.size() + 8 + 9 + 17 + 25] = 200;
    files.emplace_back("a last record longer than the file", longLast);
    for (size_t n = rigid.size() + 4; n < whole.size(); ++n)
        files.emplace_back("cut after " + std::to_string(n) + " bytes",
                           std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::unique_ptr<SkeletalMesh> mesh(SkeletalMesh::Load(Write(bytes), 0));
        ASSERT_TRUE(mesh) << kx::io::LastError();
        EXPECT_TRUE(mesh->influences.empty());
        EXPECT_EQ(Saved(*mesh), rigid);
    }
}

struct BadWeights {
    const char* name;
    std::function<void(Km1Weights&)> spoil;
    const char* cause;  // a part of the cause the load must give
};

void PrintTo(const BadWeights& c, std::ostream* os) {
    *os << c.name;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Whole sections, each with one bad record.
const BadWeights kBadWeights[] = {
    {"NoInfluence", [](Km1Weights& w) { w.vertices[2].clear(); },
     "weights of vertex 2: influence count 0 is outside 1..4"},
    {"FiveInfluences",
     [](Km1Weights& w) {
         w.vertices[3].push_back({0, 0.0f});
     },
     "weights of vertex 3: influence count 5 is outside 1..4"},
    {"BonePastBones", [](Km1Weights& w) { w.vertices[1][1].bone = 3; },
     "weights of vertex 1: bone index 3 is outside the 3 bones"},
    {"NegativeBone", [](Km1Weights& w) { w.vertices[0][0].bone = -1; },
     "weights of vertex 0: bone index -1 is outside the 3 bones"},
    {"NegativeWeight", [](Km1Weights& w) { w.vertices[1][0].weight = -0.5f; },
     "weights of vertex 1: weight -0.5 is not finite and non-negative"},
    {"NaNWeight", [](Km1Weights& w) { w.vertices[2][1].weight = kNaN; },
     "weights of vertex 2: weight nan"},
    {"InfiniteWeight", [](Km1Weights& w) { w.vertices[3][3].weight = kInf; },
     "weights of vertex 3: weight inf"},
    {"WeightsSumToZero",
     [](Km1Weights& w) {
         w.vertices[1] = {{1, 0.0f}, {0, 0.0f}};
     },
     "weights of vertex 1 sum to 0"},
};

class WeightsBadFile : public WeightsFile, public testing::WithParamInterface<BadWeights> {};

TEST_P(WeightsBadFile, FailsWithItsCause) {
    Km1Fields fields = WeightedKm1();
    GetParam().spoil(*fields.weights);
    EXPECT_FALSE(Load(fields));
    EXPECT_NE(std::strstr(kx::io::LastError(), GetParam().cause), nullptr)
        << "cause: " << kx::io::LastError();
    EXPECT_NE(std::strstr(kx::io::LastError(), "mesh.km1"), nullptr) << "the cause names the file";
}

INSTANTIATE_TEST_SUITE_P(Skeletal, WeightsBadFile, testing::ValuesIn(kBadWeights),
                         [](const testing::TestParamInfo<BadWeights>& info) {
                             return std::string(info.param.name);
                         });

// With weights, each vertex is listed exactly once, under its heaviest bone (of equal pulls the
// bone named first, a bone named twice with its weights summed): the rule Save lists by, so that
// a reader of the lists alone and the skin by weight put the vertex in one place. WeightedKm1
// lists vertex 0 under bone 0, 1 under bone 1, and 2 and 3 under bone 2.
struct ListedWeights {
    const char* name;
    std::function<void(Km1Fields&)> change;
    const char* cause;  // null: the file loads
};

void PrintTo(const ListedWeights& c, std::ostream* os) {
    *os << c.name;
}

const ListedWeights kListedWeights[] = {
    {"RigidInTwoLists",
     [](Km1Fields& f) {
         f.bones[1].vertices = {1, 0};
     },
     "weights: vertex 0 is in 2 bones' lists; its heaviest bone is 0"},
    {"ListedTwiceByOneBone",
     [](Km1Fields& f) {
         f.bones[2].vertices = {2, 3, 2};
     },
     "weights: vertex 2 is listed 2 times under bone 2"},
    {"CountOneOtherBone",
     [](Km1Fields& f) {
         f.weights->vertices[0] = {{1, 1.0f}};
     },
     "weights: vertex 0 (count 1, bone 1) is listed under bone 0"},
    {"CountOneInNoList", [](Km1Fields& f) { f.bones[0].vertices.clear(); },
     "weights: vertex 0 (count 1, bone 0) is in no bone's list"},
    {"BlendedInNoList", [](Km1Fields& f) { f.bones[2].vertices = {3}; },
     "weights: blended vertex 2 is in no bone's list; its heaviest bone is 2"},
    {"BlendedUnderALighterBone",
     [](Km1Fields& f) {
         f.bones[0].vertices = {0, 1};
         f.bones[1].vertices.clear();
     },
     "weights: blended vertex 1 is listed under bone 0; its heaviest bone is 1"},
    {"EqualPullsGoToTheBoneNamedFirst",
     [](Km1Fields& f) {
         f.weights->vertices[1] = {{0, 0.5f}, {1, 0.5f}};
     },
     "weights: blended vertex 1 is listed under bone 1; its heaviest bone is 0"},
    {"ABoneNamedTwicePullsWithItsSum",
     [](Km1Fields& f) {
         f.weights->vertices[3] = {{0, 0.35f}, {2, 0.3f}, {1, 0.05f}, {2, 0.3f}};
     },
     nullptr},
    {"EqualPullsUnderTheBoneNamedFirst",
     [](Km1Fields& f) {
         f.weights->vertices[1] = {{1, 0.5f}, {0, 0.5f}};
     },
     nullptr},
};

class WeightsAndLists : public WeightsFile, public testing::WithParamInterface<ListedWeights> {};

TEST_P(WeightsAndLists, LoadOnlyWhenEveryVertexIsListedOnceUnderItsHeaviestBone) {
    Km1Fields fields = WeightedKm1();
    GetParam().change(fields);
    const auto mesh = Load(fields);
    if (!GetParam().cause) {
        ASSERT_TRUE(mesh) << kx::io::LastError();
        EXPECT_EQ(Saved(*mesh), BuildKm1(fields)) << "Save lists it where it was";
        return;
    }
    EXPECT_FALSE(mesh);
    EXPECT_NE(std::strstr(kx::io::LastError(), GetParam().cause), nullptr)
        << "cause: " << kx::io::LastError();
    EXPECT_NE(std::strstr(kx::io::LastError(), "mesh.km1"), nullptr) << "the cause names the file";
    // Without its weights the same lists are the rigid format, which loads.
    fields.weights.reset();
    EXPECT_TRUE(Load(fields)) << kx::io::LastError();
}

INSTANTIATE_TEST_SUITE_P(Skeletal, WeightsAndLists, testing::ValuesIn(kListedWeights),
                         [](const testing::TestParamInfo<ListedWeights>& info) {
                             return std::string(info.param.name);
                         });

// Save refuses in memory what Load refuses in a file, so every saved file loads again.
TEST_F(WeightsFile, SaveRefusesWeightsTheLoaderWouldRefuse) {
    const std::pair<const char*, std::function<void(SkeletalMesh&)>> cases[] = {
        {"one entry short", [](SkeletalMesh& m) { m.influences.pop_back(); }},
        {"no influence", [](SkeletalMesh& m) { m.influences[1].count = 0; }},
        {"a bone past the bones", [](SkeletalMesh& m) { m.influences[2].bone[2] = 7; }},
        {"a NaN weight", [](SkeletalMesh& m) { m.influences[3].weight[0] = kNaN; }},
        {"a vertex without a normal list for its heaviest bone to list",
         [](SkeletalMesh& m) {
             m.positions.emplace_back();
             m.influences.emplace_back();
             m.influences.back().count = 1;
             m.influences.back().bone[0] = 1;
             m.influences.back().weight[0] = 1.0f;
         }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        const auto mesh = Load(WeightedKm1());
        ASSERT_TRUE(mesh) << kx::io::LastError();
        spoil(*mesh);
        EXPECT_EQ(SkeletalMesh::Save(dir.Path("refused.km1"), mesh.get()), 0);
        EXPECT_NE(std::strstr(kx::io::LastError(), "weights"), nullptr) << kx::io::LastError();
    }
}

// A reader of the base layout knows a weighted vertex only from the bone lists, so Save lists
// each vertex once, by its heaviest bone, whatever the lists in memory hold. The saved bytes
// are compared with the base layout written field by field.
TEST_F(WeightsFile, SaveListsEveryVertexByItsHeaviestBone) {
    struct Case {
        const char* name;
        std::function<void(SkeletalMesh&)> spoil;  // the lists (or weights) in memory
        std::function<void(Km1Fields&)> saved;     // what the file must hold instead
    };
    const Case cases[] = {
        {"a vertex in a lighter bone's list",
         [](SkeletalMesh& m) {
             m.bones[1].vertices.clear();
             m.bones[0].vertices = {1, 0};
         },
         [](Km1Fields&) {}},
        {"a vertex in its heaviest bone's list and another's",
         [](SkeletalMesh& m) {
             m.bones[1].vertices = {3, 1};
         },
         [](Km1Fields&) {}},
        {"a vertex in no list, after the others of its heaviest bone",
         [](SkeletalMesh& m) { m.bones[2].vertices = {3}; },
         [](Km1Fields& f) {
             f.bones[2].vertices = {3, 2};
         }},
        {"a vertex its heaviest bone lists twice",
         [](SkeletalMesh& m) {
             m.bones[2].vertices = {2, 3, 2};
         },
         [](Km1Fields&) {}},
        // Bone 0 has the heaviest single weight, bone 2 the heaviest sum.
        {"a bone named twice pulls with its summed weight",
         [](SkeletalMesh& m) {
             m.influences[3] = {4, {0, 2, 1, 2}, {0.35f, 0.3f, 0.05f, 0.3f}};
             m.bones[0].vertices = {0, 3};
             m.bones[2].vertices = {2};
         },
         [](Km1Fields& f) {
             f.weights->vertices[3] = {{0, 0.35f}, {2, 0.3f}, {1, 0.05f}, {2, 0.3f}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = Load(WeightedKm1());
        ASSERT_TRUE(mesh) << kx::io::LastError();
        c.spoil(*mesh);
        Km1Fields expected = WeightedKm1();
        c.saved(expected);
        EXPECT_EQ(Saved(*mesh), BuildKm1(expected));
    }
}

VertexInfluences Influences(std::initializer_list<std::pair<int32_t, float>> pairs) {
    VertexInfluences in;
    for (const auto& [bone, weight] : pairs) {
        in.bone[in.count] = bone;
        in.weight[in.count] = weight;
        ++in.count;
    }
    return in;
}

// Root 0 and its child 1; vertex 0 at (2, 0, 0) a quarter on the root and three quarters on
// the child, with the normal (1, 0, 0).
TEST(WeightedSkinning, TwoBoneBlendLandsWhereTheWeightsPutIt) {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root"), NamedBone("arm")};
    LinkBones(mesh.bones, {-1, 0});
    AddVertex(mesh, V3(2, 0, 0), V3(1, 0, 0), 1);
    mesh.influences = {Influences({{0, 0.25f}, {1, 0.75f}})};
    SkeletalMeshState state(&mesh);
    for (const float degrees : {0.0f, 30.0f, 90.0f, 135.0f, 180.0f}) {
        SCOPED_TRACE(degrees);
        const float a = degrees * std::numbers::pi_v<float> / 180;
        // The root lifts by 1 in y; the arm turns about z under it. So the root takes the vertex
        // to (2, 1, 0), the arm to (2 cos a, 2 sin a + 1, 0).
        state.BoneMatrix(0) = Mat44::Translation(V3(0, 1, 0));
        state.BoneMatrix(1) = Mat44::RotationZ(a);
        ASSERT_TRUE(state.Skin());
        const double c = std::cos(static_cast<double>(a)), s = std::sin(static_cast<double>(a));
        EXPECT_NEAR(state.positions[0].x, 0.5 + 1.5 * c, 1e-6);
        EXPECT_NEAR(state.positions[0].y, 1.0 + 1.5 * s, 1e-6);
        EXPECT_NEAR(state.positions[0].z, 0.0, 1e-6);
        // Not renormalised: the blend of (1, 0, 0) and (cos a, sin a, 0).
        EXPECT_NEAR(state.normals[0].x, 0.25 + 0.75 * c, 1e-6);
        EXPECT_NEAR(state.normals[0].y, 0.75 * s, 1e-6);
        EXPECT_NEAR(state.normals[0].z, 0.0, 1e-6);
    }
}

// A small deterministic stream of numbers in [lo, hi).
struct Numbers {
    uint32_t state = 12345;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
    }
    int Index(int n) { return static_cast<int>(Next(0, static_cast<float>(n))) % n; }
};

// Seven bones in a tree three levels deep, each vertex on a bone's list, with a normal of its
// own.
SkeletalMesh Character(Numbers& numbers, int vertices) {
    SkeletalMesh mesh;
    for (int b = 0; b < 7; ++b) mesh.bones.push_back(NamedBone("b" + std::to_string(b)));
    LinkBones(mesh.bones, {-1, 0, 0, 1, 1, 2, 4});
    for (int v = 0; v < vertices; ++v) {
        const V3 p(numbers.Next(-2, 2), numbers.Next(0, 3), numbers.Next(-1, 1));
        const V3 n(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1));
        AddVertex(mesh, p, n, numbers.Index(7));
    }
    return mesh;
}

void Pose(SkeletalMeshState& state, Numbers& numbers) {
    for (size_t b = 0; b < state.boneNodes.size(); ++b) {
        state.BoneMatrix(static_cast<int32_t>(b)) =
            Mat44::RotationZ(numbers.Next(-2, 2)) * Mat44::RotationX(numbers.Next(-2, 2)) *
            Mat44::Translation(V3(numbers.Next(-1, 1), numbers.Next(0, 2), numbers.Next(-1, 1)));
    }
}

// The plain form: world matrices by recursion with Mat44's product, the bones' lists moved
// rigidly, then each blended vertex as sum = w0 (p W0), sum + wk (p Wk), in bone order.
void ReferenceSkin(const SkeletalMesh& mesh, const SkeletalMeshState& state,
                   std::vector<V3>& positions, std::vector<V3>& normals) {
    positions = mesh.positions;
    normals = mesh.normals;
    std::vector<Mat44> worlds(mesh.bones.size());
    auto blended = [&](int32_t v) {
        return !mesh.influences.empty() && mesh.influences[static_cast<size_t>(v)].count > 1;
    };
    std::function<void(int32_t, const Mat44&)> walk = [&](int32_t first, const Mat44& parent) {
        for (int32_t b = first; b != -1; b = mesh.bones[static_cast<size_t>(b)].nextSibling) {
            const Mat44 w = state.boneNodes[static_cast<size_t>(b)].matrix * parent;
            worlds[static_cast<size_t>(b)] = w;
            for (int32_t v : mesh.bones[static_cast<size_t>(b)].vertices) {
                if (blended(v))
                    continue;
                positions[static_cast<size_t>(v)] = positions[static_cast<size_t>(v)] * w;
                for (int32_t n : mesh.vertexNormalLists[static_cast<size_t>(v)])
                    normals[static_cast<size_t>(n)] = normals[static_cast<size_t>(n)] * Mat33(w);
            }
            walk(mesh.bones[static_cast<size_t>(b)].firstChild, w);
        }
    };
    walk(0, Mat44());
    for (size_t v = 0; v < mesh.influences.size(); ++v) {
        if (!blended(static_cast<int32_t>(v)))
            continue;
        const VertexInfluences& in = mesh.influences[v];
        auto blend = [&](const V3& x, auto apply) {
            V3 sum = apply(x, worlds[static_cast<size_t>(in.bone[0])]) * in.weight[0];
            for (int k = 1; k < in.count; ++k)
                sum = sum + apply(x, worlds[static_cast<size_t>(in.bone[k])]) * in.weight[k];
            return sum;
        };
        positions[v] = blend(mesh.positions[v], [](const V3& p, const Mat44& w) { return p * w; });
        for (int32_t n : mesh.vertexNormalLists[v]) {
            normals[static_cast<size_t>(n)] =
                blend(mesh.normals[static_cast<size_t>(n)],
                      [](const V3& d, const Mat44& w) { return d * Mat33(w); });
        }
    }
}

bool SameBits(const std::vector<V3>& a, const std::vector<V3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V3)) == 0;
}

// One to four influences per vertex (the heaviest first, on the vertex's own bone), a bone
// sometimes named twice.
void AddRandomWeights(SkeletalMesh& mesh, Numbers& numbers) {
    mesh.influences.assign(mesh.positions.size(), {});
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        for (int32_t v : mesh.bones[b].vertices) {
            VertexInfluences& in = mesh.influences[static_cast<size_t>(v)];
            in.count = static_cast<uint8_t>(1 + numbers.Index(4));
            float sum = 0;
            for (int k = 0; k < in.count; ++k) {
                in.bone[k] = k == 0 ? static_cast<int32_t>(b) : numbers.Index(7);
                in.weight[k] = k == 0 ? 1.0f : numbers.Next(0, 0.9f);
                sum += in.weight[k];
            }
            for (int k = 0; k < in.count; ++k) in.weight[k] /= sum;
        }
    }
}

TEST(WeightedSkinning, AgreesBitForBitWithThePlainFormAtEveryPose) {
    // Odd counts, so that vertices fall both in the four-wide loop and in its tail.
    for (const int vertices : {1, 7, 61}) {
        SCOPED_TRACE(vertices);
        Numbers numbers;
        SkeletalMesh mesh = Character(numbers, vertices);
        AddRandomWeights(mesh, numbers);
        SkeletalMeshState state(&mesh);
        for (int frame = 0; frame < 5; ++frame) {
            Pose(state, numbers);
            ASSERT_TRUE(state.Skin());
            std::vector<V3> positions, normals;
            ReferenceSkin(mesh, state, positions, normals);
            EXPECT_TRUE(SameBits(state.positions, positions)) << "frame " << frame;
            EXPECT_TRUE(SameBits(state.normals, normals)) << "frame " << frame;
        }
    }
}

// The job blends a vertex with its one normal eight lanes wide where the processor can, four
// with SSE2, one at a time with the scalar kernels: every form agrees with the plain one bit for
// bit, for vertices with no normal, one or two, and for normals of -0 (the wide form's normal
// lanes add -0 where positions add the translation, which must leave a -0 as it is).
TEST(WeightedSkinning, WideAndNarrowBlendsAgreeBitForBit) {
    Numbers numbers;
    SkeletalMesh mesh = Character(numbers, 23);
    AddRandomWeights(mesh, numbers);
    mesh.vertexNormalLists[3].clear();
    for (const size_t v : {5u, 6u, 11u}) {
        mesh.vertexNormalLists[v].push_back(static_cast<int32_t>(mesh.normals.size()));
        mesh.normals.emplace_back(numbers.Next(-1, 1), numbers.Next(-1, 1), numbers.Next(-1, 1));
    }
    mesh.normals[7] = V3(-0.0f, -0.0f, -0.0f);
    mesh.influences[7] = Influences({{1, 0.5f}, {2, 0.25f}, {4, 0.25f}});
    SkeletalMeshState state(&mesh);
    const SkinPlan plan(mesh);
    SkinScratch scratch(mesh.bones.size());
    for (int frame = 0; frame < 3; ++frame) {
        // The first frame at rest, so that the -0 normal stays -0.
        if (frame > 0)
            Pose(state, numbers);
        std::vector<V3> expectedPositions, expectedNormals;
        ReferenceSkin(mesh, state, expectedPositions, expectedNormals);
        for (const SkinIsa isa : kSkinIsas) {
            const SkinKernels* kernels = SkinKernelsFor(isa);
            if (!kernels)
                continue;
            SCOPED_TRACE(kernels->name);
            std::vector<V3> positions = mesh.positions, normals = mesh.normals;
            const SkinJob job{mesh.bones, state.boneNodes, plan.View(), &scratch,
                              positions,  normals,         kernels};
            ASSERT_TRUE(job.Run());
            EXPECT_TRUE(SameBits(positions, expectedPositions)) << "frame " << frame;
            EXPECT_TRUE(SameBits(normals, expectedNormals)) << "frame " << frame;
            if (frame == 0) {
                EXPECT_TRUE(std::signbit(normals[7].x) && std::signbit(normals[7].z));
            }
        }
    }
}

// Weights that give every vertex one influence leave the rigid skinning exactly as it is, and
// so do the rigid vertices of a mesh whose other vertices blend.
TEST(WeightedSkinning, SingleInfluencesSkinBitForBitAsWithoutWeights) {
    const Numbers seed;
    auto character = [&seed] {
        Numbers numbers = seed;
        return Character(numbers, 33);
    };
    Numbers numbers;
    SkeletalMesh rigid = character(), single = character(), mixed = character();
    single.influences.assign(rigid.positions.size(), Influences({{0, 1.0f}}));
    AddRandomWeights(mixed, numbers);
    SkeletalMeshState a(&rigid), b(&single), c(&mixed);
    for (int frame = 0; frame < 3; ++frame) {
        Pose(a, numbers);
        for (size_t n = 0; n < a.boneNodes.size(); ++n)
            b.boneNodes[n].matrix = c.boneNodes[n].matrix = a.boneNodes[n].matrix;
        ASSERT_TRUE(a.Skin() && b.Skin() && c.Skin());
        EXPECT_TRUE(SameBits(a.positions, b.positions));
        EXPECT_TRUE(SameBits(a.normals, b.normals));
        for (size_t v = 0; v < mixed.influences.size(); ++v) {
            if (mixed.influences[v].count != 1)
                continue;
            EXPECT_EQ(std::memcmp(&a.positions[v], &c.positions[v], sizeof(V3)), 0) << v;
            EXPECT_EQ(std::memcmp(&a.normals[v], &c.normals[v], sizeof(V3)), 0) << v;
        }
    }
}

// A normal two blended vertices list is turned once, by the first, from its bind pose.
TEST(WeightedSkinning, ASharedNormalIsTurnedOnce) {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root"), NamedBone("arm")};
    LinkBones(mesh.bones, {-1, 0});
    AddVertex(mesh, V3(1, 0, 0), V3(1, 0, 0), 1);
    AddVertex(mesh, V3(2, 0, 0), V3(0, 1, 0), 1);
    mesh.vertexNormalLists[1] = {0};
    mesh.influences = {Influences({{1, 0.5f}, {0, 0.5f}}), Influences({{1, 0.5f}, {0, 0.5f}})};
    SkeletalMeshState state(&mesh);
    state.BoneMatrix(1) = Mat44::RotationZ(std::numbers::pi_v<float> / 2);
    ASSERT_TRUE(state.Skin());
    EXPECT_NEAR(state.normals[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(state.normals[0].y, 0.5f, 1e-6f);
    EXPECT_EQ(state.normals[1], V3(0, 1, 0));  // listed by no vertex now
}

// A walk of one chain moves the blended vertices whose bones it all reaches, and no others.
TEST(WeightedSkinning, ChainWalkBlendsOnlyVerticesOfItsBones) {
    SkeletalMesh mesh;
    mesh.bones = {NamedBone("root"), NamedBone("arm"), NamedBone("hand")};
    LinkBones(mesh.bones, {-1, 0, 1});
    AddVertex(mesh, V3(1, 0, 0), V3(0, 1, 0), 1);
    AddVertex(mesh, V3(2, 0, 0), V3(0, 1, 0), 2);
    mesh.influences = {Influences({{1, 0.5f}, {0, 0.5f}}), Influences({{2, 0.5f}, {1, 0.5f}})};
    SkeletalMeshState state(&mesh);
    state.positions = mesh.positions;
    state.normals = mesh.normals;
    ASSERT_TRUE(state.SkinBones(1, Mat44::Translation(V3(0, 0, 4))));
    EXPECT_EQ(state.positions[0], V3(1, 0, 0));  // bone 0 is outside the walk
    EXPECT_EQ(state.positions[1], V3(2, 0, 4));
}

}  // namespace
