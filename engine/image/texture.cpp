#include "image/texture.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "foundation/last_error.h"
#include "graphics/gl_api.h"
#include "image/image_io.h"

namespace kx::graphics {

namespace {

// The last three characters of path in lower case, or "" when it is shorter.
std::string LowerTail(const std::string& path) {
    if (path.size() < 3)
        return std::string();
    std::string tail = path.substr(path.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

// Readers and writers by the file name's last three characters.
struct ImageFormat {
    const char* extension;
    bool (Texture::*read)(const std::string& path);
    bool (Texture::*write)(const std::string& path);
};

constexpr ImageFormat kImageFormats[] = {
    {"bmp", &Texture::ReadBmp, &Texture::WriteBmp},
    {"jpg", &Texture::ReadJpeg, &Texture::WriteJpeg},
    {"png", &Texture::ReadPng, &Texture::WritePng},
    {"tga", &Texture::ReadTga, &Texture::WriteTga},
};

// Null when no format has that name's tail; the cause then says so.
const ImageFormat* FormatOf(const std::string& path) {
    const std::string tail = LowerTail(path);
    for (const ImageFormat& format : kImageFormats) {
        if (tail == format.extension)
            return &format;
    }
    io::SetLastError("%s is not a bmp, jpg, png or tga file name", path.c_str());
    return nullptr;
}

}  // namespace

Texture::Texture() = default;

Texture::~Texture() {
    DeleteGL();
}

Texture::Texture(Texture&& other) noexcept {
    *this = std::move(other);
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this == &other)
        return *this;
    DeleteGL();
    fileName = std::move(other.fileName);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    redFirst = std::exchange(other.redFirst, true);
    pixels = std::move(other.pixels);
    std::memcpy(palette, other.palette, sizeof palette);
    redMask = other.redMask;
    greenMask = other.greenMask;
    blueMask = other.blueMask;
    jpegQuality = other.jpegQuality;
    jpegAvailable = other.jpegAvailable;
    glName = std::exchange(other.glName, 0u);
    wrapS = other.wrapS;
    wrapT = other.wrapT;
    minFilter = other.minFilter;
    magFilter = other.magFilter;
    return *this;
}

bool Texture::LoadImage(const std::string& path) {
    fileName = path;
    pixels.reset();
    io::ClearLastError();
    const ImageFormat* format = FormatOf(path);
    return format ? (this->*format->read)(path) : FailImage();
}

bool Texture::LoadFromFileName() {
    return LoadImage(fileName);
}

bool Texture::FailImage() {
    pixels.reset();
    width = 0;
    height = 0;
    return false;
}

bool Texture::ReadFile(const std::string& path, Decoder decode) {
    pixels.reset();
    io::ClearLastError();
    try {
        const image::File file = image::OpenFile(path, "rb");
        if (!file) {
            io::SetLastError("cannot open %s", path.c_str());
            return FailImage();
        }
        if (!(this->*decode)(file.get(), io::BytesLeft(file.get())))
            return FailImage();
        return true;
    } catch (const std::exception& e) {
        io::SetLastError("%s: %s", path.c_str(), e.what());
        return FailImage();
    }
}

bool Texture::AllocatePixels(int64_t w, int64_t h) {
    pixels.reset();
    if (!image::CheckImageSize("texture", w, h))
        return false;
    pixels.reset(new (std::nothrow) uint8_t[size_t(w * h * 4)]);
    if (!pixels)
        return io::Fail("not enough memory for a %lldx%lld image", static_cast<long long>(w),
                        static_cast<long long>(h));
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

bool Texture::SetOrder(bool red) {
    if (redFirst == red)
        return false;
    if (pixels) {
        uint8_t* p = pixels.get();
        for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i, p += 4) std::swap(p[0], p[2]);
    }
    redFirst = red;
    return true;
}

void Texture::SetAlpha(uint8_t alpha) {
    if (!pixels)
        return;
    uint8_t* p = pixels.get();
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) p[i * 4 + 3] = alpha;
}

void Texture::ExpandPixels(const uint8_t* source, int rowPad) {
    if (!pixels || !source || width <= 0)
        return;
    uint8_t* out = pixels.get();
    for (int32_t y = 0; y < height; ++y) {
        image::ExpandRow(source, out, width);
        source += std::ptrdiff_t(width) * 3 + rowPad;
        out += std::ptrdiff_t(width) * 4;
    }
}

bool Texture::SaveImage(const std::string& path) {
    io::ClearLastError();
    const ImageFormat* format = FormatOf(path);
    return format && (this->*format->write)(path);
}

bool Texture::Screenshot(const std::string& path) {
    io::ClearLastError();
    GLint viewport[4] = {0, 0, 0, 0};
    Gl().GetIntegerv(GL_VIEWPORT, viewport);
    // An empty or absurd viewport leaves no image rather than an allocation of garbage size.
    if (!AllocatePixels(viewport[2], viewport[3])) {
        io::PrefixLastError("screenshot of the viewport");
        return FailImage();
    }
    Gl().Finish();
    Gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
    Gl().PixelStorei(GL_PACK_ROW_LENGTH, 0);
    Gl().PixelStorei(GL_PACK_SKIP_ROWS, 0);
    Gl().PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    Gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    redFirst = true;
    return path.empty() || SaveImage(path);
}

void Texture::SetFilter(int min, int mag) {
    switch (min) {
        case GL_NEAREST:
        case GL_NEAREST_MIPMAP_NEAREST:
        case GL_LINEAR_MIPMAP_NEAREST:
        case GL_NEAREST_MIPMAP_LINEAR:
        case GL_LINEAR_MIPMAP_LINEAR:
            minFilter = min;
            break;
        default:
            minFilter = GL_LINEAR;
    }
    magFilter = mag == GL_NEAREST ? GL_NEAREST : GL_LINEAR;
}

void Texture::SetWrap(int s, int t) {
    const auto allowed = [](int wrap) {
        return wrap == GL_REPEAT || wrap == GL_CLAMP_TO_EDGE ? wrap : GL_CLAMP;
    };
    wrapS = allowed(s);
    wrapT = allowed(t);
}

void Texture::Generate() {
    // Without pixels there is nothing to build from: handing GLU a null image would make it read
    // through a null pointer, so the current texture (if any) is kept instead.
    if (!pixels)
        return;
    DeleteGL();
    GlApi& gl = Gl();
    gl.GenTextures(1, &glName);
    gl.BindTexture(GL_TEXTURE_2D, glName);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.Build2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, redFirst ? GL_RGBA : GL_BGRA_EXT,
                      GL_UNSIGNED_BYTE, pixels.get());
}

void Texture::Upload() {
    if (glName != 0 || !pixels)
        return;
    Generate();
    pixels.reset();
}

void Texture::Bind() {
    if (glName != 0)
        Gl().BindTexture(GL_TEXTURE_2D, glName);
}

void Texture::DeleteGL() {
    if (glName == 0)
        return;
    Gl().DeleteTextures(1, &glName);
    glName = 0;
}

}  // namespace kx::graphics
