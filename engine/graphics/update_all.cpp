#include "graphics/update_all.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "foundation/last_error.h"
#include "graphics/update_scratch.h"

namespace kx::graphics {

namespace {

// The first repeated state, as its two places in the batch; false when every state is distinct.
bool FindRepeat(std::span<ModelState* const> states, size_t& first, size_t& again) {
    // Sorts places instead of states, so the caller's order stays and both places can be reported:
    // for states A, B, A, with A sorting first, the order is 0, 2, 1 and the repeat is 0 and 2.
    std::vector<size_t> order(states.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // std::less gives unrelated pointers a total order, which a plain < does not promise.
    // Stability keeps equal pointers in batch order, so first is less than again.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return std::less<>()(states[a], states[b]); });
    const auto repeat = std::adjacent_find(
        order.begin(), order.end(), [&](size_t a, size_t b) { return states[a] == states[b]; });
    if (repeat == order.end())
        return false;
    first = repeat[0];
    again = repeat[1];
    return true;
}

bool CheckBatch(std::span<ModelState* const> states, float dtime,
                std::span<const MeshState*> meshStates) {
    // The one check of the step: the states take it unchecked (UpdateFinite), so that a step
    // they would refuse refuses the batch before any state moves.
    if (!std::isfinite(dtime))
        return io::Fail("the time step %g is not a finite number of seconds; no state moved",
                        static_cast<double>(dtime));
    if (states.size() != meshStates.size()) {
        return io::Fail("%zu model states need as many mesh state slots, not %zu", states.size(),
                        meshStates.size());
    }
    // Runs before the repeat search, or two nulls would be reported as a repeated state.
    const auto null = std::find(states.begin(), states.end(), nullptr);
    if (null != states.end())
        return io::Fail("model state %zu of the batch is null", size_t(null - states.begin()));
    size_t first = 0, again = 0;
    if (FindRepeat(states, first, again))
        return io::Fail("model state %zu of the batch appears again at %zu", first, again);
    return true;
}

}  // namespace

bool UpdateAll(std::span<ModelState* const> states, float dtime,
               std::span<const MeshState*> meshStates) {
    if (!CheckBatch(states, dtime, meshStates))
        return false;
    tbb::task_group_context context;
    context.capture_fp_settings();
    // One per worker for this batch, each serving the states that worker updates in turn.
    tbb::enumerable_thread_specific<UpdateScratch> scratch;
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, states.size()),
        [&](const tbb::blocked_range<size_t>& range) {
            UpdateScratch& local = scratch.local();
            for (size_t i = range.begin(); i != range.end(); ++i)
                meshStates[i] = states[i]->UpdateFinite(dtime, local);
        },
        tbb::auto_partitioner(), context);
    return true;
}

}  // namespace kx::graphics
