/*
 * Writes the skin, the MD2 and its vertex model, then leaves the skeletal files to WriteSkeletal,
 * stopping at the first failure. The vertex model is made from the MD2 on disk, so that file has
 * to be written before ConvertMd2 runs. Failures of these first steps pass through Failed, which
 * adds the engine's last error to the message. SampleFileNames keeps its own list in the same
 * order, so a change to the files written belongs in both.
 */
#include "sample_files.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/last_error.h"
#include "image/texture.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "sample_md2.h"
#include "sample_skeletal.h"
#include "sample_skin.h"
#include "vertex/vertex_model.h"

namespace kxtool::sample {
namespace {

namespace fs = std::filesystem;
namespace gfx = kx::graphics;

// Returns false in every case, so that a caller can set the message and leave in one statement.
bool Failed(const std::string& what, std::string& error) {
    const std::string cause = kx::io::LastError();
    error = cause.empty() ? what : what + ": " + cause;
    return false;
}

bool WriteSkin(const fs::path& path) {
    const std::vector<uint8_t> rgba = PaintSkin();
    gfx::Texture skin;
    skin.width = skin.height = kSkinSize;
    skin.redFirst = true;
    skin.pixels = std::make_unique<uint8_t[]>(rgba.size());
    std::memcpy(skin.pixels.get(), rgba.data(), rgba.size());
    return skin.WriteBmp(path.string());
}

// The vertex model is made the way a user makes one: the MD2 file read back and converted.
bool ConvertMd2(const fs::path& md2Path, const fs::path& kv1Path, std::string& error) {
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(md2Path.string()));
    // An MD2 that could not be read gives a null model too, so the one check below covers both
    // reading and converting.
    std::unique_ptr<gfx::VertexModel> model(md2 ? kx::md2::Export::ToVertexModel(md2.get())
                                                : nullptr);
    if (!model)
        return Failed("cannot convert " + md2Path.string(), error);
    if (!gfx::VertexModel::Save(kv1Path.string(), model.get()))
        return Failed("cannot write " + kv1Path.string(), error);
    return true;
}

}  // namespace

std::vector<std::string> SampleFileNames() {
    std::vector<std::string> names = {kSkinFile, kMd2File, kVertexFile};
    const SkeletalFiles skeletal = SkeletalFileNames();
    names.push_back(skeletal.mesh);
    for (const std::string& m : skeletal.motions) names.push_back(m);
    names.push_back(skeletal.manifest);
    return names;
}

bool WriteSample(const std::string& dir, std::string& error) {
    const fs::path folder(dir);
    // Failed appends whatever error was recorded last; an old one left in place would be reported
    // as the cause here.
    kx::io::ClearLastError();
    if (!WriteSkin(folder / kSkinFile))
        return Failed("cannot write " + (folder / kSkinFile).string(), error);
    if (!WriteMd2((folder / kMd2File).string(), kSkinFile))
        return Failed("cannot write " + (folder / kMd2File).string(), error);
    return ConvertMd2(folder / kMd2File, folder / kVertexFile, error) &&
           WriteSkeletal(dir, kSkinFile, error);
}

}  // namespace kxtool::sample
