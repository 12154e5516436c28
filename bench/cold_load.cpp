// Loads as an application pays for them at level start: every round loads its file once into
// memory the process has not touched yet, beside the same load on a warm heap. Names are
// Cold/<case>/<who> and Warm/<case>/<who>: BMP decodes beside stb_image decoding the same file
// (who = kx, stb) and MD2 imports (load and conversion to a vertex model) beside a memcpy of the
// key frames' bytes between buffers already mapped (who = kx, memcpy, memcpy_cached; measured
// once, under Cold). The memcpy round first pushes both buffers out of the caches, as the
// memory a load at level start writes is not in them; memcpy_cached copies back to back, so
// buffers that fit stay in the last-level cache.
//
// A cold round starts with the heap handed back to the kernel (malloc_trim) and large blocks
// mapped on their own, so that every page the load writes faults anew, as in a fresh process; a
// warm round reuses the heap the round before it left, as the other benchmark programs do. This
// program is built without bench/common/steady_heap.cpp: each benchmark sets the heap up itself.
// Only the load is timed (manual time); freeing what it made and trimming are not. The faults
// counter is the page faults per timed round.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "image/texture.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "support/image_files.h"
#include "support/scratch_dir.h"
#include "synthetic_md2.h"
#include "vertex/vertex_model.h"

namespace {

using kx::graphics::FrameVertex;
using kx::graphics::Texture;
using kx::graphics::VertexModel;

enum class Heap { kCold, kWarm };

// glibc's defaults, fixed: blocks of 128 KiB and more are mapped on their own and unmapped when
// freed (without the fixed threshold glibc raises it after the first free and keeps them).
void UseColdHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

// What bench/common/steady_heap.cpp gives the other programs: freed memory stays mapped.
void UseWarmHeap() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_MAX, 0);
#endif
}

void ReturnFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

int64_t PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// One load: runs what is timed and returns what it made, which the round frees untimed.
// Returns null with the cause in error when the load fails.
using Load = std::function<std::shared_ptr<void>(std::string& error)>;

// Runs untimed before each round.
using Prepare = std::function<void()>;

void Rounds(benchmark::State& state, Heap heap, const Load& load, const Prepare& prepare) {
    heap == Heap::kCold ? UseColdHeap() : UseWarmHeap();
    std::string error;
    if (!load(error)) {  // also the untimed first round of a warm heap
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t faults = 0;
    for (auto _ : state) {
        if (heap == Heap::kCold)
            ReturnFreeMemory();
        if (prepare)
            prepare();
        const int64_t faultsBefore = PageFaults();
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<void> made = load(error);
        const auto end = std::chrono::steady_clock::now();
        faults += PageFaults() - faultsBefore;
        if (!made) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["faults"] =
        benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// The clock of every load stops when the loader hands its result over; the deleter runs
// after the clock stops.
std::shared_ptr<void> KxBmp(const std::string& path, std::string& error) {
    auto texture = std::make_shared<Texture>();
    if (!texture->LoadImage(path)) {
        error = "kx cannot read " + path;
        return nullptr;
    }
    return texture;
}

std::shared_ptr<void> StbBmp(const std::string& path, std::string& error) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) {
        error = "stb cannot read " + path;
        return nullptr;
    }
    return std::shared_ptr<void>(pixels, stbi_image_free);
}

// The engine's import: the MD2 read, then its frames moved into a vertex model; the read model
// is given up while the clock runs, as an application's import does.
std::shared_ptr<void> KxMd2(const std::string& path, std::string& error) {
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
    std::shared_ptr<VertexModel> model(md2 ? kx::md2::Export::ToVertexModel(std::move(*md2))
                                           : nullptr);
    md2.reset();
    if (!model)
        error = "kx cannot read " + path;
    return model;
}

// The least any import of these frames has to write: every key frame's vertices as the vertex
// model stores them, copied between buffers that stay mapped.
class FrameCopy {
  public:
    // Writes twice the last-level cache of this machine (32 MiB) elsewhere, so that the next
    // copy reads and writes memory rather than the cache.
    void Evict() {
        evictor_.resize(size_t(64) << 20);
        for (size_t i = 0; i < evictor_.size(); i += 64) evictor_[i] = uint8_t(i);
        benchmark::ClobberMemory();
    }

    explicit FrameCopy(const std::string& path) {
        std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
        if (!md2)
            return;
        size_t bytes = 0;
        for (const kx::md2::Frame& frame : md2->frames) bytes += frame.vertices.size();
        bytes *= sizeof(FrameVertex);
        from_.assign(bytes, 1);
        to_.assign(bytes, 2);
    }

    std::shared_ptr<void> operator()(std::string& error) {
        if (from_.empty()) {
            error = "no frames to copy";
            return nullptr;
        }
        std::memcpy(to_.data(), from_.data(), from_.size());
        benchmark::DoNotOptimize(to_.data());
        benchmark::ClobberMemory();
        return std::shared_ptr<void>(to_.data(), [](void*) {});
    }

  private:
    std::vector<uint8_t> from_, to_, evictor_;
};

// A 1024 x 1024 picture of 24- or 32-bit rows, laid out field by field once per run.
std::string LargeBmp(int bitCount) {
    kx::test::BmpFields fields;
    fields.width = fields.height = 1024;
    fields.bitCount = static_cast<uint16_t>(bitCount);
    fields.pixelData.reserve(size_t(1024) * 1024 * 4);
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            fields.pixelData.push_back(uint8_t(x / 4));
            fields.pixelData.push_back(uint8_t(y / 4));
            fields.pixelData.push_back(uint8_t((x + y) / 8));
            if (bitCount == 32)
                fields.pixelData.push_back(255);
        }
    }
    const std::string name = "rgb" + std::to_string(bitCount) + "_1024.bmp";
    return kx::test::WriteTempFile(name, kx::test::BmpFile(fields));
}

