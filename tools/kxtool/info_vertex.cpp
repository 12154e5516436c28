// `kxtool info` for MD2 files and vertex models (kv1), read with the engine's own loaders.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "command.h"
#include "folder.h"
#include "foundation/file_handle.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "output.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;
using kx::graphics::VertexModel;
using kx::graphics::VertexMotion;
using kx::io::functions::BaseName;

// The frame indices go in as plain decimal text, which is already valid JSON, because JsonArray
// expects finished JSON values.
JsonObject MotionJson(const VertexMotion& m) {
    std::vector<std::string> indices;
    for (uint32_t index : m.frameIndices) indices.push_back(std::to_string(index));
    JsonObject json;
    json.Text("name", m.name)
        .Integer("id", m.id)
        .Text("motionType", MotionTypeName(m.motionType))
        .Float("length", m.length)
        .Float("attackLength", m.attackLength)
        .Float("decayLength", m.decayLength)
        .Float("rampFactor", m.rampFactor)
        .Float("fps", m.GetFps())
        .Add("frameIndices", JsonArray(indices));
    return json;
}

// Without `vertices` a frame is reduced to its name, but it still takes its place in the array, so
// an entry's position there is the frame's index.
std::string FrameJson(const kx::graphics::ModelFrame& frame, bool vertices) {
    JsonObject json;
    json.Text("name", frame.name);
    if (vertices) {
        std::vector<std::string> items;
        for (const auto& v : frame.vertices) {
            items.push_back(JsonObject()
                                .Add("position", JsonV3(v.position))
                                .Add("normal", JsonV3(v.normal))
                                .Json());
        }
        json.Add("vertices", JsonArray(items));
    }
    return json.Json();
}

// The fields both kinds share once the MD2 is converted.
JsonObject ModelJson(const VertexModel& model, bool vertices) {
    std::vector<std::string> motions, frames;
    // The cast is unchecked: it relies on the motions of a vertex model being VertexMotion
    // objects.
    for (const auto* m : model.motions)
        motions.push_back(MotionJson(*static_cast<const VertexMotion*>(m)).Json());
    for (const auto& frame : model.frames) frames.push_back(FrameJson(frame, vertices));
    JsonObject json;
    // `id` is taken from the model as it stands, so a caller sets it before calling, as InfoMd2
    // and InfoKv1 do with ComputeID.
    json.Integer("id", model.id)
        .Text("modelType", ModelTypeName(model.GetModelType()))
        .Integer("vertexCount", model.vertexCount)
        .Add("size", JsonV3(model.size))
        .Add("center", JsonV3(model.center))
        .Add("motions", JsonArray(motions))
        .Integer("commands", static_cast<int64_t>(model.commands.size()))
        .Add("frames", JsonArray(frames));
    return json;
}

// Prints the part of the text output that both kinds share; the callers print their own heading
// and fields first and end them with a newline.
void PrintModelText(const VertexModel& model, bool vertices) {
    std::cout << "vertexCount " << model.vertexCount << "\nframes " << model.frames.size()
              << "\ncommands " << model.commands.size() << "\nsize " << NumberText(model.size)
              << "\ncenter " << NumberText(model.center) << "\nmotions " << model.motions.size()
              << "\n";
    for (const auto* m : model.motions) {
        const auto* motion = static_cast<const VertexMotion*>(m);
        std::cout << "  " << motion->name << ": " << Count(motion->frameIndices.size(), "frame")
                  << ", " << Number(motion->GetFps()) << " fps, " << Number(motion->length)
                  << " s, " << MotionTypeName(motion->motionType) << "\n";
    }
    // The counts and motions are always shown; only the per-frame listing below depends on the
    // flag.
    if (!vertices)
        return;
    for (size_t f = 0; f < model.frames.size(); ++f) {
        // The space belongs to the name, so an unnamed frame 3 prints as "frame 3" with nothing
        // trailing.
        std::cout << "frame " << f
                  << (model.frames[f].name.empty() ? "" : " " + model.frames[f].name) << "\n";
        for (const auto& v : model.frames[f].vertices) {
            std::cout << "  " << NumberText(v.position) << "  " << NumberText(v.normal) << "\n";
        }
    }
}

// The MD2 magic as the four characters it spells in the file.
std::string IdentText(int32_t ident) {
    std::string text;
    // The lowest byte comes first, matching MD2's little-endian layout: 0x32504449 yields 0x49,
    // 0x44, 0x50, 0x32, which is "IDP2". The cast to unsigned keeps the shift free of sign
    // extension.
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>((static_cast<uint32_t>(ident) >> (8 * i)) & 0xff);
    return text;
}

