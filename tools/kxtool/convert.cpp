// `kxtool convert IN.md2 OUT.kv1`: MD2 reader, conversion and vertex model writer, plus the
// model's .bmp texture beside OUT when the MD2's skin can be found, so that OUT loads at once.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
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

// Skin paths of the MD2 header: 64-byte names at ofs_skins. Their folders are those of the
// machine the model was made on, so only the file names are used.
std::vector<std::string> SkinNames(const std::string& md2Path, const kx::md2::Header& h) {
    std::vector<std::string> names;
    std::ifstream in(md2Path, std::ios::binary);
    if (h.num_skins <= 0 || h.ofs_skins < 0 || !in.seekg(h.ofs_skins))
        return names;
    for (int i = 0; i < h.num_skins && i < 32; ++i) {
        char name[64] = {};
        if (!in.read(name, sizeof name))
            break;
        names.emplace_back(name, strnlen(name, sizeof name));
    }
    return names;
}

std::vector<fs::path> SkinCandidates(const std::string& md2Path, const kx::md2::Header& h) {
    const fs::path dir = fs::path(md2Path).parent_path();
    std::vector<fs::path> candidates;
    for (const char* ext : kImageExtensions) candidates.push_back(dir / (BaseName(md2Path) + ext));
    for (const std::string& skin : SkinNames(md2Path, h)) {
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
        return Fail("convert: cannot read MD2 file " + in);
    std::unique_ptr<kx::graphics::VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
    if (!model)
        return Fail("convert: cannot convert " + in);
    if (!kx::graphics::VertexModel::Save(out, model.get()))
        return Fail("convert: cannot write " + out);

    const fs::path texturePath = fs::path(out).parent_path() / (BaseName(out) + ".bmp");
    for (const fs::path& candidate : SkinCandidates(in, md2->header)) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        kx::graphics::Texture skin;
        if (!skin.LoadImage(candidate.string())) {
            std::cerr << "kxtool: convert: cannot read skin " << candidate.string() << "\n";
            continue;
        }
        if (!skin.WriteBmp(texturePath.string())) {
            return Fail("convert: cannot write texture " + texturePath.string());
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