// A model of a real character's size (faerie.md2's 366 vertices, 728 triangles) with 1007
// frames, as a long cut scene or a model with every motion of a game holds: 1.5 MB of file and
// 8.8 MB of key frames.
std::string LongMd2() {
    return kx::test::WriteTempFile("long1007.md2",
                                   kx::bench::SyntheticMd2({366, 1007, 728, 366, "run%04d"}));
}

enum class Kind { kBmp, kMd2 };

struct Case {
    const char* name;
    Kind kind;
    const char* relative;  // under the shared test data; null for a file this program writes
    std::string (*write)();
};

const Case kCases[] = {
    {"bmp_rgb24_1024", Kind::kBmp, nullptr, [] { return LargeBmp(24); }},
    {"bmp_rgb32_1024", Kind::kBmp, nullptr, [] { return LargeBmp(32); }},
    {"bmp_rgb24", Kind::kBmp, "bmp/good/rgb24.bmp", nullptr},
    {"bmp_pal8", Kind::kBmp, "bmp/good/pal8.bmp", nullptr},
    {"md2_1007", Kind::kMd2, nullptr, LongMd2},
    {"md2_faerie", Kind::kMd2, "md2/faerie.md2", nullptr},
};

// Each file is written or found once per run, on first use.
const std::string& PathOf(const Case& c) {
    static std::vector<std::pair<const Case*, std::string>> known;
    for (const auto& [which, path] : known) {
        if (which == &c)
            return path;
    }
    known.emplace_back(&c, c.relative ? kx::test::TestDataPath(c.relative) : c.write());
    return known.back().second;
}

void Register(const Case& c, Heap heap) {
    const std::string prefix = std::string(heap == Heap::kCold ? "Cold/" : "Warm/") + c.name + "/";
    const auto add = [&](const char* who, std::function<Load(const std::string&)> make) {
        benchmark::RegisterBenchmark(
            (prefix + who).c_str(),
            [&c, heap, make](benchmark::State& s) { Rounds(s, heap, make(PathOf(c)), nullptr); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    const auto addCopy = [&](const char* who, bool evict) {
        benchmark::RegisterBenchmark(
            (prefix + who).c_str(),
            [&c, heap, evict](benchmark::State& s) {
                auto copy = std::make_shared<FrameCopy>(PathOf(c));
                Rounds(
                    s, heap, [copy](std::string& error) { return (*copy)(error); },
                    evict ? Prepare([copy] { copy->Evict(); }) : Prepare());
            })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    if (c.kind == Kind::kBmp) {
        add("kx", [](const std::string& path) -> Load {
            return [path](std::string& error) { return KxBmp(path, error); };
        });
        add("stb", [](const std::string& path) -> Load {
            return [path](std::string& error) { return StbBmp(path, error); };
        });
    } else {
        add("kx", [](const std::string& path) -> Load {
            return [path](std::string& error) { return KxMd2(path, error); };
        });
        // The copy's buffers stay mapped whatever the heap, so it is measured once.
        if (heap == Heap::kCold) {
            addCopy("memcpy", true);
            addCopy("memcpy_cached", false);
        }
    }
}

const bool kRegistered = [] {
    for (const Case& c : kCases) {
        Register(c, Heap::kCold);
        Register(c, Heap::kWarm);
    }
    return true;
}();

}  // namespace
