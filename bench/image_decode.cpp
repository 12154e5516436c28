// Decoding speed of each image reader beside stb_image decoding the very same file in the same
// run: a 512 x 512 picture written by the engine's own writers and real files from the shared
// test data. Names pair up as Decode/<file>/kx and Decode/<file>/stb. Both decoders start from
// the path (open, read, decode to 4 bytes per pixel, free), and both report the same counters:
// bytes_per_second counts the file's bytes, pixels counts decoded pixels per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "image/texture.h"
#include "support/image_files.h"
#include "support/scratch_dir.h"

namespace {

using kx::graphics::Texture;
namespace fs = std::filesystem;

// The synthetic pictures, written once per format on first use into the program's scratch folder.
class SyntheticFiles {
  public:
    const std::string& Get(const std::string& extension) {
        auto it = paths_.find(extension);
        if (it != paths_.end())
            return it->second;
        const std::string path = kx::test::TempPath("synth512." + extension);
        Texture t;
        t.width = t.height = 512;
        t.pixels.reset(new uint8_t[512 * 512 * 4]);
        // A smooth picture: what textures mostly hold, and neither trivial nor noise for the
        // compressors.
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
        return paths_.emplace(extension, path).first->second;
    }

  private:
    std::map<std::string, std::string> paths_;
};

// A 1024 x 1024 BMP of 24-bit rows, as paint programs and exporters write them (the engine's own
// writer stores 32-bit pixels), laid out field by field once per run.
const std::string& Bmp24Large() {
    static const std::string path = [] {
        kx::test::BmpFields fields;
        fields.width = fields.height = 1024;
        fields.bitCount = 24;
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                fields.pixelData.push_back(uint8_t(x / 4));
                fields.pixelData.push_back(uint8_t(y / 4));
                fields.pixelData.push_back(uint8_t((x + y) / 8));
            }
        }
        const std::vector<uint8_t> bytes = kx::test::BmpFile(fields);
        return kx::test::WriteTempFile("rgb24_1024.bmp", bytes);
    }();
    return path;
}

SyntheticFiles& Synthetic() {
    static SyntheticFiles files;
    return files;
}

void Report(benchmark::State& state, const std::string& path, int width, int height) {
    const auto iterations = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(iterations * static_cast<int64_t>(fs::file_size(path)));
    state.counters["pixels"] =
        benchmark::Counter(double(iterations) * width * height, benchmark::Counter::kIsRate);
}

void DecodeKx(benchmark::State& state, const std::string& path) {
    Texture t;
    if (!t.LoadImage(path)) {
        state.SkipWithError(("kx cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        t.LoadImage(path);
        benchmark::DoNotOptimize(t.pixels.get());
    }
    Report(state, path, t.width, t.height);
}

void DecodeStb(benchmark::State& state, const std::string& path) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* probe = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!probe) {
        state.SkipWithError(("stb cannot read " + path).c_str());
        return;
    }
    stbi_image_free(probe);
    for (auto _ : state) {
        stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    Report(state, path, width, height);
}

struct Case {
    const char* name;
    const char*
        synthetic;  // extension of a synthetic picture, "bmp24" for the large 24-bit BMP, or null
    const char* relative;  // path under the shared test data
};

constexpr Case kCases[] = {
    {"bmp_synth512", "bmp", nullptr},
    {"bmp_rgb24_1024", "bmp24", nullptr},
    {"tga_synth512", "tga", nullptr},
    {"png_synth512", "png", nullptr},
    {"jpeg_synth512", "jpg", nullptr},
    {"bmp_rgb24", nullptr, "bmp/good/rgb24.bmp"},
    {"bmp_pal8", nullptr, "bmp/good/pal8.bmp"},
    {"tga_utc32", nullptr, "tga/utc32.tga"},
    {"tga_ctc24_rle", nullptr, "tga/ctc24.tga"},
    {"tga_ucm8_mapped", nullptr, "tga/ucm8.tga"},
    {"png_basn6a08", nullptr, "png/basn6a08.png"},
    {"png_rgb8_127x64", nullptr, "bmp/reference-html/rgb24.png"},
    {"png_pal8_127x64", nullptr, "bmp/reference-html/pal8.png"},
    {"jpeg_testorig", nullptr, "jpeg/testorig.jpg"},
    {"jpeg_progressive", nullptr, "jpeg/testimgp.jpg"},
};

std::string PathOf(const Case& c) {
    if (c.synthetic && std::string(c.synthetic) == "bmp24")
        return Bmp24Large();
    return c.synthetic ? Synthetic().Get(c.synthetic) : kx::test::TestDataPath(c.relative);
}

const bool kRegistered = [] {
    for (const Case& c : kCases) {
        const std::string name = std::string("Decode/") + c.name;
        benchmark::RegisterBenchmark((name + "/kx").c_str(),
                                     [&c](benchmark::State& s) { DecodeKx(s, PathOf(c)); });
        benchmark::RegisterBenchmark((name + "/stb").c_str(),
                                     [&c](benchmark::State& s) { DecodeStb(s, PathOf(c)); });
    }
    return true;
}();

}  // namespace
