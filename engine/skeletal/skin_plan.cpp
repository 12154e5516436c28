/*
 * Flattens a mesh's bone lists and influences into index arrays for skinning and checks such
 * arrays before use. SkinPlan is filled in two passes sharing one byte per normal: rigid runs
 * first, then blends, which skip normals already marked. Building refuses nothing: stray indices
 * go into the arrays, and PlanFits rejects them. WritesEachOnce and GatherRigidVertices index
 * without bounds checks, so they rely on PlanFits having passed. BoneChains works from the mesh
 * alone and later multiplies the matrices of each chain into the palette.
 */
#include "skeletal/skin_plan.h"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/simd.h"
#include "skeletal/bone_math.h"
#include "skeletal/bone_order.h"
#include "skeletal/skin_isa.h"

namespace kx::graphics {

namespace {

// Appends index to the runs, extending the last run when index follows it.
void AddIndex(std::vector<IndexRun>& runs, size_t bonesFirstRun, int32_t index) {
    // Only runs from bonesFirstRun on belong to the current bone. Without this test, a bone whose
    // first index follows the previous bone's last one would extend that bone's run and be moved
    // by its matrix.
    if (runs.size() > bonesFirstRun) {
        IndexRun& last = runs.back();
        // Indices 5, 6, 7, 9 become {5, 3} and {9, 1}. The 64-bit sum keeps a run ending at
        // INT32_MAX from overflowing, and index 0 never joins a run that starts at -1.
        if (static_cast<int64_t>(last.first) + last.count == index && last.first >= 0) {
            ++last.count;
            return;
        }
    }
    runs.push_back({index, 1});
}

// An index outside the influences counts as rigid, so it stays in the bone's runs, where RunsFit
// tests it against the positions.
bool Blended(const SkeletalMesh& mesh, int32_t v) {
    return v >= 0 && static_cast<size_t>(v) < mesh.influences.size() &&
           mesh.influences[static_cast<size_t>(v)].count >= 2;
}

bool RunsFit(std::span<const uint32_t> starts, std::span<const IndexRun> runs, size_t bones,
             size_t elements) {
    if (starts.size() != bones + 1 || starts.front() != 0 || starts.back() != runs.size())
        return false;
    for (size_t b = 0; b < bones; ++b) {
        if (starts[b] > starts[b + 1])
            return false;
    }
    for (const IndexRun& run : runs) {
        // Both are known to be non-negative before the casts, so the 64-bit sum cannot wrap.
        if (run.first < 0 || run.count < 0 ||
            static_cast<uint64_t>(run.first) + static_cast<uint64_t>(run.count) > elements) {
            return false;
        }
    }
    return true;
}

// The top bit of the result is clear when every value v lies in lo <= v <= hi and set when one
// does not (0 <= lo <= hi): in 32-bit unsigned arithmetic, v - lo and hi - v both stay below
// 2^31 exactly for the values inside. No branches, four values at a time: the blend checks run
// every frame over every blended vertex.
uint32_t Strays(std::span<const int32_t> values, int32_t lo, int32_t hi) {
    // Signed and unsigned forms of one type may be read through each other.
    const auto* v = reinterpret_cast<const uint32_t*>(values.data());
    // With lo 2 and hi 4, a value of 3 gives 1 and 1, while 5 gives 4 - 5 = 0xFFFFFFFF and 1 gives
    // 1 - 2 = 0xFFFFFFFF, top bit set.
    const auto l = static_cast<uint32_t>(lo), h = static_cast<uint32_t>(hi);
    uint32_t strays = 0;
    size_t i = 0;
    using namespace simd;
    const I4 vl = SplatI32(lo), vh = SplatI32(hi);
    I4 a = ZeroI4(), b = a;
    for (; i + 8 <= values.size(); i += 8) {
        const I4 x = LoadI4(v + i), y = LoadI4(v + i + 4);
        a = Or(a, Or(SubI32(x, vl), SubI32(vh, x)));
        b = Or(b, Or(SubI32(y, vl), SubI32(vh, y)));
    }
    uint32_t lanes[4];
    StoreI4(lanes, Or(a, b));
    strays = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    for (; i < values.size(); ++i) strays |= (v[i] - l) | (h - v[i]);
    return strays;
}

// Every value an index into `size` elements (none when size is 0).
bool Below(std::span<const int32_t> values, size_t size) {
    if (size == 0)
        return values.empty();
    // Size 10 gives last 9. A size above 2^31 is cut so that last stays at most INT32_MAX; uncut,
    // 2^32 would cast to -1.
    const auto last = static_cast<int32_t>(std::min<size_t>(size, size_t{1} << 31) - 1);
    return (Strays(values, 0, last) >> 31) == 0;
}

// starts[0] is 0, the last is `end`, and none is below the one before: with every start below
// 2^31, the difference of two neighbours has its top bit set exactly when they fall.
bool Rising(std::span<const uint32_t> starts, size_t end) {
    if (starts.empty() || starts.front() != 0 || starts.back() != end || end >= (size_t{1} << 31))
        return false;
    const uint32_t* s = starts.data();
    // The loops below OR in every start but the last, so the last goes in here.
    uint32_t strays = starts.back();
    size_t i = 0;
    using namespace simd;
    I4 a = ZeroI4();
    // next reads s[i + 1] to s[i + 4], so five starts must remain for a step that handles four
    // pairs.
    for (; i + 5 <= starts.size(); i += 4) {
        const I4 x = LoadI4(s + i), next = LoadI4(s + i + 1);
        a = Or(a, Or(x, SubI32(next, x)));
    }
    uint32_t lanes[4];
    StoreI4(lanes, a);
    strays |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
    for (; i + 1 < starts.size(); ++i) strays |= s[i] | (s[i + 1] - s[i]);
    return (strays >> 31) == 0;
}

bool BlendsFit(const SkinPlanView& plan, size_t bones, size_t positions, size_t normals) {
    const size_t n = plan.blendedVertices.size();
    if (plan.blendedCounts.size() != n || plan.blendedBones.size() != kBlendSlots * n ||
        plan.blendedWeights.size() != kBlendSlots * n || plan.blendedNormalStarts.size() != n + 1)
        return false;
    // A count above kBlendSlots would make a reader run into the next vertex's slots. Unused slots
    // are checked as well, so their bone 0 needs a mesh with at least one bone.
    return Below(plan.blendedVertices, positions) &&
           (Strays(plan.blendedCounts, 2, kBlendSlots) >> 31) == 0 &&
           Below(plan.blendedBones, bones) && Below(plan.blendedNormals, normals) &&
           Rising(plan.blendedNormalStarts, plan.blendedNormals.size());
}

// The rigid vertices of each bone and the normals of their lists, as runs.
void AddRigidRuns(const SkeletalMesh& mesh, SkinPlan& plan, std::vector<uint8_t>& turned) {
    const auto& lists = mesh.vertexNormalLists;
    auto mark = [&](int32_t n) {
        if (n >= 0 && static_cast<size_t>(n) < turned.size())
            turned[static_cast<size_t>(n)] = 1;
    };
    for (const Bone& bone : mesh.bones) {
        // Taken before the bone adds anything: bone b owns runs [starts[b], starts[b + 1]), and a
        // bone without rigid vertices gets two equal starts.
        plan.vertexRunStarts.push_back(static_cast<uint32_t>(plan.vertexRuns.size()));
        plan.normalRunStarts.push_back(static_cast<uint32_t>(plan.normalRuns.size()));
        const size_t firstVertexRun = plan.vertexRuns.size();
        const size_t firstNormalRun = plan.normalRuns.size();
        for (const int32_t v : bone.vertices) {
            if (Blended(mesh, v))
                continue;
            AddIndex(plan.vertexRuns, firstVertexRun, v);
            if (v < 0 || static_cast<size_t>(v) >= lists.size()) {
                // RunsFit refuses a run with a negative first, so this one entry makes PlanFits
                // reject the whole plan.
                plan.normalRuns.push_back({-1, 1});
                continue;
            }
            for (const int32_t n : lists[static_cast<size_t>(v)]) {
                AddIndex(plan.normalRuns, firstNormalRun, n);
                mark(n);
            }
        }
    }
    plan.vertexRunStarts.push_back(static_cast<uint32_t>(plan.vertexRuns.size()));
    plan.normalRunStarts.push_back(static_cast<uint32_t>(plan.normalRuns.size()));
}

// Every vertex with two or more influences, its bone slots and the normals of its list that
// nothing turned before.
void AddBlends(const SkeletalMesh& mesh, SkinPlan& plan, std::vector<uint8_t>& turned) {
    const auto& lists = mesh.vertexNormalLists;
    plan.blendedNormalStarts.push_back(0);
    for (size_t v = 0; v < mesh.influences.size(); ++v) {
        const auto vertex = static_cast<int32_t>(v);
        if (!Blended(mesh, vertex))
            continue;
        const VertexInfluences& in = mesh.influences[v];
        plan.blendedVertices.push_back(vertex);
        // Stored uncut, so that a count above kBlendSlots fails BlendsFit, while the slot loop
        // below still reads at most kBlendSlots influences.
        plan.blendedCounts.push_back(in.count);
        for (int k = 0; k < kBlendSlots; ++k) {
            const bool used = k < std::min<int>(in.count, kBlendSlots);
            plan.blendedBones.push_back(used ? in.bone[k] : 0);
            plan.blendedWeights.push_back(used ? in.weight[k] : 0.0f);
        }
        if (v < lists.size()) {
            for (const int32_t n : lists[v]) {
                const bool inRange = n >= 0 && static_cast<size_t>(n) < turned.size();
                if (inRange && turned[static_cast<size_t>(n)])
                    continue;
                plan.blendedNormals.push_back(n);  // one out of range fails PlanFits
                if (inRange)
                    turned[static_cast<size_t>(n)] = 1;
            }
        }
        plan.blendedNormalStarts.push_back(static_cast<uint32_t>(plan.blendedNormals.size()));
    }
}

}  // namespace

SkinPlan::SkinPlan(const SkeletalMesh& mesh) {
    // Normals some list turns, so that no blended vertex turns them again.
    std::vector<uint8_t> turned(mesh.normals.size(), 0);
    // The order matters: AddRigidRuns only sets marks, and AddBlends reads them. Reversed, a
    // normal shared by a rigid and a blended vertex would be listed in both places.
    AddRigidRuns(mesh, *this, turned);
    AddBlends(mesh, *this, turned);
}

bool PlanFits(const SkinPlanView& plan, size_t bones, size_t positions, size_t normals) {
    return RunsFit(plan.vertexRunStarts, plan.vertexRuns, bones, positions) &&
           RunsFit(plan.normalRunStarts, plan.normalRuns, bones, normals) &&
           BlendsFit(plan, bones, positions, normals);
}

bool WritesEachOnce(const SkinPlanView& plan, size_t positions, size_t normals) {
    // One counter per element, positions first, so normal n is at positions + n. The plan must
    // already have passed PlanFits with the same sizes.
    std::vector<uint8_t> writes(positions + normals, 0);
    const auto count = [&](size_t i) {
        // Stops at 2: an eight-bit counter left to wrap would show 257 writes as 1 and pass.
        writes[i] = static_cast<uint8_t>(std::min(writes[i] + 1, 2));
    };
    for (const IndexRun& run : plan.vertexRuns) {
        for (int32_t i = 0; i < run.count; ++i) count(static_cast<size_t>(run.first + i));
    }
    for (const IndexRun& run : plan.normalRuns) {
        for (int32_t i = 0; i < run.count; ++i)
            count(positions + static_cast<size_t>(run.first + i));
    }
    for (const int32_t v : plan.blendedVertices) count(static_cast<size_t>(v));
    for (const int32_t n : plan.blendedNormals) count(positions + static_cast<size_t>(n));
    return std::all_of(writes.begin(), writes.end(), [](uint8_t w) { return w == 1; });
}

bool GatherRigidVertices(const SkeletalMesh& mesh, GatheredVertices& gathered) {
    const size_t positions = mesh.positions.size();
    std::vector<int32_t> boneOf(positions, -1), normalOf(positions, -1);
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        for (const int32_t v : mesh.bones[b].vertices) {
            if (Blended(mesh, v))
                continue;
            // SkinPlan stores a negative run for a vertex without a list, so a plan accepted by
            // PlanFits means that v has one.
            const auto& list = mesh.vertexNormalLists[static_cast<size_t>(v)];
            if (list.size() != 1)
                return false;
            boneOf[static_cast<size_t>(v)] = static_cast<int32_t>(b);
            normalOf[static_cast<size_t>(v)] = list.front();
        }
    }
    GatheredVertices out;
    // Runs of consecutive vertices with consecutive normals, by vertex index.
    int32_t lastNormal = -1;
    out.risingNormals = true;
    for (size_t v = 0; v < positions; ++v) {
        if (boneOf[v] < 0)
            continue;
        const int32_t vertex = static_cast<int32_t>(v), normal = normalOf[v];
        GatheredRun* last = out.runs.empty() ? nullptr : &out.runs.back();
        // Both indices must advance by one: vertices 4, 5, 6 with normals 10, 11, 20 give {4, 10,
        // 2} and {6, 20, 1}. The bone may change inside a run, since ForGathered takes one entry
        // of bones per vertex.
        if (last && last->vertex + last->count == vertex && last->normal + last->count == normal)
            ++last->count;
        else
            out.runs.push_back({vertex, normal, 1});
        out.bones.push_back(boneOf[v]);
        // Starting from -1 lets normal 0 pass; one normal not above its predecessor makes the flag
        // false for good.
        out.risingNormals = out.risingNormals && normal > lastNormal;
        lastNormal = normal;
    }
    gathered = std::move(out);
    return true;
}

