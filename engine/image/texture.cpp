/*
 * Moves one image between files, memory and OpenGL. Loading picks a format from the file name,
 * lets the decoder fill a separate DecodedImage, and takes over its buffer, size and channel order
 * only on success. Saving swaps red and blue in place if the format needs it, writes, then swaps
 * back. On the OpenGL side, Upload calls Generate to build a mipmapped texture from the pixels and
 * then frees them, so filters and wraps must be set beforehand. The pixels, width, height and
 * redFirst describe one buffer and have to change together.
 */
#include "image/texture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/gl_api.h"
#include "image/decoded_image.h"
#include "image/image_io.h"
#include "image/image_writers.h"
#include "platform/file_open.h"

namespace kx::graphics {

namespace {

// Puts a texture's pixels into the byte order a writer needs and restores the caller's order
// when the writer is done, whichever way it leaves.
class PixelOrder {
  public:
    // SetOrder returns true only if it changed the order, so the destructor undoes exactly what
    // was done here. Writing a BMP from R, G, B, A pixels swaps them once before the write and
    // once after; pixels already in B, G, R, A order are never touched.
    PixelOrder(Texture& texture, bool red) : texture(texture), changed(texture.SetOrder(red)) {}
    ~PixelOrder() {
        if (changed)
            texture.SetOrder(!texture.redFirst);
    }
    PixelOrder(const PixelOrder&) = delete;
    PixelOrder& operator=(const PixelOrder&) = delete;

  private:
    Texture& texture;
    bool changed;
};

// Runs write over the texture's pixels in the byte order red names.
template <typename Write>
bool WriteInOrder(Texture& texture, bool red, Write&& write) {
    const PixelOrder order(texture, red);
    // The result is computed before order is destroyed, so the writer has finished with the pixels
    // when they are swapped back. The swap is in place, which keeps the raw pointer valid
    // throughout.
    return write(image::ImageToWrite{texture.width, texture.height, texture.pixels.get()});
}

}  // namespace

Texture::Texture() = default;

Texture::~Texture() {
    DeleteGL();
}

// The default member values give this object glName 0, so the DeleteGL inside the assignment has
// nothing to delete.
Texture::Texture(Texture&& other) noexcept {
    *this = std::move(other);
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this == &other)
        return *this;
    // The texture held so far must go before glName is overwritten, or its name would be lost and
    // never deleted. If there is one, the OpenGL context must be current.
    DeleteGL();
    fileName = std::move(other.fileName);
    foundFor = std::move(other.foundFor);
    foundAt = std::move(other.foundAt);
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
    // Leaving 0 behind stops the source's destructor from deleting the texture that now belongs
    // here.
    glName = std::exchange(other.glName, 0u);
    wrapS = other.wrapS;
    wrapT = other.wrapT;
    minFilter = other.minFilter;
    magFilter = other.magFilter;
    return *this;
}

bool Texture::LoadImage(const std::string& path) {
    return LoadImage(path, image::ImageBudget{});
}

bool Texture::LoadImage(const std::string& path, const image::ImageBudget& budget) {
    // The name is kept even if the load fails, so LoadFromFileName can try it again later.
    fileName = path;
    pixels.reset();
    io::ClearLastError();
    const std::optional<image::ImageFormat> format = image::FormatOfName(path);
    return format ? ReadFormat(*format, path, budget) : FailImage();
}

bool Texture::LoadFromFileName() {
    return LoadImage(fileName);
}

std::string Texture::LocateFile(const std::string& namingPath) {
    // foundAt counts only while fileName is still the name it was found for; after a rename the
    // new name is used as it stands.
    if (namingPath.empty())
        return !foundAt.empty() && foundFor == fileName ? foundAt : fileName;
    const std::string opened = io::functions::FindNamedFile(fileName, namingPath);
    foundFor = fileName;
    // Clearing first means a file found under its own name leaves no earlier location behind for
    // the later call with an empty namingPath.
    foundAt.clear();
    if (opened != fileName) {
        // Absolute, so that the same file is read again after the current directory changes.
        std::error_code ec;
        const std::filesystem::path absolute =
            std::filesystem::absolute(platform::PathOf(opened), ec);
        foundAt = ec ? opened : platform::Utf8Of(absolute.lexically_normal());
    }
    return opened;
}

bool Texture::FailImage() {
    pixels.reset();
    width = 0;
    height = 0;
    return false;
}

bool Texture::ReadBmp(const std::string& path) {
    return ReadFormat(image::ImageFormat::kBmp, path, image::ImageBudget{});
}

bool Texture::ReadTga(const std::string& path) {
    return ReadFormat(image::ImageFormat::kTga, path, image::ImageBudget{});
}

bool Texture::ReadPng(const std::string& path) {
    return ReadFormat(image::ImageFormat::kPng, path, image::ImageBudget{});
}

bool Texture::ReadJpeg(const std::string& path) {
    return ReadFormat(image::ImageFormat::kJpeg, path, image::ImageBudget{});
}

bool Texture::ReadFormat(image::ImageFormat format, const std::string& path,
                         const image::ImageBudget& budget) {
    if (format == image::ImageFormat::kJpeg && !jpegAvailable) {
        io::SetLastError("JPEG: no JPEG library is available");
        return FailImage();
    }
    // Releases the old image before decoding, so the two are not held in memory together.
    pixels.reset();
    image::DecodedImage decoded;
    const bool succeeded = image::ReadImageFile(path, format, budget, decoded);
    // Done before the success check, so masks and palette entries decoded ahead of a failure still
    // reach the texture.
    TakeBmpTables(decoded);
    if (!succeeded)
        return FailImage();
    TakeImage(decoded);
    return true;
}

