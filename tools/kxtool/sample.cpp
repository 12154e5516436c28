// `kxtool sample DIR`: writes the built-in sample character, generated here and the same on
// every run: hero.md2 with its skin hero.bmp, hero.kv1 converted from it by the engine's own
// importer, and the skeletal version hero.km1 + idle/walk/run/wave.km2 + hero.km3.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "command.h"
#include "foundation/last_error.h"
#include "image/texture.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "output.h"
#include "sample_character.h"
#include "sample_md2.h"
#include "sample_skeletal.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;

const char* const kSkin = "hero.bmp";

bool WriteSkin(const fs::path& path) {
    const std::vector<uint8_t> rgba = sample::PaintSkin();
    gfx::Texture skin;
    skin.width = skin.height = sample::kSkinSize;
    skin.redFirst = true;
    skin.pixels = std::make_unique<uint8_t[]>(rgba.size());
    std::memcpy(skin.pixels.get(), rgba.data(), rgba.size());
    return skin.WriteBmp(path.string());
}

// The vertex model is made the way a user makes one: the MD2 file read back and converted.
bool ConvertMd2(const fs::path& md2Path, const fs::path& kv1Path, std::string& error) {
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(md2Path.string()));
    std::unique_ptr<gfx::VertexModel> model(md2 ? kx::md2::Export::ToVertexModel(md2.get())
                                                : nullptr);
    if (!model) {
        error = WithCause("cannot convert " + md2Path.string());
        return false;
    }
    if (!gfx::VertexModel::Save(kv1Path.string(), model.get())) {
        error = WithCause("cannot write " + kv1Path.string());
        return false;
    }
    return true;
}

void Report(const fs::path& dir) {
    std::vector<std::string> names = {kSkin, "hero.md2", "hero.kv1"};
    const sample::SkeletalFiles skeletal = sample::SkeletalFileNames();
    names.push_back(skeletal.mesh);
    for (const std::string& m : skeletal.motions) names.push_back(m);
    names.push_back(skeletal.manifest);
    uintmax_t total = 0;
    for (const std::string& name : names) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(dir / name, ec);
        total += ec ? 0 : size;
        std::cout << (dir / name).string() << " "
                  << (ec ? "(size unknown: " + ec.message() + ")" : Count(size, "byte")) << "\n";
    }
    const sample::Character& hero = sample::Hero();
    std::cout << "sample: " << Count(hero.positions.size(), "vertex", "vertices") << ", "
              << Count(hero.Triangles().size(), "triangle") << ", "
              << Count(hero.bones.size(), "bone") << "; motions";
    for (const sample::Action& a : sample::Actions()) std::cout << " " << a.name;
    std::cout << "; " << Count(total, "byte") << " in all\n";
}

int RunSample(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return UsageError("sample: give the folder to write into");
    const fs::path dir(args[0]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return Fail("sample: cannot make folder " + dir.string() + ": " + ec.message());
    kx::io::ClearLastError();
    if (!WriteSkin(dir / kSkin))
        return Fail(WithCause("sample: cannot write " + (dir / kSkin).string()));
    kx::io::ClearLastError();
    if (!sample::WriteMd2((dir / "hero.md2").string(), kSkin))
        return FailWithCause("sample: cannot write " + (dir / "hero.md2").string());
    std::string error;
    if (!ConvertMd2(dir / "hero.md2", dir / "hero.kv1", error) ||
        !sample::WriteSkeletal(dir.string(), kSkin, error)) {
        return Fail("sample: " + error);
    }
    Report(dir);
    return kOk;
}

const RegisterCommand kSample(
    {"sample", "kxtool sample DIR", "write the built-in sample character in every format",
     "Writes the built-in sample character into DIR (made if missing), the same bytes on every\n"
     "run: hero.md2 (frames idle01.., walk01.., run01.., wave01..) with its skin hero.bmp,\n"
     "hero.kv1 converted from it, and the skeletal version hero.km1, idle.km2, walk.km2,\n"
     "run.km2, wave.km2 and the manifest hero.km3. Textures and manifest lines are found\n"
     "relative to the current directory, so load them from inside DIR.",
     RunSample});

}  // namespace
}  // namespace kxtool
