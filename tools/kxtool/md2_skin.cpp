#include "md2_skin.h"

#include <algorithm>
#include <span>

#include "foundation/functions.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
using kx::io::functions::BaseName;

const char* const kImageExtensions[] = {".bmp", ".tga", ".png", ".jpg"};
// A model names a few skins; a table of thousands would only make the search slow.
constexpr size_t kMaxSkinsTried = 32;

}  // namespace

std::vector<fs::path> SkinCandidates(const std::string& md2Path, const kx::md2::Md2& md2,
                                     SkinNames names) {
    const fs::path dir = fs::path(md2Path).parent_path();
    std::vector<fs::path> candidates;
    for (const char* ext : kImageExtensions) candidates.push_back(dir / (BaseName(md2Path) + ext));
    const size_t skins = std::min(md2.skinNames.size(), kMaxSkinsTried);
    for (const std::string& skin : std::span(md2.skinNames).first(skins)) {
        // BaseName splits at backslashes first, which is how these names were written.
        const std::string base = BaseName(skin);
        if (base.empty())
            continue;
        if (names == SkinNames::kWrittenThenBase)
            candidates.push_back(dir / fs::path(skin).filename());
        for (const char* ext : kImageExtensions) candidates.push_back(dir / (base + ext));
    }
    return candidates;
}

}  // namespace kxtool
