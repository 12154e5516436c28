// The vertex animation hot paths beside a peer in the same run: MD2 load and conversion of the
// real models and of a large synthetic one beside assimp importing the same file
// (Md2/<model>/kx, /assimp, /assimp_all), kv1 loading, and the per-frame blend of a state with
// an idle track, two cycles and an overlay beside a memcpy of the key-frame bytes it reads
// (Update/<vertices>/kx, /memcpy).
#include <assimp/config.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "crowd.h"
#include "graphics/track_data.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "support/image_files.h"
#include "support/md2_file.h"
#include "support/scratch_dir.h"
#include "synthetic_md2.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
namespace fs = std::filesystem;

// An MD2 file beyond the original game's limits: 4000 vertices, 600 frames and an empty command
// list (only its closing 0, which also keeps the frames clear of the end of the file, as assimp
// requires), so the strips are built from its 7900 triangles. Written once per run into the
// program's scratch folder (other runs may share the machine).
std::string LargeMd2() {
    static const std::string written = kx::test::WriteTempFile(
        "large.md2", kx::bench::SyntheticMd2({4000, 600, 7900, 4000, "walk%03d"}));
    return written;
}

// Every MD2 benchmark counts the file's bytes and the key frames it turned into vertex data.
void ReportMd2(benchmark::State& state, const std::string& path, int64_t framesPerRound) {
    const auto iterations = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(iterations * static_cast<int64_t>(fs::file_size(path)));
    state.counters["frames"] =
        benchmark::Counter(double(iterations * framesPerRound), benchmark::Counter::kIsRate);
}

