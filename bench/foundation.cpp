// Identifier hashing over realistic resource paths, and field reads through the binary stream.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/binary_file.h"
#include "foundation/functions.h"
#include "support/scratch_dir.h"

namespace {

// Gives 256 distinct paths whose two numbers grow with i, so lengths vary: i = 3 ends in
// hero_3/motions/walk_cycle_21.km2, i = 255 in walk_cycle_1785.km2.
std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < 256; ++i) {
        paths.push_back("assets/characters/hero_" + std::to_string(i) + "/motions/walk_cycle_" +
                        std::to_string(i * 7) + ".km2");
    }
    return paths;
}

void BM_ComputeID(benchmark::State& state) {
    const auto paths = Paths();
    size_t bytes = 0;
    // One iteration hashes the whole list, so the byte rate needs the summed length of all paths.
    for (const auto& p : paths) bytes += p.size();
    for (auto _ : state) {
        // The ID is otherwise unused; without DoNotOptimize the compiler could drop the work being
        // timed.
        for (const auto& p : paths) benchmark::DoNotOptimize(kx::io::functions::ComputeID(p));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ComputeID);

void BM_BaseNameExtension(benchmark::State& state) {
    const auto paths = Paths();
    for (auto _ : state) {
        for (const auto& p : paths) {
            benchmark::DoNotOptimize(kx::io::functions::BaseName(p));
            benchmark::DoNotOptimize(kx::io::functions::Extension(p));
        }
    }
    // An item is one path, so its time covers both the BaseName and the Extension call.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_BaseNameExtension);

void BM_BinaryFileReadV3(benchmark::State& state) {
    const std::string path = kx::test::TempPath("v3.bin");
    const int count = 1 << 16;
    {
        // The inner block destroys the writer before the timed loop opens the same path for
        // reading.
        kx::io::BinaryFile out(path, kx::io::BinaryFile::kWrite);
        for (int i = 0; i < count; ++i) out << kx::math::V3{float(i), float(i) * 2, 1.0f};
    }
    for (auto _ : state) {
        // A new reader each iteration starts again at the first vector; its opening is timed too,
        // spread over 65536 reads.
        kx::io::BinaryFile in(path, kx::io::BinaryFile::kRead);
        kx::math::V3 v;
        for (int i = 0; i < count; ++i) in >> v;
        benchmark::DoNotOptimize(v);
    }
    // Counts 12 bytes per vector, three 4-byte floats: 65536 * 12 = 786432 bytes an iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * 12);
}
BENCHMARK(BM_BinaryFileReadV3);

}  // namespace
