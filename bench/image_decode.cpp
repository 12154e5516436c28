// Decoding speed of each image reader, on a 512 x 512 picture written by the engine's own
// writers and on a real file from the shared test data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "image/texture.h"

namespace {

using kx::graphics::Texture;

// Writes a smooth 512 x 512 picture once per format and returns its path.
std::string Synthetic(const std::string& extension) {
    const std::string path = "/tmp/kx_bench_" + std::to_string(getpid()) + "." + extension;
    Texture t;
    t.width = t.height = 512;
    t.pixels.reset(new uint8_t[512 * 512 * 4]);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            uint8_t* p = &t.pixels[(y * 512 + x) * 4];
            p[0] = uint8_t(x / 2);
            p[1] = uint8_t(y / 2);
            p[2] = uint8_t((x + y) / 4);
            p[3] = 255;
        }
    }
    t.SaveImage(path);
    return path;
}

void Decode(benchmark::State& state, const std::string& path) {
    Texture t;
    if (!t.LoadImage(path)) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        t.LoadImage(path);
        benchmark::DoNotOptimize(t.pixels.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * t.width * t.height * 4);
    state.counters["pixels"] = double(t.width) * t.height;
}

void Synthetic512(benchmark::State& state, const char* extension) {
    const std::string path = Synthetic(extension);
    Decode(state, path);
    std::remove(path.c_str());
}

void RealFile(benchmark::State& state, const char* relative) {
    Decode(state, std::string(KX_TESTDATA_DIR) + "/" + relative);
}

BENCHMARK_CAPTURE(Synthetic512, bmp, "bmp");
BENCHMARK_CAPTURE(Synthetic512, tga, "tga");
BENCHMARK_CAPTURE(Synthetic512, png, "png");
BENCHMARK_CAPTURE(Synthetic512, jpg, "jpg");
BENCHMARK_CAPTURE(RealFile, bmp_rgb24, "bmp/good/rgb24.bmp");
BENCHMARK_CAPTURE(RealFile, bmp_pal8, "bmp/good/pal8.bmp");
BENCHMARK_CAPTURE(RealFile, tga_utc32, "tga/utc32.tga");
BENCHMARK_CAPTURE(RealFile, png_basn6a08, "png/basn6a08.png");
BENCHMARK_CAPTURE(RealFile, jpeg_testorig, "jpeg/testorig.jpg");
BENCHMARK_CAPTURE(RealFile, jpeg_progressive, "jpeg/testimgp.jpg");

}  // namespace
