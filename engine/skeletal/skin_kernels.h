// The skinning loops, one table of functions per instruction set: scalar (the reference, every
// other table gives its bits), SSE2 (four lanes, what an x86-64 build assumes) and AVX2 (eight
// lanes, in a file compiled for it, taken only where the processor has it). None of them fuses a
// multiply with an add: the scalar form has no such step. A build with KX_SIMD_SCALAR has the
// scalar table alone, so that the reference is built and tested as the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math.h"
#include "skeletal/skin_isa.h"
#include "skeletal/skin_plan.h"

namespace kx::graphics {

// Where a skinning reads the bind pose and writes what it moves: the same arrays when it moves a
// copy in place, the mesh's and the state's when each element is written once.
struct SkinArrays {
    const math::V3* fromPositions;
    math::V3* positions;
    const math::V3* fromNormals;
    math::V3* normals;
};

// A world matrix as the vertex-by-vertex AVX2 loop reads it, eight lanes a row: the row in both
// halves, a position moving in the low half and its normal in the high half, where the
// translation row has -0 (so that the normal adds nothing).
struct alignas(32) PairRows {
    float lanes[4][8];
};

// A plan's arrays, and the gathered vertices of a prepared skin, as plain pointers: the AVX2
// file may call no inline function that other files also define (see there), a span's members
// among them.
struct KernelPlan {
    const uint32_t* vertexRunStarts;
    const IndexRun* vertexRuns;
    const uint32_t* normalRunStarts;
    const IndexRun* normalRuns;
    size_t blended;  // blended vertices
    const int32_t* blendedVertices;
    const int32_t* blendedCounts;
    const int32_t* blendedBones;
    const float* blendedWeights;
    const uint32_t* blendedNormalStarts;
    const int32_t* blendedNormals;
    const GatheredRun* gatheredRuns;
    size_t gatheredRunCount;
    const int32_t* gatheredBones;
    bool risingNormals;
};

KernelPlan KernelPlanOf(const SkinPlanView& plan, const GatheredVertices* gathered = nullptr);

// Positions move as points (p * W); normals turn by the 3x3 part of W only and are not
// renormalised, so a bone scale changes their length.
struct SkinKernels {
    SkinIsa isa;
    const char* name;
    // Bone b's vertex runs and normal runs, moved by its world matrix w from a's bind pose into
    // a's arrays (the same ones when moving in place: each run reads an element before writing
    // it and no other).
    void (*moveBone)(const KernelPlan& plan, size_t b, const math::Mat44& w, const SkinArrays& a);
    // moveBone for bones 0 .. bones - 1 with worlds[b]: for a plan that writes every element
    // once, where the order of the bones does not matter.
    void (*moveBones)(const KernelPlan& plan, const math::Mat44* worlds, size_t bones,
                      const SkinArrays& a);
    // Every gathered vertex and its one normal, moved by worlds[its bone] from a's bind pose,
    // for a plan that writes every element once; `rows` has one entry per bone for the tables
    // that need it, and positions and normals are the sizes of a's arrays.
    //
    // It may store four floats where it moves three, over-writing the x of the next position
    // or normal. It does so only where that element is written later: by a later vertex of the
    // same call (the runs go by vertex index, and by normal index too where risingNormals says
    // so) or by blendVertices, which must run after it. Every element being written exactly once
    // (WritesEachOnce), the later write leaves the right value.
    void (*moveGathered)(const KernelPlan& plan, const math::Mat44* worlds, size_t bones,
                         PairRows* rows, const SkinArrays& a, size_t positions, size_t normals);
    // Every blended vertex all of whose bones have reached[bone] set (reached null: all of
    // them), with its normals, from a's bind pose: the weighted sum, in bone order, of what
    // each world matrix makes of it.
    void (*blendVertices)(const KernelPlan& plan, const math::Mat44* worlds, const uint8_t* reached,
                          const SkinArrays& a);
};

// Each file's table; null where the build has none.
const SkinKernels& ScalarSkinKernels();
const SkinKernels* Sse2SkinKernels();
const SkinKernels* Avx2SkinKernels();

// The table of `isa` when the build has it and the processor runs it; null otherwise.
const SkinKernels* SkinKernelsFor(SkinIsa isa);
// The widest table the build has and the processor runs: AVX2 where present, then SSE2, then
// the scalar one.
const SkinKernels& DispatchedSkinKernels();

}  // namespace kx::graphics