BoneChains::BoneChains(const SkeletalMesh& mesh, std::vector<int32_t>* chainOfPosition) {
    const size_t positions = mesh.positions.size();
    if (chainOfPosition)
        chainOfPosition->assign(positions, -1);
    const BoneOrder order(mesh.bones);
    if (!order.Holds(mesh.bones))
        return;
    auto moves = [&](int32_t v) {
        return v >= 0 && static_cast<size_t>(v) < positions && !Blended(mesh, v);
    };
    // Each position's entries, then the bones of those with two or more, in walk order.
    std::vector<uint32_t> entries(positions, 0);
    for (const int32_t b : order.Bones()) {
        for (const int32_t v : mesh.bones[static_cast<size_t>(b)].vertices) {
            if (moves(v))
                ++entries[static_cast<size_t>(v)];
        }
    }
    std::vector<uint32_t> at(positions + 1, 0);
    // Prefix sums over positions with several entries: entries 1, 3, 0, 2 give at = 0, 0, 3, 3, 5,
    // so position 1 owns slots 0 to 2 and position 3 owns 3 and 4.
    for (size_t v = 0; v < positions; ++v) at[v + 1] = at[v] + (entries[v] > 1 ? entries[v] : 0);
    std::vector<int32_t> chainBones(at[positions]);
    // One write cursor per position, starting at at[v]. The second walk repeats the first one's
    // order and tests, so each cursor ends at at[v + 1].
    std::vector<uint32_t> filled(at.begin(), at.end() - 1);
    for (const int32_t b : order.Bones()) {
        for (const int32_t v : mesh.bones[static_cast<size_t>(b)].vertices) {
            if (moves(v) && entries[static_cast<size_t>(v)] > 1)
                chainBones[filled[static_cast<size_t>(v)]++] = b;
        }
    }
    std::map<std::vector<int32_t>, int32_t> found;
    for (size_t v = 0; v < positions; ++v) {
        if (entries[v] < 2)
            continue;
        std::vector<int32_t> chain(chainBones.begin() + at[v], chainBones.begin() + at[v + 1]);
        // A repeated chain keeps the number it got first; Count() is the next free one, since
        // starts grows only when a chain is added. The bones are then read from the map's key
        // because chain has been moved from.
        const auto [it, added] = found.emplace(std::move(chain), static_cast<int32_t>(Count()));
        if (added) {
            if (starts.empty())
                starts.push_back(0);
            bones.insert(bones.end(), it->first.begin(), it->first.end());
            starts.push_back(static_cast<uint32_t>(bones.size()));
        }
        if (chainOfPosition)
            (*chainOfPosition)[v] = it->second;
    }
}

bool BoneChains::Compose(std::span<math::Mat44> palette, size_t boneCount) const {
    if (palette.size() != boneCount + Count())
        return false;
    for (const int32_t b : bones) {
        if (b < 0 || static_cast<size_t>(b) >= boneCount)
            return false;
    }
    for (size_t c = 0; c < Count(); ++c) {
        // Chains from the constructor hold at least two bones, so a first one exists. With 10
        // bones, chain 0 of bones 2 and 5 stores Compose(palette[2], palette[5]) in palette[10];
        // products read only entries below boneCount, never each other.
        math::Mat44 product = palette[static_cast<size_t>(bones[starts[c]])];
        for (uint32_t k = starts[c] + 1; k < starts[c + 1]; ++k)
            product = graphics::Compose(product, palette[static_cast<size_t>(bones[k])]);
        palette[boneCount + c] = product;
    }
    return true;
}

}  // namespace kx::graphics
