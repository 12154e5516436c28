/*
 * Collects one diffuse image per material and puts it into the output folder as NAME_<n>.ext.
 * WriteImages goes through the materials in order, and ImageWriter either writes out an embedded
 * texture or copies an external file, then decodes the result before counting it as usable. A
 * material refers to its image by position in fileNames, so that list may only grow at its end.
 * AddPlainImage works on the finished result and fills in the materials left without an image.
 */
#include "import/textures.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include "foundation/byte_view.h"
#include "foundation/output_file.h"
#include "image/decoded_image.h"
#include "image/texture.h"

namespace kx::import {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The extension the engine's readers know for an image type, "" for one they do not read.
std::string ReadableExtension(std::string ext) {
    // Takes both a path's extension and a bare format hint: ".JPEG" and "jpeg" both become "jpg",
    // while ".gif" gives "".
    ext = Lower(ext);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    if (ext == "jpeg")
        return "jpg";
    return ext == "png" || ext == "jpg" || ext == "bmp" || ext == "tga" ? ext : "";
}

// PNG and JPEG rows come top row first, BMP and TGA bottom row first; the source's v runs up.
bool TopRowFirst(const std::string& ext) {
    return ext == "png" || ext == "jpg";
}

// A file that cannot be written whole is removed again.
bool WriteBytes(const std::string& path, const void* data, size_t size) {
    io::OutputFile out(path);
    return out && out.Write(data, size) && out.Commit();
}

bool Readable(const std::string& path) {
    graphics::Texture probe;
    return probe.LoadImage(path);
}

// Encoded bytes the engine's readers decode, read where they lie; ext is one ReadableExtension
// gives.
bool Decodes(io::ByteView bytes, const std::string& ext) {
    const std::optional<graphics::image::ImageFormat> format = graphics::image::FormatOfName(ext);
    graphics::image::DecodedImage probe;
    return format && graphics::image::DecodeImage(bytes, *format, probe);
}

// Uncompressed embedded texels (B, G, R, A, top row first) go out as PNG.
bool WriteTexels(const aiTexture& texture, const std::string& path) {
    graphics::Texture image;
    image.width = int32_t(texture.mWidth);
    image.height = int32_t(texture.mHeight);
    // Widened before multiplying, so the product is not cut to 32 bits.
    const size_t count = size_t(texture.mWidth) * texture.mHeight;
    image.pixels.reset(new uint8_t[count * 4]);
    for (size_t i = 0; i < count; ++i) {
        const aiTexel& t = texture.pcData[i];
        // Copied by field name, which reorders the channels: bytes 10, 20, 30, 255 in the source
        // go out as 30, 20, 10, 255.
        uint8_t* p = &image.pixels[i * 4];
        p[0] = t.r;
        p[1] = t.g;
        p[2] = t.b;
        p[3] = t.a;
    }
    return image.WritePng(path);
}

// State of one WriteImages call. It holds references to the scene and the report, so both must
// outlive it. bySource remembers the outcome for each source name, which lets materials share one
// image.
struct ImageWriter {
    const aiScene& scene;
    std::string sourceDir, outDir, name;
    ImportReport& report;
    WrittenImages out;
    std::map<std::string, MaterialTexture> bySource;

