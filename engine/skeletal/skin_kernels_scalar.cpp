// The reference skin kernels: one vector at a time with the math types' own operations. Every
// other table gives these bits.
#include "skeletal/skin_kernels.h"
#include "skeletal/skin_loops.h"

namespace kx::graphics {

namespace {

using skin_loops::BlendOf;

template <bool Point>
math::V3 Moved(const math::V3& v, const math::Mat44& w) {
    // Mat33 leaves the translation row out, so a normal turns and scales with the bone but does
    // not shift with it.
    if constexpr (Point)
        return v * w;
    else
        return v * math::Mat33(w);
}

template <bool Point>
void MoveRuns(const math::V3* from, math::V3* to, const IndexRun* run, const IndexRun* end,
              const math::Mat44& w) {
    for (; run != end; ++run) {
        // Each element is read whole before its own slot is written, so from and to may be the
        // same array. A run with first 5 and count 3 touches elements 5, 6 and 7; a count of zero
        // touches none.
        for (int32_t i = 0; i < run->count; ++i)
            to[run->first + i] = Moved<Point>(from[run->first + i], w);
    }
}

// The unnamed bone count, rows and array sizes serve tables that prepare rows or store four
// floats; one V3 is assigned at a time here.
void MoveGathered(const KernelPlan& plan, const math::Mat44* worlds, size_t, PairRows*,
                  const SkinArrays& a, size_t, size_t) {
    skin_loops::ForGathered(plan, worlds, [&](int32_t v, int32_t n, const math::Mat44& w) {
        a.positions[v] = Moved<true>(a.fromPositions[v], w);
        a.normals[n] = Moved<false>(a.fromNormals[n], w);
    });
}

// w0 t0, then sum + wk tk in bone order.
template <bool Point>
math::V3 Blend(const math::V3& from, const BlendOf& b, const math::Mat44* worlds) {
    // The sum starts from the first term, not from zero: adding -0 to +0 gives +0, which would
    // lose a sign bit that the other tables keep. Weights are used as given, not normalised: 0.75
    // and 0.25 on x values 4 and 8 give 3 + 2 = 5.
    math::V3 sum = Moved<Point>(from, worlds[b.bone[0]]) * b.weight[0];
    for (int k = 1; k < b.count; ++k)
        sum = sum + Moved<Point>(from, worlds[b.bone[k]]) * b.weight[k];
    return sum;
}

void BlendVertices(const KernelPlan& plan, const math::Mat44* worlds, const uint8_t* reached,
                   const SkinArrays& a) {
    const auto position = [&](int32_t v, const BlendOf& b) {
        a.positions[v] = Blend<true>(a.fromPositions[v], b, worlds);
    };
    const auto normal = [&](int32_t n, const BlendOf& b) {
        a.normals[n] = Blend<false>(a.fromNormals[n], b, worlds);
    };
    // The paired callback takes a vertex with exactly one normal and the single ones take the
    // rest; all go through Blend, so the route does not alter the bits.
    skin_loops::BlendVertices(
        plan, reached,
        [&](int32_t v, int32_t n, const BlendOf& b) {
            position(v, b);
            normal(n, b);
        },
        position, normal);
}

// The initialisers are positional and must keep the field order of SkinKernels.
constexpr SkinKernels kScalar{SkinIsa::kScalar,
                              "scalar",
                              skin_loops::MoveBone<MoveRuns<true>, MoveRuns<false>>,
                              skin_loops::MoveBones<MoveRuns<true>, MoveRuns<false>>,
                              MoveGathered,
                              BlendVertices};

}  // namespace

const SkinKernels& ScalarSkinKernels() {
    return kScalar;
}

}  // namespace kx::graphics
