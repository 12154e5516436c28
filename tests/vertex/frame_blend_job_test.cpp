/*
 * Checks the job that blends two model frames into the caller's position and normal spans, either
 * starting a running weighted mean or adding to one. One test takes a valid job, changes it per
 * case and expects Validate and Run to agree, with nothing written when they refuse. The other
 * runs a chain of jobs over the same outputs, each told the total weight reached so far, and
 * compares every step with a scalar calculation. Both tests hand the job the middle of a larger
 * buffer, so that a write outside its spans shows up.
 */
#include "vertex/frame_blend_job.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "hostile_floats.h"

namespace {

using namespace kx::graphics;
using kx::math::V3;

// Differs from the 1, 2 and 3 held by the frames of the validation test, so an entry that was
// skipped can be told from a blended one.
constexpr float kUntouched = 7.0f;
constexpr size_t kGuard = 5;  // entries around each output that no job may write

// Output buffers with guard entries on both sides; the job sees only the middle, which starts
// one entry (12 bytes) past the guard, so vector stores are never aligned for it.
struct GuardedOutputs {
    std::vector<V3> positions, normals;

    // normals is copied from positions, which works because positions is declared first and is
    // therefore already filled.
    explicit GuardedOutputs(size_t count)
        : positions(count + 2 * kGuard, {kUntouched, kUntouched, kUntouched}), normals(positions) {}

    // The spans point into the vectors, so this object has to outlive the job and its vectors must
    // not be resized meanwhile.
    std::span<V3> Positions(size_t count) { return std::span(positions).subspan(kGuard, count); }
    std::span<V3> Normals(size_t count) { return std::span(normals).subspan(kGuard, count); }

