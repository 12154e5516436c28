// Every benchmark program keeps the memory it frees. glibc's malloc otherwise hands a freed
// block back to the kernel when it lies at the top of the heap or was mapped on its own (large
// blocks), and the next round of a benchmark then pays a page fault for every 4 KiB it touches
// again. Whether a block lands on top depends on what the benchmarks before it left allocated,
// so the same benchmark measured 13 ms or 60 ms in one program by its neighbours alone. With
// trimming and separate mappings off, every round after the untimed first one reuses memory
// that is already mapped, and each figure is the steady state of its own work.
#include <climits>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const bool kSteadyHeap = [] {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_MAX, 0);
#endif
    return true;
}();

}  // namespace
