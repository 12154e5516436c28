// `kxtool image IN OUT`: converts between BMP, TGA, PNG and JPEG with the texture readers and
// writers.
#include "command.h"
#include "foundation/last_error.h"
#include "image/image_io.h"
#include "image_util.h"

namespace kxtool {

namespace {

// BMP and TGA readers deliver the bottom row first, PNG and JPEG the top row first.
bool ReaderGivesBottomRowFirst(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == "bmp" || ext == "tga";
}

int RunImage(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return UsageError("image: give IN and OUT");
    const std::string& in = args[0];
    const std::string& out = args[1];
    const std::string ext = LowerExtension(out);
    if (ext != "bmp" && ext != "tga" && ext != "png" && ext != "jpg" && ext != "jpeg") {
        return UsageError("image: OUT must end in .bmp, .tga, .png, .jpg or .jpeg: " + out);
    }
    kx::graphics::Texture texture;
    kx::io::ClearLastError();
    if (!ReadImage(texture, in))
        return FailWithCause("image: cannot read image " + in);
    // Every writer takes the first row as the bottom of the picture; turning the rows of a
    // top-row-first reader keeps the picture upright.
    if (!ReaderGivesBottomRowFirst(in)) {
        kx::graphics::image::FlipRows(texture.pixels.get(), texture.width, texture.height);
    }
    kx::io::ClearLastError();
    if (!WriteImage(texture, out))
        return FailWithCause("image: cannot write image " + out);
    return kOk;
}

const RegisterCommand kImage({"image", "kxtool image IN OUT",
                              "convert an image between bmp, tga, png and jpg",
                              "Reads IN with the engine's image readers and writes OUT with its "
                              "writers, each picked\nby the file's extension (bmp, tga, png, jpg "
                              "or jpeg), keeping the picture upright.",
                              RunImage});

}  // namespace
}  // namespace kxtool
