// `kxtool convert IN.md2 OUT.kv1 [--skin IMAGE]`: MD2 reader, conversion and vertex model
// writer, plus the model's .bmp texture beside OUT when the MD2's skin can be found, so that
// OUT loads at once.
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
#include "md2_skin.h"
#include "output.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
using kx::io::functions::BaseName;

struct ConvertArgs {
    std::string in;
    std::string out;
    std::string skin;  // empty: searched for beside IN
};

// Empty on success, else what is wrong with the command line.
std::string Parse(const std::vector<std::string>& args, ConvertArgs& c) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--skin") {
            if (i + 1 == args.size())
                return "--skin needs an image";
            c.skin = args[++i];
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
        std::cerr << "kxtool: " << WithCause("convert: cannot read skin " + candidate.string())
                  << "; trying the next name\n";
    }
    return std::nullopt;
}

std::string LookedFor(const std::string& in, const std::vector<fs::path>& candidates) {
    std::string names;
    for (const fs::path& candidate : candidates) {
        const std::string name = candidate.filename().string();
        if (names.find(" " + name + ",") == std::string::npos)
            names += " " + name + ",";
    }
    names.pop_back();
    const fs::path dir = fs::absolute(fs::path(in)).parent_path();
    return "looked for" + names + " in " + dir.string();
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
        SkinCandidates(c.in, *md2, SkinNames::kWrittenThenBase);
    if (!c.skin.empty()) {
        kx::io::ClearLastError();
        if (!ReadImage(skin, c.skin))
            return FailWithCause("convert: cannot read skin " + c.skin);
        skinPath = c.skin;
    } else {
        skinPath = FindSkin(candidates, skin);
    }

    if (!kx::graphics::VertexModel::Save(c.out, model.get()))
        return FailWithCause("convert: cannot write " + c.out);
    const fs::path texturePath = fs::path(c.out).parent_path() / (BaseName(c.out) + ".bmp");
    if (!skinPath) {
        std::cerr << "kxtool: convert: no skin found for " << c.in << " ("
                  << LookedFor(c.in, candidates) << "); " << c.out << " needs a texture "
                  << texturePath.filename().string() << " to load: name one with --skin\n";
        std::cout << c.out << ": " << Summary(*model) << "; no texture\n";
        return kOk;
    }
    kx::io::ClearLastError();
    if (!skin.WriteBmp(texturePath.string()))
        return FailWithCause("convert: cannot write texture " + texturePath.string());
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
     "Without a skin the model is still converted, and the texture it needs is named.",
     RunConvert});

}  // namespace
}  // namespace kxtool
