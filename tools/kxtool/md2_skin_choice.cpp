/*
 * Fills a texture from the image a caller names or, without one, from the engine's search, and
 * turns a failure into text.
 */
#include "md2_skin_choice.h"

#include "command.h"
#include "foundation/last_error.h"
#include "image_util.h"
#include "md2/md2_skin.h"

namespace kxtool {

bool ChooseSkin(const std::string& md2Path, const kx::md2::Md2& md2, const std::string& given,
                kx::graphics::Texture& skin, std::string& error) {
    // Cleared so that WithCause cannot append a message left by earlier work.
    kx::io::ClearLastError();
    if (!given.empty()) {
        if (ReadImage(skin, given))
            return true;
        error = WithCause("cannot read skin " + given);
        return false;
    }
    if (kx::md2::FindSkin(md2Path, md2, skin))
        return true;
    error = std::string(kx::io::LastError()) + "; " + kNameASkin;
    return false;
}

}  // namespace kxtool