    // Entries the job must not have written: all of them, or those outside the first count.
    bool UntouchedBeyond(size_t count) const {
        for (size_t i = 0; i < positions.size(); ++i) {
            // With a count of 6 the job owns entries 5 to 10 of 16. With a count of 0 no entry is
            // inside, so the whole buffer has to be unchanged.
            const bool inside = i >= kGuard && i < kGuard + count;
            const V3& p = positions[i];
            const V3& n = normals[i];
            if (!inside && (p.x != kUntouched || p.z != kUntouched || n.y != kUntouched))
                return false;
        }
        return true;
    }
};

ModelFrame Frame(size_t vertices, float x) {
    ModelFrame frame;
    frame.vertices.assign(vertices, {{x, x, x}, {x, x, x}});
    return frame;
}

TEST(FrameBlendJob, RunsOnlyWhatValidates) {
    constexpr size_t kVertices = 6;
    // Frames 0 and 1 cover the outputs; frame 2 is one vertex short.
    const std::vector<ModelFrame> frames = {Frame(kVertices, 1), Frame(kVertices, 2),
                                            Frame(kVertices - 1, 3)};
    // Each change is applied to a job that is valid as built, so a refusal comes from that change.
    // The lambdas capture nothing, which lets them convert to plain function pointers; kVertices
    // is still usable in them as a constant.
    const struct {
        const char* name;
        void (*change)(FrameBlendJob&);
        bool valid;
    } cases[] = {
        {"a pair of frames", [](FrameBlendJob&) {}, true},
        {"one frame twice", [](FrameBlendJob& j) { j.from = j.to = 1; }, true},
        {"a frame holding more vertices than blended",
         [](FrameBlendJob& j) {
             // Frame 2 has five vertices, so both outputs shrink to five. Frame 1 still has six,
             // which is allowed: a frame may hold more than is blended, not fewer.
             j.from = 2;
             j.positions = j.positions.first(kVertices - 1);
             j.normals = j.normals.first(kVertices - 1);
         },
         true},
        {"no vertices at all",
         [](FrameBlendJob& j) {
             j.positions = {};
             j.normals = {};
         },
         true},
        {"negative from", [](FrameBlendJob& j) { j.from = -1; }, false},
        {"negative to", [](FrameBlendJob& j) { j.to = INT_MIN; }, false},
        {"from one past the last frame", [](FrameBlendJob& j) { j.from = 3; }, false},
        {"to far past the last frame", [](FrameBlendJob& j) { j.to = INT_MAX; }, false},
        {"from a frame too short", [](FrameBlendJob& j) { j.from = 2; }, false},
        {"to a frame too short", [](FrameBlendJob& j) { j.to = 2; }, false},
        {"no frames", [](FrameBlendJob& j) { j.frames = {}; }, false},
        {"fewer normals than positions",
         [](FrameBlendJob& j) { j.normals = j.normals.first(kVertices - 1); }, false},
        {"more normals than positions",
         [](FrameBlendJob& j) { j.positions = j.positions.first(kVertices - 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (float blendedWeight : {0.0f, 0.5f}) {  // the first contribution and a later one
            GuardedOutputs out(kVertices);
            FrameBlendJob job{.frames = frames,
                              .from = 0,
                              .to = 1,
                              .fraction = 0.5f,
                              .weight = 0.5f,
                              .blendedWeight = blendedWeight,
                              .positions = out.Positions(kVertices),
                              .normals = out.Normals(kVertices)};
            c.change(job);
            EXPECT_EQ(job.Validate(), c.valid);
            EXPECT_EQ(job.Run(), c.valid);
            // The size is read after the change. In the five-vertex case the sixth entry must
            // therefore keep its 7 too, and a refused job may write nothing at all.
            EXPECT_TRUE(out.UntouchedBeyond(c.valid ? job.positions.size() : 0));
            if (c.valid) {
                // Frames 0 and 1 at fraction 0.5 give 1.5. As a first contribution that is the
                // result; as a later one it gives 7 + 0.5 * (1.5 - 7) = 4.25, so neither can be
                // mistaken for 7.
                for (const V3& p : job.positions) EXPECT_NE(p.x, kUntouched);
            }
        }
    }
}

// The running mean of a chain of jobs equals the plain per-component arithmetic, bit for bit,
// and the job writes exactly the vertices of its outputs.
TEST(FrameBlendJob, ChainGivesThePlainArithmeticBitForBit) {
    // The fixed seed gives the same inputs on every run, so a mismatch can be reproduced.
    std::mt19937 random(2718);
    // Counts on and off multiples of four leave tails of several lengths for a vector route,
    // including no tail and nothing but a tail.
    for (size_t count : {1, 2, 3, 4, 5, 6, 8, 11, 12, 17, 64, 99}) {
        std::vector<ModelFrame> frames(4);
        for (ModelFrame& frame : frames) {
            for (size_t i = 0; i < count; ++i) {
                float c[6];
                for (float& x : c) x = HostileFloat(random);
                frame.vertices.push_back({{c[0], c[1], c[2]}, {c[3], c[4], c[5]}});
            }
        }
        // A weightless first pair that the next one replaces, then weights of every sign and
        // size, and a fraction that is a denormal.
        const struct {
            int from, to;
            float fraction, weight;
        } steps[] = {{2, 0, 0.75f, 0.0f}, {0, 1, 0.3f, 0.7f},    {2, 3, 0.6f, 0.2f},
                     {3, 1, 0.9f, 0.45f}, {1, 1, 1e-42f, 1e-3f}, {0, 2, 0.999999f, 2.5f},
                     {3, 0, 0.0f, -0.5f}, {1, 2, 1.0f, 1e30f}};
        GuardedOutputs out(count);
        std::vector<float> expected(6 * count);
        float total = 0.0f;
        for (const auto& s : steps) {
            // The chain carries over only through the output buffers and total; each job itself is
            // new.
            const FrameBlendJob job{.frames = frames,
                                    .from = s.from,
                                    .to = s.to,
                                    .fraction = s.fraction,
                                    .weight = s.weight,
                                    .blendedWeight = total,
                                    .positions = out.Positions(count),
                                    .normals = out.Normals(count)};
            ASSERT_TRUE(job.Run());
            // The first step leaves the total at 0, so the second counts as first as well and sets
            // it to 0.7. The third makes it 0.9, with k = 0.2 / 0.9, about 0.22.
            const bool first = total == 0.0f;
            total = first ? s.weight : total + s.weight;
            // In the weightless first step this is 0 / 0, a NaN, but it goes unused because the
            // first contribution is taken whole.
            const float k = s.weight / total;
            ASSERT_TRUE(SameBits(job.TotalWeight(), total));
            for (size_t i = 0; i < count; ++i) {
                // Indexes 3 to 5 reach the normal, so this relies on the normal directly following
                // the position as floats.
                const float* a = &frames[s.from].vertices[i].position.x;
                const float* b = &frames[s.to].vertices[i].position.x;
                const V3& p = job.positions[i];
                const V3& n = job.normals[i];
                const float got[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
                for (int c = 0; c < 6; ++c) {
                    // Keep this form: a * (1 - f) + b * f is equal on paper but rounds
                    // differently, and the bits would no longer match.
                    const float l = a[c] + s.fraction * (b[c] - a[c]);
                    float& mean = expected[6 * i + c];
                    mean = first ? l : mean + k * (l - mean);
                    ASSERT_TRUE(SameBits(got[c], mean))
                        << count << " vertices, vertex " << i << " component " << c << ": "
                        << got[c] << " instead of " << mean;
                }
            }
            ASSERT_TRUE(out.UntouchedBeyond(count));
        }
    }
}

}  // namespace