// Page faults the process has taken so far: a round that reuses mapped memory takes none.
int64_t PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void ReportFaults(benchmark::State& state, int64_t faultsBefore) {
    state.counters["faults"] =
        benchmark::Counter(double(PageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}

// Runs one untimed round first, so that a short run measures the steady state rather than the
// first touch of a fresh heap (the large model's frames take over 100 MB), and fails the
// benchmark when the round fails.
template <class Round>
void Md2Rounds(benchmark::State& state, const std::string& path, Round round, int64_t frames) {
    std::string error;
    if (!round(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int64_t faults = PageFaults();
    for (auto _ : state) {
        if (!round(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    ReportFaults(state, faults);
    ReportMd2(state, path, frames);
}

int32_t FrameCount(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 68 ? kx::test::GetMd2Field(bytes, kx::test::kNumFrames) : 0;
}

// The engine reads every frame of the file and converts it to a vertex model.
void Md2Kx(benchmark::State& state, const std::string& path) {
    auto round = [&path](std::string& error) {
        std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
        std::unique_ptr<VertexModel> model(md2 ? kx::md2::Export::ToVertexModel(std::move(*md2))
                                               : nullptr);
        benchmark::DoNotOptimize(model.get());
        if (!model)
            error = "kx cannot read " + path;
        return model != nullptr;
    };
    Md2Rounds(state, path, round, FrameCount(kx::test::ReadFileBytes(path)));
}

// assimp's MD2 importer builds one key frame per import (frame 0 unless told otherwise), so a
// single import does a fraction of the engine's work; no post-processing is asked for.
void Md2Assimp(benchmark::State& state, const std::string& path) {
    Assimp::Importer importer;
    auto round = [&](std::string& error) {
        const aiScene* scene = importer.ReadFile(path, 0);
        benchmark::DoNotOptimize(scene);
        const bool read = scene && scene->mNumMeshes > 0;
        if (!read)
            error = "assimp: " + std::string(importer.GetErrorString());
        importer.FreeScene();
        return read;
    };
    Md2Rounds(state, path, round, 1);
}

// Every frame through assimp, which is what the engine's load hands over: the file is read once
// per round and imported from memory once per key frame.
void Md2AssimpAll(benchmark::State& state, const std::string& path) {
    Assimp::Importer importer;
    auto round = [&](std::string& error) {
        const std::vector<uint8_t> bytes = kx::test::ReadFileBytes(path);
        const int32_t count = FrameCount(bytes);
        for (int32_t f = 0; f < count; ++f) {
            importer.SetPropertyInteger(AI_CONFIG_IMPORT_MD2_KEYFRAME, f);
            const aiScene* scene =
                importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "md2");
            benchmark::DoNotOptimize(scene);
            const bool read = scene && scene->mNumMeshes > 0;
            if (!read)
                error = "assimp: " + std::string(importer.GetErrorString());
            importer.FreeScene();
            if (!read)
                return false;
        }
        if (count <= 0)
            error = "no frames in " + path;
        return count > 0;
    };
    Md2Rounds(state, path, round, FrameCount(kx::test::ReadFileBytes(path)));
}

// A memcpy of the key frames the engine's import hands over (every frame's vertices as the
// vertex model stores them), between buffers already mapped: the least any import of these
// frames has to write.
void Md2Memcpy(benchmark::State& state, const std::string& path) {
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
    std::unique_ptr<VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
    if (!model) {
        state.SkipWithError(("kx cannot read " + path).c_str());
        return;
    }
    const size_t bytes =
        model->frames.size() * static_cast<size_t>(model->vertexCount) * sizeof(FrameVertex);
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    const int64_t faults = PageFaults();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    ReportFaults(state, faults);
    ReportMd2(state, path, static_cast<int64_t>(model->frames.size()));
}

struct Md2Case {
    const char* name;
    const char* relative;  // under the shared test data; null for the large synthetic model
};

constexpr Md2Case kMd2Cases[] = {
    {"faerie", "md2/faerie.md2"},
    {"sydney", "md2/sydney.md2"},
    {"dolphin", "md2/extra-nonbsd/dolphin.md2"},
    {"flag", "md2/extra-nonbsd/flag.md2"},
    {"horse", "md2/extra-nonbsd/horse.md2"},
    {"large", nullptr},
};

std::string PathOf(const Md2Case& c) {
    return c.relative ? kx::test::TestDataPath(c.relative) : LargeMd2();
}

const bool kMd2Registered = [] {
    for (const Md2Case& c : kMd2Cases) {
        const std::string name = std::string("Md2/") + c.name;
        const auto unit = c.relative ? benchmark::kMicrosecond : benchmark::kMillisecond;
        benchmark::RegisterBenchmark((name + "/kx").c_str(), [&c](benchmark::State& s) {
            Md2Kx(s, PathOf(c));
        })->Unit(unit);
        benchmark::RegisterBenchmark((name + "/memcpy").c_str(), [&c](benchmark::State& s) {
            Md2Memcpy(s, PathOf(c));
        })->Unit(unit);
        benchmark::RegisterBenchmark((name + "/assimp").c_str(), [&c](benchmark::State& s) {
            Md2Assimp(s, PathOf(c));
        })->Unit(unit);
        benchmark::RegisterBenchmark((name + "/assimp_all").c_str(), [&c](benchmark::State& s) {
            Md2AssimpAll(s, PathOf(c));
        })->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// The load includes the texture read; the texture is a 2 x 2 BMP of 70 bytes, so the figure is
// the frames, motions and strips. The file is read back from the page cache as the saver left it.
void BM_Kv1Load(benchmark::State& state) {
    const std::string kv1 = kx::test::TempPath("large.kv1");
    {
        std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(LargeMd2()));
        std::unique_ptr<VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
        VertexModel::Save(kv1, model.get());
        Texture texture;
        texture.width = texture.height = 2;
        texture.pixels.reset(new uint8_t[16]());
        texture.WriteBmp(kx::test::TempPath("large.bmp"));
    }
    const auto previous = fs::current_path();
    fs::current_path(kx::test::TempDir());
    for (auto _ : state) {
        std::unique_ptr<VertexModel> model(VertexModel::Load("large.kv1", 0));
        if (!model)
            state.SkipWithError("kv1 did not load");
        benchmark::DoNotOptimize(model.get());
    }
    fs::current_path(previous);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(kv1)));
}
BENCHMARK(BM_Kv1Load)->Name("Kv1/large/kx")->Unit(benchmark::kMillisecond);

// A memcpy of as many bytes as the kv1 file holds, between buffers already mapped: the
// bandwidth a load of the file is measured against.
void BM_Kv1Memcpy(benchmark::State& state) {
    const std::string kv1 = kx::test::TempPath("large.kv1");
    if (!fs::exists(kv1)) {
        state.SkipWithError("run Kv1/large/kx first: it writes the file");
        return;
    }
    const auto bytes = static_cast<size_t>(fs::file_size(kv1));
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Kv1Memcpy)->Name("Kv1/large/memcpy")->Unit(benchmark::kMillisecond);

constexpr int kFrames = 40;
constexpr int kContributions = 4;  // overlay, two cycles, idle
// Each contribution interpolates between two key frames, so an update reads two frames' vertex
// data per contribution.
constexpr int kFramesRead = 2 * kContributions;

std::unique_ptr<VertexModel> BlendModel(int vertices) {
    auto model = std::make_unique<VertexModel>();
    model->vertexCount = vertices;
    model->frames.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        model->frames[f].vertices.resize(vertices);
        for (int v = 0; v < vertices; ++v) {
            const float x = static_cast<float>(v) * 0.01f + f;
            model->frames[f].vertices[v] = {{x, x * 0.5f, -x}, {0.6f, 0.8f - f * 0.01f, 0}};
        }
    }
    const char* names[] = {"idle", "walk", "run", "wave"};
    for (int m = 0; m < 4; ++m) {
        auto* motion = new VertexMotion(names[m]);
        // The overlay is long, so that it plays through the whole run.
        const int n = m == 3 ? 100000 : 10 + m;
        for (int i = 0; i < n; ++i)
            motion->AddFrame(static_cast<uint32_t>((i * (m + 1)) % kFrames));
        motion->motionType = m == 3 ? OVERLAY : CYCLE;
        motion->SetFps(15.0f);
        model->AddMotion(motion);
    }
    return model;
}

// Slow attacks keep every weight small, so that all four tracks are blended on every update.
void StartTracks(VertexModelState& state, const VertexModel& model) {
    state.SetIdleTrack(TrackData(model.motions[0]->id, CYCLE));
    for (int m = 1; m < 4; ++m)
        state.AddTrack(TrackData(model.motions[m]->id, DEFAULT, 1, 1, 1e6f));
}

// Both halves of a pair report the model's vertices produced per second and the key-frame bytes
// behind them (two frames of vertex data per contribution) per second.
void ReportBlend(benchmark::State& state, int vertices) {
    const auto iterations = static_cast<int64_t>(state.iterations());
    state.counters["vertices"] =
        benchmark::Counter(double(iterations) * vertices, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(iterations * vertices * kFramesRead *
                            static_cast<int64_t>(sizeof(FrameVertex)));
}

void UpdateKx(benchmark::State& state, int vertices) {
    auto model = BlendModel(vertices);
    VertexModelState modelState(model.get(), 15.0f);
    StartTracks(modelState, *model);
    for (auto _ : state) {
        const MeshState* mesh = modelState.Update(1.0f / 60.0f);
        benchmark::DoNotOptimize(mesh);
        benchmark::ClobberMemory();
    }
    if (modelState.overlayTracks.size() != 1 || modelState.cycleTracks.size() != 2) {
        state.SkipWithError("tracks ended early");
    }
    ReportBlend(state, vertices);
}

// A memcpy of the key-frame bytes the blend reads: the least any blend of these frames has to
// move. The blend also reads and writes its running mean, which the memcpy leaves out.
void UpdateMemcpy(benchmark::State& state, int vertices) {
    const size_t bytes = static_cast<size_t>(vertices) * kFramesRead * sizeof(FrameVertex);
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    ReportBlend(state, vertices);
}

// A crowd of 1000 states of one 5000-vertex model, each playing the idle, the two cycles and
// the overlay, a few milliseconds apart, advanced by one batch update per frame.
struct VertexCrowd {
    static constexpr int kStates = 1000;
    std::unique_ptr<VertexModel> model = BlendModel(5000);
    std::vector<std::unique_ptr<VertexModelState>> owned;
    std::vector<ModelState*> states;

    VertexCrowd() {
        for (int i = 0; i < kStates; ++i) {
            owned.push_back(std::make_unique<VertexModelState>(model.get(), 15.0f));
            StartTracks(*owned.back(), *model);
            owned.back()->Update(0.003f * static_cast<float>(i % 100));
            states.push_back(owned.back().get());
        }
    }
};

void CrowdVertex(benchmark::State& state) {
    static VertexCrowd crowd;
    static double oneCore = 0;
    kx::bench::RunCrowd(
        state, crowd.states, 1.0f / 60.0f, [] {}, oneCore);
    for (const auto& s : crowd.owned) {
        if (s->overlayTracks.size() != 1 || s->cycleTracks.size() != 2) {
            state.SkipWithError("tracks ended early");
            break;
        }
    }
}

const bool kUpdateRegistered = [] {
    for (int vertices : {500, 5000}) {
        const std::string name = "Update/" + std::to_string(vertices);
        benchmark::RegisterBenchmark((name + "/kx").c_str(), UpdateKx, vertices);
        benchmark::RegisterBenchmark((name + "/memcpy").c_str(), UpdateMemcpy, vertices);
    }
    kx::bench::RegisterCrowd("Crowd/vertex", CrowdVertex);
    return true;
}();

}  // namespace