// Works from two views of the file: the header, texture name and skin names come from the MD2 as
// loaded, while size, motions and frames come from its conversion to a VertexModel.
int InfoMd2(const std::string& path, bool json, bool vertices) {
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
    if (!md2)
        return FailWithCause("info: cannot read MD2 file " + path);
    // FailWithCause appends whatever the last error holds, so it is emptied here to keep a message
    // left by the loading from being given as the cause of a failed conversion.
    kx::io::ClearLastError();
    std::unique_ptr<VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
    if (!model)
        return FailWithCause("info: cannot convert MD2 file " + path);
    model->id = kx::io::functions::ComputeID(path);
    const auto& h = md2->header;
    // One table feeds both the JSON and the text output, so the two list the same fields in the
    // same order. `ident` stays out of it because it is shown as characters, not as a number.
    const std::pair<const char*, int32_t> fields[] = {
        {"version", h.version},       {"skinwidth", h.skinwidth},   {"skinheight", h.skinheight},
        {"framesize", h.framesize},   {"num_skins", h.num_skins},   {"num_xyz", h.num_xyz},
        {"num_st", h.num_st},         {"num_tris", h.num_tris},     {"num_glcmds", h.num_glcmds},
        {"num_frames", h.num_frames}, {"ofs_skins", h.ofs_skins},   {"ofs_st", h.ofs_st},
        {"ofs_tris", h.ofs_tris},     {"ofs_frames", h.ofs_frames}, {"ofs_glcmds", h.ofs_glcmds},
        {"ofs_end", h.ofs_end}};
    if (json) {
        JsonObject header;
        header.Text("ident", IdentText(h.ident));
        for (const auto& [name, value] : fields) header.Integer(name, value);
        std::vector<std::string> skins;
        // JsonArray takes finished JSON, so each name is quoted and escaped here.
        for (const std::string& skin : md2->skinNames) skins.push_back(JsonString(skin));
        JsonObject body;
        body.Add("header", header.Json())
            .Text("textureName", md2->textureName)
            .Add("skinNames", JsonArray(skins))
            .Merge(ModelJson(*model, vertices));
        PrintInfoJson(path, "md2", body);
        return kOk;
    }
    std::cout << path << ": MD2\nident " << IdentText(h.ident) << "\n";
    for (const auto& [name, value] : fields) std::cout << name << " " << value << "\n";
    std::cout << "textureName " << md2->textureName << "\n";
    for (const std::string& skin : md2->skinNames) std::cout << "skin " << skin << "\n";
    PrintModelText(*model, vertices);
    return kOk;
}

// The engine reads a vertex model's texture before its geometry and gives up without it. In a
// folder of its own, a link to the model under its own name and a one-pixel stand-in under the
// texture's name let the engine's own loader read the geometry, with causes that name the file
// as the first reading did.
std::unique_ptr<VertexModel> LoadWithoutTexture(const std::string& path) {
    std::error_code ec;
    // A relative symlink target is resolved from the folder holding the link, so "models/a.kv1"
    // would be looked for under the temporary folder; the link needs an absolute path.
    const fs::path file = fs::absolute(path, ec);
    // mkdtemp replaces the six X's in place, so `pattern` has to be a writable string and becomes
    // a path only after the call.
    std::string pattern = (fs::temp_directory_path(ec) / "kxtool-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        kx::io::SetLastError("cannot make a folder to read %s in", path.c_str());
        return nullptr;
    }
    const fs::path folder(pattern);
    const std::string name = file.filename().string();
    // One pixel of four bytes, which make_unique sets to zero. Its content does not matter, since
    // the texture is discarded after the load.
    kx::graphics::Texture standIn;
    standIn.width = standIn.height = 1;
    standIn.pixels = std::make_unique<uint8_t[]>(4);
    std::unique_ptr<VertexModel> model;
    fs::create_symlink(file, folder / name, ec);
    if (ec) {
        kx::io::SetLastError("cannot link %s into %s: %s", path.c_str(), folder.c_str(),
                             ec.message().c_str());
    } else if (standIn.WriteBmp((folder / (BaseName(name) + ".bmp")).string())) {
        // If the link or the bitmap cannot be made, this is skipped and `model` stays null;
        // control still goes on to the removal of the folder.
        model.reset(InsideFolder(folder, [&] { return VertexModel::Load(name, 0); }));
    }
    // Once the folder exists, no branch returns before this line, and a new early return would
    // leave the folder behind. remove_all deletes the symlink itself and does not follow it, so
    // the user's model is untouched.
    fs::remove_all(folder, ec);
    if (model) {
        model->texture = kx::graphics::Texture();
        model->texture.fileName = BaseName(name) + ".bmp";
    }
    return model;
}

