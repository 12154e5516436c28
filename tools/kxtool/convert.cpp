// `kxtool convert IN.md2 OUT.kv1`: MD2 reader, conversion and vertex model writer, plus the
// model's .bmp texture beside OUT when the MD2's skin can be found, so that OUT loads at once.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "command.h"
#include "foundation/functions.h"
#include "image/texture.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
using kx::io::functions::BaseName;

const char* const kImageExtensions[] = {".bmp", ".tga", ".png", ".jpg"};
// A model names a few skins; a table of thousands would only make the search slow.
constexpr size_t kMaxSkinsTried = 32;

// The skin names' folders are those of the machine the model was made on, so only their file
// names are looked for, beside the model.
std::vector<fs::path> SkinCandidates(const std::string& md2Path, const kx::md2::Md2& md2) {
    const fs::path dir = fs::path(md2Path).parent_path();
    std::vector<fs::path> candidates;
    for (const char* ext : kImageExtensions) candidates.push_back(dir / (BaseName(md2Path) + ext));
    const size_t skins = std::min(md2.skinNames.size(), kMaxSkinsTried);
    for (const std::string& skin : std::span(md2.skinNames).first(skins)) {
        // BaseName splits at backslashes first, which is how these names were written.
        const std::string base = BaseName(skin);
        if (base.empty())
            continue;
        candidates.push_back(dir / fs::path(skin).filename());
        for (const char* ext : kImageExtensions) candidates.push_back(dir / (base + ext));
    }
    return candidates;
}

int RunConvert(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return UsageError("convert: give IN.md2 and OUT.kv1");
    const std::string& in = args[0];
    const std::string& out = args[1];
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(in));
    if (!md2)
        return FailWithCause("convert: cannot read MD2 file " + in);
    std::unique_ptr<kx::graphics::VertexModel> model(
        kx::md2::Export::ToVertexModel(std::move(*md2)));
    if (!model)
        return FailWithCause("convert: cannot convert " + in);
    if (!kx::graphics::VertexModel::Save(out, model.get()))
        return FailWithCause("convert: cannot write " + out);

    const fs::path texturePath = fs::path(out).parent_path() / (BaseName(out) + ".bmp");
    for (const fs::path& candidate : SkinCandidates(in, *md2)) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        kx::graphics::Texture skin;
        if (!skin.LoadImage(candidate.string())) {
            std::cerr << "kxtool: " << WithCause("convert: cannot read skin " + candidate.string())
                      << "\n";
            continue;
        }
        if (!skin.WriteBmp(texturePath.string())) {
            return FailWithCause("convert: cannot write texture " + texturePath.string());
        }
        std::cout << out << ": " << model->frames.size() << " frames, " << model->motions.size()
                  << " motions; texture " << texturePath.string() << " from " << candidate.string()
                  << "\n";
        return kOk;
    }
    std::cerr << "kxtool: convert: no skin found beside " << in << "; " << out
              << " needs a texture " << texturePath.filename().string() << " to load\n";
    std::cout << out << ": " << model->frames.size() << " frames, " << model->motions.size()
              << " motions; no texture\n";
    return kOk;
}

const RegisterCommand kConvert(
    {"convert", "kxtool convert IN.md2 OUT.kv1",
     "Reads an MD2 model, converts it to a vertex model and writes it as OUT.kv1. When the\n"
     "MD2's skin lies beside IN (the same base name, or the skin name in its header, as bmp,\n"
     "tga, png or jpg), it is written beside OUT as OUT's .bmp texture, so that OUT loads\n"
     "at once from OUT's folder. Without a skin the model is still converted.",
     RunConvert});

}  // namespace
}  // namespace kxtool
