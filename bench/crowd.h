// The shape every crowd benchmark shares: a batch of model states advanced by one UpdateAll per
// frame on a given number of cores (the benchmark's argument, through a oneTBB arena of that
// size), reporting characters per second and the speed-up over the one-core figure of the same
// crowd in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <thread>
#include <vector>

#include "graphics/update_all.h"

namespace kx::bench {

// 1, 2, 4, ... and finally every core of the machine.
inline std::vector<int> CrowdCores() {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> cores;
    for (int n = 1; n < all; n *= 2) cores.push_back(n);
    cores.push_back(all);
    return cores;
}

// Runs the frames of one crowd benchmark. `prepare` runs before each frame (it restarts what has
// finished playing, outside the batch as a game loop would); one untimed frame first touches
// every output buffer, so that no figure pays for the crowd's first page faults. `oneCore` keeps
// the crowd's one-core rate for the speed-up of the later runs.
template <class Prepare>
void RunCrowd(benchmark::State& state, std::vector<graphics::ModelState*>& crowd, float dtime,
              Prepare prepare, double& oneCore) {
    const int cores = static_cast<int>(state.range(0));
    tbb::task_arena arena(cores);
    std::vector<const graphics::MeshState*> meshes(crowd.size());
    bool ok = true;
    const auto frame = [&] {
        prepare();
        arena.execute([&] { ok = graphics::UpdateAll(crowd, dtime, meshes) && ok; });
    };
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(meshes.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok) {
        state.SkipWithError("the batch update failed");
        return;
    }
    const double rate = static_cast<double>(state.iterations()) * crowd.size() / elapsed.count();
    if (cores == 1)
        oneCore = rate;
    state.counters["characters"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * crowd.size(), benchmark::Counter::kIsRate);
    if (oneCore > 0)
        state.counters["speedup"] = rate / oneCore;
}

// Registers Crowd/<kind>/cores:N for every count of CrowdCores, in rising order so that the
// one-core run comes first.
template <class Body>
void RegisterCrowd(const char* name, Body body) {
    auto* b = benchmark::RegisterBenchmark(name, body);
    for (int n : CrowdCores()) b->Arg(n);
    b->ArgName("cores")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace kx::bench
