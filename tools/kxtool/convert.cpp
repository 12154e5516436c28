// `kxtool convert IN.md2 OUT.kv1 [--skin IMAGE] [--no-placeholder]`: MD2 reader, conversion and
// vertex model writer, plus the model's .bmp texture beside OUT (the MD2's skin when it can be
// found, else a plain placeholder), so that OUT loads at once.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "command.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "image_util.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "md2/md2_skin.h"
#include "output.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
using kx::io::functions::BaseName;

struct ConvertArgs {
    std::string in;
    std::string out;
    std::string skin;         // empty: searched for beside IN
    bool placeholder = true;  // a plain texture when no skin is found
};

// Empty on success, else what is wrong with the command line.
std::string Parse(const std::vector<std::string>& args, ConvertArgs& c) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--skin") {
            if (i + 1 == args.size())
                return "--skin needs an image";
            c.skin = args[++i];
        } else if (args[i] == "--no-placeholder") {
            c.placeholder = false;
        } else if (!args[i].empty() && args[i][0] == '-') {
            return "unknown option " + args[i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2)
        return "give IN.md2 and OUT.kv1";
    c.in = files[0];
    c.out = files[1];
    // The engine loads a vertex model by its extension, and a model written under another name
    // (out.png) would pass for a file it is not.
    if (LowerExtension(c.out) != "kv1")
        return "OUT must end in .kv1: " + c.out;
    return "";
}

// The first candidate that exists and reads; one that exists but does not read is reported
// and passed over.
std::optional<fs::path> FindSkin(const std::vector<fs::path>& candidates,
                                 kx::graphics::Texture& skin) {
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        if (ReadImage(skin, candidate.string()))
            return candidate;
        std::cerr << "kxtool: "
                  << kx::io::OneLine(WithCause("convert: cannot read skin " + candidate.string()))
                  << "; trying the next name\n";
    }
    return std::nullopt;
}

// A plain light grey: the model draws lit and shaded, and plainly without its own skin.
void FillPlaceholder(kx::graphics::Texture& texture) {
    constexpr int kSide = 8;
    constexpr uint8_t kGrey = 192;
    texture.width = kSide;
    texture.height = kSide;
    texture.redFirst = true;
    texture.pixels = std::make_unique<uint8_t[]>(kSide * kSide * 4);
    std::fill_n(texture.pixels.get(), kSide * kSide * 4, kGrey);
}

std::string Summary(const kx::graphics::VertexModel& model) {
    return Count(model.frames.size(), "frame") + ", " + Count(model.motions.size(), "motion");
}

int RunConvert(const std::vector<std::string>& args) {
    ConvertArgs c;
    if (const std::string problem = Parse(args, c); !problem.empty())
        return UsageError("convert: " + problem);
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(c.in));
    if (!md2)
        return FailWithCause("convert: cannot read MD2 file " + c.in);
    kx::io::ClearLastError();
    // The frames move into the model; the skin names, still needed below, stay.
    std::unique_ptr<kx::graphics::VertexModel> model(
        kx::md2::Export::ToVertexModel(std::move(*md2)));
    if (!model)
        return FailWithCause("convert: cannot convert " + c.in);

    // A skin the user named must read before anything is written.
    kx::graphics::Texture skin;
    std::optional<fs::path> skinPath;
    const std::vector<fs::path> candidates =
        kx::md2::SkinCandidates(c.in, *md2, kx::md2::SkinNames::kWrittenThenBase);
    if (!c.skin.empty()) {
        kx::io::ClearLastError();
        if (!ReadImage(skin, c.skin))
            return FailWithCause("convert: cannot read skin " + c.skin);
        skinPath = c.skin;
    } else {
        skinPath = FindSkin(candidates, skin);
    }
    const fs::path texturePath = fs::path(c.out).parent_path() / (BaseName(c.out) + ".bmp");
    const std::string noSkin = "no skin found for " + c.in + " (" +
                               kx::md2::SkinsLookedFor(c.in, candidates) + "); " + c.out +
                               " needs a texture " + texturePath.filename().string() +
                               " to load: name one with --skin";
    if (!skinPath && !c.placeholder)
        return Fail("convert: " + noSkin);

    std::error_code ec;
    if (const fs::path folder = fs::path(c.out).parent_path(); !folder.empty())
        fs::create_directories(folder, ec);
    if (ec)
        return Fail("convert: cannot make folder " + fs::path(c.out).parent_path().string() + ": " +
                    ec.message());
    if (!kx::graphics::VertexModel::Save(c.out, model.get()))
        return FailWithCause("convert: cannot write " + c.out);
    if (!skinPath)
        FillPlaceholder(skin);
    kx::io::ClearLastError();
    if (!skin.WriteBmp(texturePath.string()))
        return FailWithCause("convert: cannot write texture " + texturePath.string());
    if (!skinPath) {
        std::cerr << "kxtool: convert: "
                  << kx::io::OneLine(noSkin + "; wrote a plain grey placeholder " +
                                     texturePath.string())
                  << " meanwhile (--no-placeholder refuses instead)\n";
        std::cout << c.out << ": " << Summary(*model) << "; placeholder texture "
                  << texturePath.string() << "\n";
        return kOk;
    }
    std::cout << c.out << ": " << Summary(*model) << "; texture " << texturePath.string()
              << " from " << skinPath->string() << "\n";
    return kOk;
}

const RegisterCommand kConvert(
    {"convert", "kxtool convert IN.md2 OUT.kv1 [--skin IMAGE]",
     "convert an MD2 model into a vertex model (kv1) and its bmp texture",
     "Reads an MD2 model, converts it to a vertex model and writes it as OUT, which must end\n"
     "in .kv1. The skin is written beside OUT as OUT's .bmp texture, so that OUT loads at once\n"
     "from OUT's folder. It is looked for beside IN under IN's base name, then under the skin\n"
     "names of the MD2's header, as bmp, tga, png or jpg.\n"
     "  --skin IMAGE  the skin to use instead (bmp, tga, png, jpg or jpeg), for when those\n"
     "                names do not find it; nothing is written when it cannot be read\n"
     "  --no-placeholder  fail, writing nothing, when no skin is found\n"
     "Without a skin the model is still converted, with a plain grey placeholder texture so\n"
     "that it loads and draws lit; the skin it lacks is named. OUT's folder is made when\n"
     "missing.",
     RunConvert});

}  // namespace
}  // namespace kxtool
