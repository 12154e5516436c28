/*
 * Runs every decoder inside one frame that resets the output, turns exceptions into a recorded
 * cause and strips the pixels on failure. The entries named after a format pass their decoder
 * function to DecodeBytes or DecodeFile, which wrap the bytes or the open file in an ImageSource,
 * so one decoder serves both. DecodeImage chooses among the byte entries by a format, which
 * FormatOfName can supply from a file name.
 */
#include "image/decoded_image.h"

#include <cctype>
#include <exception>

#include "foundation/file_handle.h"
#include "foundation/last_error.h"
#include "image/image_io.h"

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
    // Without this test size() - 3 would wrap around for a shorter name and substr would throw.
    if (name.size() < 3)
        return std::string();
    // No dot is looked for: "photo.JPG" gives "jpg" and is found, while "photo.jpeg" gives "peg"
    // and is refused.
    std::string tail = name.substr(name.size() - 3);
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // non-ASCII char can have.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

using DecodeFrom = bool (*)(ImageSource& source, DecodedImage& out);

// The frame of every entry: clears the cause and out, runs decode, and leaves out without
// pixels and with sides of 0 unless it succeeds. An exception becomes the cause "NAME: what".
template <typename Decode>
bool Decoding(const char* name, DecodedImage& out, Decode&& decode) {
    io::ClearLastError();
    // Also drops the tables of an earlier decode, so a reused out cannot carry old masks or an old
    // palette into the new image.
    out = DecodedImage();
    try {
        // A plain false adds no cause here, so decode must have recorded one itself.
        if (decode())
            return true;
    } catch (const std::exception& e) {
        io::SetLastError("%s: %s", name, e.what());
    }
    // Only pixels and sides are taken back; whatever the decoder had already put into out.bmp
    // stays.
    out.pixels.reset();
    out.width = 0;
    out.height = 0;
    return false;
}

bool DecodeBytes(const char* format, io::ByteView bytes, DecodedImage& out, DecodeFrom decode) {
    return Decoding(format, out, [&] {
        ImageSource source(bytes);
        return decode(source, out);
    });
}

bool DecodeFile(const std::string& path, DecodedImage& out, DecodeFrom decode) {
    return Decoding(path.c_str(), out, [&] {
        // The source works on the raw handle, so file is declared before it and stays open until
        // decode has returned.
        const io::File file = io::OpenFile(path, "rb");
        if (!file)
            return false;  // OpenFile gave the cause
        ImageSource source(file.get(), io::BytesLeft(file.get()));
        return decode(source, out);
    });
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

bool DecodeBmp(io::ByteView bytes, DecodedImage& out) {
    return DecodeBytes("BMP", bytes, out, DecodeBmpFrom);
}

bool DecodeTga(io::ByteView bytes, DecodedImage& out) {
    return DecodeBytes("TGA", bytes, out, DecodeTgaFrom);
}

bool DecodePng(io::ByteView bytes, DecodedImage& out) {
    return DecodeBytes("PNG", bytes, out, DecodePngFrom);
}

bool DecodeJpeg(io::ByteView bytes, DecodedImage& out) {
    return DecodeBytes("JPEG", bytes, out, DecodeJpegFrom);
}

bool ReadBmpFile(const std::string& path, DecodedImage& out) {
    return DecodeFile(path, out, DecodeBmpFrom);
}

bool ReadTgaFile(const std::string& path, DecodedImage& out) {
    return DecodeFile(path, out, DecodeTgaFrom);
}

bool ReadPngFile(const std::string& path, DecodedImage& out) {
    return DecodeFile(path, out, DecodePngFrom);
}

bool ReadJpegFile(const std::string& path, DecodedImage& out) {
    return DecodeFile(path, out, DecodeJpegFrom);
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
