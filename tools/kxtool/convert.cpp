// `kxtool convert IN.md2 OUT.kv1 [--skin IMAGE] [--placeholder]`: MD2 reader, conversion and
// vertex model writer, plus the model's .bmp texture beside OUT (the MD2's skin as the engine
// finds it or as named, else, when asked, a plain placeholder), so that OUT loads at once.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "command.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "image_util.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "md2_skin_choice.h"
#include "output.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
using kx::io::functions::BaseName;

struct ConvertArgs {
    std::string in;
    std::string out;
    std::string skin;          // empty: the engine's search beside IN
    bool placeholder = false;  // a plain texture when no skin is found
};

// Empty on success, else what is wrong with the command line.
std::string Parse(const std::vector<std::string>& args, ConvertArgs& c) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--skin") {
            if (i + 1 == args.size())
                return "--skin needs an image";
            c.skin = args[++i];
        } else if (args[i] == "--placeholder") {
            c.placeholder = true;
        } else if (args[i] == "--no-placeholder") {
            // The default since a missing skin fails every command alike; kept for scripts.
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

    // The skin must read before anything is written.
    kx::graphics::Texture skin;
    std::string noSkin;
    const bool skinned = ChooseSkin(c.in, *md2, c.skin, skin, noSkin);
    if (!skinned && (!c.placeholder || !c.skin.empty()))
        return Fail("convert: " + noSkin);
    const fs::path texturePath = fs::path(c.out).parent_path() / (BaseName(c.out) + ".bmp");

    std::error_code ec;
    if (const fs::path folder = fs::path(c.out).parent_path(); !folder.empty())
        fs::create_directories(folder, ec);
    if (ec)
        return Fail("convert: cannot make folder " + fs::path(c.out).parent_path().string() + ": " +
                    ec.message());
    if (!kx::graphics::VertexModel::Save(c.out, model.get()))
        return FailWithCause("convert: cannot write " + c.out);
    if (!skinned)
        FillPlaceholder(skin);
    kx::io::ClearLastError();
    if (!skin.WriteBmp(texturePath.string())) {
        const int failed = FailWithCause("convert: cannot write texture " + texturePath.string());
        // The model does not load without its texture: a failed run leaves neither.
        fs::remove(c.out, ec);
        return failed;
    }
    if (!skinned) {
        std::cerr << "kxtool: convert: "
                  << kx::io::OneLine(noSkin + "; wrote a plain grey placeholder " +
                                     texturePath.string() + " as asked")
                  << "\n";
        std::cout << c.out << ": " << Summary(*model) << "; placeholder texture "
                  << texturePath.string() << "\n";
        return kOk;
    }
    std::cout << c.out << ": " << Summary(*model) << "; texture " << texturePath.string()
              << " from " << skin.fileName << "\n";
    return kOk;
}

const RegisterCommand kConvert(
    {"convert", "kxtool convert IN.md2 OUT.kv1 [--skin IMAGE] [--placeholder]",
     "convert an MD2 model into a vertex model (kv1) and its bmp texture",
     "Reads an MD2 model, converts it to a vertex model and writes it as OUT, which must end\n"
     "in .kv1. The skin is written beside OUT as OUT's .bmp texture, so that OUT loads at once\n"
     "from OUT's folder. It is looked for as the engine looks for it when it loads IN: beside\n"
     "IN under IN's base name, then under the file names of the MD2's skin table, as bmp, tga,\n"
     "png or jpg. When none is there, convert fails, writing nothing, and says what it looked\n"
     "for, as render, view, import and the demo do.\n"
     "  --skin IMAGE   the skin to use instead (bmp, tga, png, jpg or jpeg), for when those\n"
     "                 names do not find it; nothing is written when it cannot be read\n"
     "  --placeholder  when no skin is found, write a plain grey texture instead, so that\n"
     "                 the model loads and draws lit (the skin it lacks is named)\n"
     "OUT's folder is made when missing.",
     RunConvert});

}  // namespace
}  // namespace kxtool
