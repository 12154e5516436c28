// Feeds arbitrary bytes to the PNG decoder twice, once with its own row path and once with
// libpng reading every row: both must agree on success, cause, sides and every pixel, so that
// a file the own rows read differently from libpng shows as a crash.
#include <cstring>
#include <string>

#include "foundation/last_error.h"
#include "image/decoded_image.h"
#include "image/png_rows.h"

namespace {

using kx::graphics::image::DecodedImage;
using kx::graphics::image::PngRowReader;

struct Decoded {
    bool ok = false;
    std::string cause;
    DecodedImage image;
};

Decoded Decode(const uint8_t* data, size_t size, PngRowReader rows) {
    Decoded d;
    kx::io::ClearLastError();  // each read's cause is its own, not one left by the other
    kx::graphics::image::ImageSource source{kx::io::ByteView(data, size)};
    d.ok = kx::graphics::image::DecodePngFrom(source, d.image, rows, nullptr);
    d.cause = kx::io::LastError();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Decoded own = Decode(data, size, PngRowReader::kOwn);
    const Decoded lib = Decode(data, size, PngRowReader::kLibpng);
    if (own.ok != lib.ok || own.cause != lib.cause || own.image.width != lib.image.width ||
        own.image.height != lib.image.height || own.image.redFirst != lib.image.redFirst) {
        __builtin_trap();
    }
    if (own.ok) {
        const size_t bytes = size_t(own.image.width) * size_t(own.image.height) * 4;
        if (std::memcmp(own.image.pixels.get(), lib.image.pixels.get(), bytes) != 0)
            __builtin_trap();
    }
    return 0;
}
