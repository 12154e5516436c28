#include "image/decoded_image.h"

#include <cctype>

#include "foundation/last_error.h"

namespace kx::graphics::image {

namespace {

struct FormatName {
    const char* extension;
    ImageFormat format;
};

constexpr FormatName kFormatNames[] = {
    {"bmp", ImageFormat::kBmp},
    {"jpg", ImageFormat::kJpeg},
    {"png", ImageFormat::kPng},
    {"tga", ImageFormat::kTga},
};

// The last three characters of name in lower case, or "" when it is shorter.
std::string LowerTail(const std::string& name) {
    if (name.size() < 3)
        return std::string();
    std::string tail = name.substr(name.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

}  // namespace

std::optional<ImageFormat> FormatOfName(const std::string& name) {
    const std::string tail = LowerTail(name);
    for (const FormatName& known : kFormatNames) {
        if (tail == known.extension)
            return known.format;
    }
    io::SetLastError("%s is not a bmp, jpg, png or tga file name", name.c_str());
    return std::nullopt;
}

bool DecodeImage(io::ByteView bytes, ImageFormat format, DecodedImage& out) {
    switch (format) {
        case ImageFormat::kBmp:
            return DecodeBmp(bytes, out);
        case ImageFormat::kJpeg:
            return DecodeJpeg(bytes, out);
        case ImageFormat::kPng:
            return DecodePng(bytes, out);
        case ImageFormat::kTga:
            return DecodeTga(bytes, out);
    }
    return false;
}

}  // namespace kx::graphics::image
