#include "md2/md2_skin.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "md2/export.h"
#include "platform/file_open.h"

namespace kx::md2 {
namespace {

namespace fs = std::filesystem;
using io::functions::BaseName;

const char* const kImageExtensions[] = {".bmp", ".tga", ".png", ".jpg"};
// A model names a few skins; a table of thousands would only make the search slow.
constexpr size_t kMaxSkinsTried = 32;

// The file name a skin table entry gives: what follows its last separator, '/' or '\\' (the
// names were written on either kind of system). Empty when that is no plain file name (empty,
// "." or "..", or one that holds a drive): only a plain file name is joined onto the model's
// folder, so no name of the table reaches a file outside it.
std::string SkinFileName(const std::string& skin) {
    const size_t sep = skin.find_last_of("/\\");
    const std::string name = sep == std::string::npos ? skin : skin.substr(sep + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    const fs::path path = platform::PathOf(name);
    if (path.has_root_path() || path.has_parent_path())
        return {};
    return name;
}

}  // namespace

std::vector<fs::path> SkinCandidates(const std::string& md2Path, const Md2& md2, SkinNames names) {
    const fs::path dir = platform::PathOf(md2Path).parent_path();
    std::vector<fs::path> candidates;
    for (const char* ext : kImageExtensions)
        candidates.push_back(dir / platform::PathOf(BaseName(md2Path) + ext));
    const size_t skins = std::min(md2.skinNames.size(), kMaxSkinsTried);
    for (const std::string& skin : std::span(md2.skinNames).first(skins)) {
        const std::string name = SkinFileName(skin);
        const std::string base = BaseName(name);
        if (base.empty())
            continue;
        if (names == SkinNames::kWrittenThenBase)
            candidates.push_back(dir / platform::PathOf(name));
        for (const char* ext : kImageExtensions)
            candidates.push_back(dir / platform::PathOf(base + ext));
    }
    return candidates;
}

std::string SkinsLookedFor(const std::string& md2Path, const std::vector<fs::path>& candidates) {
    std::string names;
    for (const fs::path& candidate : candidates) {
        const std::string name = platform::Utf8Of(candidate.filename());
        if (names.find(" " + name + ",") == std::string::npos)
            names += " " + name + ",";
    }
    if (!names.empty())
        names.pop_back();
    std::error_code ec;
    const fs::path dir = fs::absolute(platform::PathOf(md2Path), ec).parent_path();
    return "looked for" + names + " in " + platform::Utf8Of(dir);
}

bool FindSkin(const std::string& md2Path, const Md2& md2, graphics::Texture& texture) {
    const std::vector<fs::path> candidates = SkinCandidates(md2Path, md2, SkinNames::kBase);
    // A skin that is there but does not read (over the pixel budget, empty, damaged) is what
    // the user needs to hear of, not that the others were missing.
    std::string refused;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec))
            continue;
        if (texture.LoadImage(platform::Utf8Of(candidate)))
            return true;
        if (refused.empty())
            refused = "skin " + platform::Utf8Of(candidate) + ": " + io::LastError();
    }
    if (!refused.empty())
        io::SetLastError("%s: %s", md2Path.c_str(), refused.c_str());
    else
        io::SetLastError("%s: no skin found (%s)", md2Path.c_str(),
                         SkinsLookedFor(md2Path, candidates).c_str());
    return false;
}

namespace {

graphics::VertexModel* ReadVertexModel(const std::string& path, int generateTexture) {
    std::unique_ptr<Md2> md2(Md2::Load(path));
    if (!md2) {
        // The path goes in front only when the cause does not already contain it, so it is not
        // named twice.
        if (std::string(io::LastError()).find(path) == std::string::npos)
            io::PrefixLastError(path.c_str());
        return nullptr;
    }
    // The frames move into the model; the skin names, still needed below, stay.
    std::unique_ptr<graphics::VertexModel> model(Export::ToVertexModel(std::move(*md2)));
    if (!model) {
        io::SetLastError("%s: cannot convert the MD2 model", path.c_str());
        return nullptr;
    }
    // FindSkin has set the cause by now, and the unique_ptr frees the converted model.
    if (!FindSkin(path, *md2, model->texture))
        return nullptr;
    model->id = io::functions::ComputeID(path);
    if (generateTexture)
        model->GenerateTexture();
    return model.release();
}

}  // namespace

graphics::VertexModel* LoadVertexModel(const std::string& path, int generateTexture) {
    // Clearing first keeps an earlier load's cause from being taken for this one's.
    io::ClearLastError();
    try {
        return ReadVertexModel(path, generateTexture);
    } catch (const std::exception& e) {
        io::SetLastError("%s: %s", path.c_str(), e.what());
        return nullptr;
    }
}

}  // namespace kx::md2