// A model read as the engine reads it, or, when only its texture stands in the way, its
// geometry and motions with the texture's cause in `finding`.
std::unique_ptr<VertexModel> ReadKv1(const std::string& path, TextureFinding& finding,
                                     std::string& error) {
    // Read from inside its folder, a file that is not there would be named without the folder.
    if (!kx::io::CheckRegularFile(path)) {
        error = kx::io::LastError();
        return nullptr;
    }
    // Filled in before the first load, so the folder is known whether or not the texture is found.
    finding.lookedIn = FolderOf(path);
    std::unique_ptr<VertexModel> model(
        InsideFolderOf(path, [](const std::string& name) { return VertexModel::Load(name, 0); }));
    if (model) {
        finding.loaded = true;
        return model;
    }
    // Copied at once, because the texture test and the second load below can replace the last
    // error.
    const std::string cause = kx::io::LastError();
    kx::graphics::Texture texture;
    // Loading the texture by itself tells the two kinds of failure apart: if it reads, the model
    // is at fault; if it does not, the geometry is worth trying without it.
    const bool textureReads = InsideFolderOf(
        path, [&](const std::string& name) { return texture.LoadImage(BaseName(name) + ".bmp"); });
    // With its texture at hand the model failed for a reason of its own.
    if (textureReads) {
        error = cause;
        return nullptr;
    }
    model = LoadWithoutTexture(path);
    if (!model) {
        // With the texture out of the way, a failure here concerns the geometry or the temporary
        // folder, so this later cause is reported and not the first one.
        error = kx::io::LastError();
        return nullptr;
    }
    // A model is returned with `loaded` still false and the first reading's cause, which is how
    // InfoKv1 knows to describe it and yet fail.
    finding.error = cause;
    return model;
}

// What the first bytes of a file that is not a vertex model suggest it is, when they are a
// magic kxtool knows.
std::string LooksLike(const std::string& path) {
    // No magic here is a prefix of another, so the order of the entries does not affect the
    // answer.
    static const std::pair<std::string, const char*> kMagics[] = {
        {"KXM1", "a skeletal mesh (km1)"}, {"KXM2", "a skeletal motion (km2)"},
        {"IDP2", "an MD2 model"},          {"\x89PNG", "a PNG image"},
        {"\xff\xd8\xff", "a JPEG image"},  {"BM", "a BMP image"}};
    // Only a regular file is opened: the open of a FIFO would wait for a writer.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return "";
    std::array<char, 4> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), head.size());
    // Cut to the bytes actually read: a two-byte file gives two characters without zero padding,
    // and an empty or unreadable one gives an empty string that matches nothing.
    const std::string start(head.data(), static_cast<size_t>(in.gcount()));
    for (const auto& [magic, kind] : kMagics) {
        // compare clamps to the length of `start`, so a file holding just "KX" differs from "KXM1"
        // without reading past the end, while "BM" needs only the first two bytes to agree.
        if (start.compare(0, magic.size(), magic) == 0)
            return std::string("; it looks like ") + kind;
    }
    return "";
}

void PrintKv1Text(const std::string& path, const VertexModel& model, const TextureFinding& finding,
                  bool vertices) {
    std::cout << path << ": vertex model (KXV1)\nid " << model.id << "\ntexture "
              << model.texture.fileName;
    if (finding.loaded)
        std::cout << " " << model.texture.width << "x" << model.texture.height << "\n";
    else
        std::cout << " not loaded: " << finding.error << "\n";
    PrintModelText(model, vertices);
}

// A missing texture does not suppress the description: it goes to stdout in full, and only then
// does the command report the cause on stderr and return a failure.
int InfoKv1(const std::string& path, bool json, bool vertices) {
    TextureFinding finding;
    std::string error;
    std::unique_ptr<VertexModel> model = ReadKv1(path, finding, error);
    if (!model)
        return Fail("info: cannot read vertex model " + path + ": " + error + LooksLike(path));
    model->id = kx::io::functions::ComputeID(path);
    if (json) {
        JsonObject body;
        body.Add("texture", TextureJson(model->texture, finding).Json())
            .Merge(ModelJson(*model, vertices));
        PrintInfoJson(path, "kv1", body);
    } else {
        PrintKv1Text(path, *model, finding, vertices);
    }
    if (!finding.loaded) {
        return Fail("info: the engine does not load " + path +
                    " without its texture: " + finding.error);
    }
    return kOk;
}

// The extension is matched exactly against the result of LowerExtension, so it has to be written
// in lower case.
const RegisterInfo kMd2Info({{"md2"}, InfoMd2});
const RegisterInfo kKv1Info({{"kv1"}, InfoKv1});

}  // namespace
}  // namespace kxtool
