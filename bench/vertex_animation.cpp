// The vertex animation hot paths: MD2 import, kv1 loading, and the per-frame blend of a state
// with an idle track, two cycles and an overlay, beside a memcpy of as many bytes as the blend
// consumes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "graphics/track_data.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace {

using namespace kx::graphics;
namespace fs = std::filesystem;

fs::path BenchDir() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / "kx_bench_vertex";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}

// An MD2 file beyond the original game's limits: 4000 vertices, 600 frames, no command list,
// so the strips are built from its 7900 triangles.
std::string LargeMd2() {
    const fs::path path = BenchDir() / "large.md2";
    if (fs::exists(path))
        return path.string();
    const int xyz = 4000, frames = 600, tris = 7900, st = 4000;
    const int ofsSt = 68, ofsTris = ofsSt + 4 * st, ofsFrames = ofsTris + 12 * tris;
    const int frameSize = 40 + 4 * xyz, ofsEnd = ofsFrames + frames * frameSize;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'I', 'D', 'P', '2'});
    for (int v : {8, 256, 256, frameSize, 0, xyz, st, tris, 0, frames, ofsSt, ofsSt, ofsTris,
                  ofsFrames, ofsEnd, ofsEnd}) {
        Put32(b, static_cast<uint32_t>(v));
    }
    for (int i = 0; i < st; ++i) Put32(b, static_cast<uint32_t>((i % 256) | (i / 16 % 256) << 16));
    for (int t = 0; t < tris; ++t) {
        for (int c = 0; c < 3; ++c) {
            const int v = (t / 2 + c) % xyz;
            b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
        }
        for (int c = 0; c < 3; ++c) {
            const int v = (t + c) % st;
            b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    for (int f = 0; f < frames; ++f) {
        for (float v : {0.1f, 0.2f, 0.3f, -10.0f, -20.0f, -30.0f}) PutF(b, v);
        char name[16] = {};
        std::snprintf(name, sizeof name, "walk%03d", f);
        b.insert(b.end(), name, name + 16);
        for (int v = 0; v < xyz; ++v) {
            b.insert(b.end(), {static_cast<uint8_t>(v + f), static_cast<uint8_t>(v >> 4),
                               static_cast<uint8_t>(v * 7), static_cast<uint8_t>(v % 162)});
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return path.string();
}

void BM_Md2LoadConvert(benchmark::State& state) {
    const std::string path = LargeMd2();
    for (auto _ : state) {
        std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
        std::unique_ptr<VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
        benchmark::DoNotOptimize(model.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_Md2LoadConvert)->Unit(benchmark::kMillisecond);

void BM_Kv1Load(benchmark::State& state) {
    const fs::path kv1 = BenchDir() / "large.kv1";
    {
        std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(LargeMd2()));
        std::unique_ptr<VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
        VertexModel::Save(kv1.string(), model.get());
        Texture texture;
        texture.width = texture.height = 2;
        texture.pixels.reset(new uint8_t[16]());
        texture.WriteBmp((BenchDir() / "large.bmp").string());
    }
    const auto previous = fs::current_path();
    fs::current_path(BenchDir());
    for (auto _ : state) {
        std::unique_ptr<VertexModel> model(VertexModel::Load("large.kv1", 0));
        if (!model)
            state.SkipWithError("kv1 did not load");
        benchmark::DoNotOptimize(model.get());
    }
    fs::current_path(previous);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(kv1)));
}
BENCHMARK(BM_Kv1Load)->Unit(benchmark::kMillisecond);

constexpr int kFrames = 40;
constexpr int kContributions = 4;  // overlay, two cycles, idle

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

void BM_Update(benchmark::State& state) {
    const int vertices = static_cast<int>(state.range(0));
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
    state.SetItemsProcessed(state.iterations() * vertices * kContributions);
    state.SetBytesProcessed(state.iterations() * vertices * kContributions *
                            static_cast<int64_t>(sizeof(FrameVertex)));
}
BENCHMARK(BM_Update)->Arg(500)->Arg(5000);

// One frame's worth of vertex data per contribution: the least any blend has to read.
void BM_MemcpySameBytes(benchmark::State& state) {
    const int vertices = static_cast<int>(state.range(0));
    const size_t bytes = static_cast<size_t>(vertices) * kContributions * sizeof(FrameVertex);
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertices * kContributions);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(500)->Arg(5000);

}  // namespace