    MaterialTexture Write(const std::string& source);
    // Each writes the image into the output folder as base.ext and says whether it went out
    // whole in a form the engine's readers read.
    bool WriteEmbedded(const aiTexture& texture, const std::string& base, std::string& ext);
    bool CopyExternal(const std::string& source, const std::string& base, std::string& ext);
};

bool ImageWriter::WriteEmbedded(const aiTexture& texture, const std::string& base,
                                std::string& ext) {
    const std::string path = (fs::path(outDir) / base).string();
    if (texture.mHeight == 0) {
        // An encoded file (mWidth bytes): written as it is, and decoded from memory to check it.
        ext = ReadableExtension(texture.achFormatHint);
        const io::ByteView bytes(reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth);
        // The empty extension is tested first, so an unknown format writes no file at all.
        return !ext.empty() && WriteBytes(path + "." + ext, texture.pcData, texture.mWidth) &&
               Decodes(bytes, ext);
    }
    ext = "png";
    return WriteTexels(texture, path + ".png") && Readable(path + ".png");
}

bool ImageWriter::CopyExternal(const std::string& source, const std::string& base,
                               std::string& ext) {
    // Windows separators are no separators elsewhere, and the fallback below needs them split:
    // "C:\art\hero.png" ends up as "hero.png", looked for beside the model.
    std::string file = source;
    std::replace(file.begin(), file.end(), '\\', '/');
    fs::path path = fs::path(sourceDir) / file;
    // With an error code the file system calls report failure by their result instead of throwing,
    // and the texture then counts as unusable.
    std::error_code ec;
    if (!fs::exists(path, ec))
        path = fs::path(sourceDir) / fs::path(file).filename();  // a path from the artist's disk
    ext = ReadableExtension(path.extension().string());
    // The copy takes the normalised extension, so "hero.JPEG" becomes NAME_0.jpg.
    const fs::path copy = fs::path(outDir) / (base + "." + ext);
    return !ext.empty() && fs::exists(path, ec) &&
           fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec) &&
           Readable(copy.string());
}

MaterialTexture ImageWriter::Write(const std::string& source) {
    const auto known = bySource.find(source);
    if (known != bySource.end())
        return known->second;
    // The number is the index the image will get if it proves usable. A failed one adds nothing to
    // fileNames, so the next image takes the same number and the indexes have no gaps.
    const std::string base = name + "_" + std::to_string(out.fileNames.size());
    const aiTexture* embedded = scene.GetEmbeddedTexture(source.c_str());
    std::string ext;
    const bool usable =
        embedded ? WriteEmbedded(*embedded, base, ext) : CopyExternal(source, base, ext);
    MaterialTexture result;
    const std::string fileName = base + "." + ext;
    if (usable) {
        result = {int(out.fileNames.size()), TopRowFirst(ext)};
        out.fileNames.push_back(fileName);
    } else {
        report.Approximated("texture '" + source +
                            "' is missing or in a format the engine does not read: its faces draw "
                            "in the material colour");
    }
    // Failures are remembered too, with index -1, so a bad texture shared by several materials is
    // tried and reported once.
    bySource[source] = result;
    return result;
}

std::string DiffuseTexture(const aiMaterial& material) {
    aiString path;
    // Diffuse comes first; base colour is the fallback for materials that describe themselves the
    // physically based way, as glTF's do.
    for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR})
        if (material.GetTexture(type, 0, &path) == AI_SUCCESS && path.length)
            return path.C_Str();
    return "";
}

}  // namespace

WrittenImages WriteImages(const aiScene& scene, const std::string& sourceDir,
                          const std::string& outDir, const std::string& name,
                          ImportReport& report) {
    ImageWriter writer{scene, sourceDir, outDir, name, report, {}, {}};
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const std::string source = DiffuseTexture(*scene.mMaterials[m]);
        // An untextured material still gets an entry, which keeps this list parallel to the
        // scene's materials.
        writer.out.materials.push_back(source.empty() ? MaterialTexture() : writer.Write(source));
    }
    // A member is not moved out implicitly on return, so without std::move the lists would be
    // copied.
    return std::move(writer.out);
}

bool AddPlainImage(WrittenImages& images, const std::string& outDir, const std::string& name) {
    const auto untextured = [](const MaterialTexture& m) { return m.index < 0; };
    if (images.fileNames.empty() ||
        std::none_of(images.materials.begin(), images.materials.end(), untextured))
        return true;
    const std::string fileName = name + "_" + std::to_string(images.fileNames.size()) + ".png";
    graphics::Texture white;
    white.width = white.height = 1;
    white.pixels.reset(new uint8_t[4]{255, 255, 255, 255});
    // Returning here leaves images unchanged, since nothing in it is touched before the file is
    // written.
    if (!white.WritePng((fs::path(outDir) / fileName).string()))
        return false;
    // The index is read before the name is appended: with two images present, the white one is
    // NAME_2.png at index 2, and all untextured materials share it.
    const MaterialTexture plain{int(images.fileNames.size()), false, true};
    images.fileNames.push_back(fileName);
    for (MaterialTexture& m : images.materials)
        if (untextured(m))
            m = plain;
    return true;
}

}  // namespace kx::import