void Texture::TakeBmpTables(const image::DecodedImage& decoded) {
    const image::BmpTables& tables = decoded.bmp;
    if (tables.masksSet) {
        redMask = tables.redMask;
        greenMask = tables.greenMask;
        blueMask = tables.blueMask;
    }
    // With zero entries this copies nothing and the earlier palette stays.
    std::memcpy(palette, tables.palette, tables.paletteEntries * sizeof palette[0]);
}

void Texture::TakeImage(image::DecodedImage& decoded) {
    width = decoded.width;
    height = decoded.height;
    redFirst = decoded.redFirst;
    pixels = std::move(decoded.pixels);
}

// On failure width and height keep their old values beside null pixels, so the caller has to call
// FailImage. redFirst is also left for the caller to set.
bool Texture::AllocatePixels(int64_t w, int64_t h) {
    pixels.reset();
    image::DecodedImage allocated;
    if (!image::AllocateImage(allocated, w, h, image::ImageBudget{}))
        return false;
    pixels = std::move(allocated.pixels);
    width = allocated.width;
    height = allocated.height;
    return true;
}

bool Texture::SetOrder(bool red) {
    if (redFirst == red)
        return false;
    if (pixels) {
        uint8_t* p = pixels.get();
        // The count is 64-bit because width * height can pass the int32_t range: 50000 x 50000 is
        // 2,500,000,000 pixels. Green and alpha hold the same place in both orders.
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
        // Steps over the three-byte pixels and the padding: a row of 5 pixels with rowPad 1
        // advances 15 + 1 = 16 bytes, while out advances 20.
        source += std::ptrdiff_t(width) * 3 + rowPad;
        out += std::ptrdiff_t(width) * 4;
    }
}

bool Texture::SaveImage(const std::string& path) {
    io::ClearLastError();
    const std::optional<image::ImageFormat> format = image::FormatOfName(path);
    if (!format)
        return false;
    switch (*format) {
        case image::ImageFormat::kBmp:
            return WriteBmp(path);
        case image::ImageFormat::kJpeg:
            return WriteJpeg(path);
        case image::ImageFormat::kPng:
            return WritePng(path);
        case image::ImageFormat::kTga:
            return WriteTga(path);
    }
    return false;
}

bool Texture::WriteBmp(const std::string& path) {
    return WriteInOrder(*this, false, [&](const image::ImageToWrite& image) {
        return image::WriteBmpFile(image, path);
    });
}

bool Texture::WriteTga(const std::string& path) {
    return WriteInOrder(*this, false, [&](const image::ImageToWrite& image) {
        return image::WriteTgaFile(image, path);
    });
}

bool Texture::WritePng(const std::string& path) {
    return WriteInOrder(*this, true, [&](const image::ImageToWrite& image) {
        return image::WritePngFile(image, path);
    });
}

bool Texture::WriteJpeg(const std::string& path) {
    // Checked before WriteInOrder, so a refusal costs no swapping of the pixels.
    if (!jpegAvailable)
        return io::Fail("JPEG: no JPEG library is available");
    return WriteInOrder(*this, true, [&](const image::ImageToWrite& image) {
        return image::WriteJpegFile(image, path, jpegQuality);
    });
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
    // Pack settings belong to the context and may have been changed elsewhere; a leftover row
    // length or skip would make ReadPixels write outside the tightly packed buffer. Alignment 4
    // adds no padding, as RGBA rows are multiples of 4 bytes.
    Gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
    Gl().PixelStorei(GL_PACK_ROW_LENGTH, 0);
    Gl().PixelStorei(GL_PACK_SKIP_ROWS, 0);
    Gl().PixelStorei(GL_PACK_SKIP_PIXELS, 0);
    Gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    redFirst = true;
    // With an empty path the capture simply stays in pixels; a failed save keeps it there too.
    return path.empty() || SaveImage(path);
}

// Only stores the values; Generate applies them, so a texture already built keeps its old filters
// until it is generated again. An unlisted min falls back to GL_LINEAR, and mag has no mipmap
// modes to accept.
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
    // The format argument tells OpenGL which order the bytes are in, so B, G, R, A pixels go up
    // without a swap. The new texture stays bound afterwards.
    gl.Build2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, redFirst ? GL_RGBA : GL_BGRA_EXT,
                      GL_UNSIGNED_BYTE, pixels.get());
}

void Texture::Upload() {
    // A second call does nothing, and neither does one without an image. To replace the texture,
    // load pixels and call Generate, or call DeleteGL first.
    if (glName != 0 || !pixels)
        return;
    Generate();
    pixels.reset();
}

void Texture::Bind() {
    // Without a texture, whatever was bound before stays bound.
    if (glName != 0)
        Gl().BindTexture(GL_TEXTURE_2D, glName);
}

void Texture::DeleteGL() {
    // Returning before Gl() is called lets a texture that was never uploaded be destroyed or
    // assigned to without an OpenGL context.
    if (glName == 0)
        return;
    Gl().DeleteTextures(1, &glName);
    glName = 0;
}

}  // namespace kx::graphics
