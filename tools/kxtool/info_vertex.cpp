// `kxtool info` for MD2 files and vertex models (kv1), read with the engine's own loaders.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "command.h"
#include "foundation/functions.h"
#include "md2/export.h"
#include "md2/md2.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

using kx::graphics::VertexModel;
using kx::graphics::VertexMotion;

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string V3Json(const kx::math::V3& v) {
    return "[" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + "]";
}

std::string V3Text(const kx::math::V3& v) {
    return Num(v.x) + " " + Num(v.y) + " " + Num(v.z);
}

// Motions, frames and commands as both kinds share them once the MD2 is converted.
void PrintModelText(const VertexModel& model, bool vertices) {
    std::cout << "vertexCount " << model.vertexCount << "\nframes " << model.frames.size()
              << "\ncommands " << model.commands.size() << "\nsize " << V3Text(model.size)
              << "\ncenter " << V3Text(model.center) << "\nmotions " << model.motions.size()
              << "\n";
    for (const auto* m : model.motions) {
        const auto* motion = static_cast<const VertexMotion*>(m);
        std::cout << "  " << motion->name << ": " << motion->frameIndices.size() << " frames, "
                  << Num(motion->fps) << " fps, " << Num(motion->length) << " s, type "
                  << motion->motionType << "\n";
    }
    if (!vertices)
        return;
    for (size_t f = 0; f < model.frames.size(); ++f) {
        std::cout << "frame " << f
                  << (model.frames[f].name.empty() ? "" : " " + model.frames[f].name) << "\n";
        for (const auto& v : model.frames[f].vertices) {
            std::cout << "  " << V3Text(v.position) << "  " << V3Text(v.normal) << "\n";
        }
    }
}

void PrintModelJson(const VertexModel& model, bool vertices, std::ostream& out) {
    out << "\"vertexCount\": " << model.vertexCount << ", \"size\": " << V3Json(model.size)
        << ", \"center\": " << V3Json(model.center) << ", \"motions\": [";
    for (size_t i = 0; i < model.motions.size(); ++i) {
        const auto* m = static_cast<const VertexMotion*>(model.motions[i]);
        out << (i ? ", " : "") << "{\"name\": " << JsonString(m->name) << ", \"id\": " << m->id
            << ", \"motionType\": " << m->motionType << ", \"fps\": " << Num(m->fps)
            << ", \"length\": " << Num(m->length) << ", \"attackLength\": " << Num(m->attackLength)
            << ", \"decayLength\": " << Num(m->decayLength)
            << ", \"rampFactor\": " << Num(m->rampFactor) << ", \"frameIndices\": [";
        for (size_t k = 0; k < m->frameIndices.size(); ++k) {
            out << (k ? ", " : "") << m->frameIndices[k];
        }
        out << "]}";
    }
    out << "], \"commands\": " << model.commands.size() << ", \"frames\": [";
    for (size_t f = 0; f < model.frames.size(); ++f) {
        out << (f ? ", " : "") << "{\"name\": " << JsonString(model.frames[f].name);
        if (vertices) {
            out << ", \"vertices\": [";
            const auto& vs = model.frames[f].vertices;
            for (size_t v = 0; v < vs.size(); ++v) {
                out << (v ? ", " : "") << "{\"position\": " << V3Json(vs[v].position)
                    << ", \"normal\": " << V3Json(vs[v].normal) << "}";
            }
            out << "]";
        }
        out << "}";
    }
    out << "]";
}

int InfoMd2(const std::string& path, bool json, bool vertices) {
    std::unique_ptr<kx::md2::Md2> md2(kx::md2::Md2::Load(path));
    if (!md2)
        return FailWithCause("info: cannot read MD2 file " + path);
    std::unique_ptr<VertexModel> model(kx::md2::Export::ToVertexModel(md2.get()));
    if (!model)
        return FailWithCause("info: cannot convert MD2 file " + path);
    const auto& h = md2->header;
    const std::pair<const char*, int32_t> fields[] = {
        {"ident", h.ident},           {"version", h.version},       {"skinwidth", h.skinwidth},
        {"skinheight", h.skinheight}, {"framesize", h.framesize},   {"num_skins", h.num_skins},
        {"num_xyz", h.num_xyz},       {"num_st", h.num_st},         {"num_tris", h.num_tris},
        {"num_glcmds", h.num_glcmds}, {"num_frames", h.num_frames}, {"ofs_skins", h.ofs_skins},
        {"ofs_st", h.ofs_st},         {"ofs_tris", h.ofs_tris},     {"ofs_frames", h.ofs_frames},
        {"ofs_glcmds", h.ofs_glcmds}, {"ofs_end", h.ofs_end}};
    if (json) {
        std::cout << "{\"file\": " << JsonString(path) << ", \"type\": \"md2\", \"header\": {";
        for (size_t i = 0; i < std::size(fields); ++i) {
            std::cout << (i ? ", " : "") << "\"" << fields[i].first << "\": " << fields[i].second;
        }
        std::cout << "}, \"textureName\": " << JsonString(md2->textureName) << ", \"skinNames\": [";
        for (size_t i = 0; i < md2->skinNames.size(); ++i)
            std::cout << (i ? ", " : "") << JsonString(md2->skinNames[i]);
        std::cout << "], ";
        PrintModelJson(*model, vertices, std::cout);
        std::cout << "}\n";
        return kOk;
    }
    std::cout << path << ": MD2\n";
    for (const auto& [name, value] : fields) std::cout << name << " " << value << "\n";
    std::cout << "textureName " << md2->textureName << "\n";
    for (const std::string& skin : md2->skinNames) std::cout << "skin " << skin << "\n";
    PrintModelText(*model, vertices);
    return kOk;
}

// The texture is looked for relative to the current folder, so the model is read from inside
// its own folder, where `kxtool convert` puts it.
int InfoKv1(const std::string& path, bool json, bool vertices) {
    const std::filesystem::path file(path);
    const auto previous = std::filesystem::current_path();
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::current_path(file.parent_path(), ec);
    if (ec)
        return Fail("info: cannot enter the folder of " + path);
    std::unique_ptr<VertexModel> model(VertexModel::Load(file.filename().string(), 0));
    std::filesystem::current_path(previous, ec);
    if (!model) {
        return FailWithCause("info: cannot read vertex model " + path);
    }
    model->id = kx::io::functions::ComputeID(path);
    if (json) {
        std::cout << "{\"file\": " << JsonString(path)
                  << ", \"type\": \"kv1\", \"id\": " << model->id
                  << ", \"texture\": " << JsonString(model->texture.fileName)
                  << ", \"textureWidth\": " << model->texture.width
                  << ", \"textureHeight\": " << model->texture.height << ", ";
        PrintModelJson(*model, vertices, std::cout);
        std::cout << "}\n";
        return kOk;
    }
    std::cout << path << ": vertex model (KXV1)\nid " << model->id << "\ntexture "
              << model->texture.fileName << " " << model->texture.width << "x"
              << model->texture.height << "\n";
    PrintModelText(*model, vertices);
    return kOk;
}

const RegisterInfo kMd2Info({{"md2"}, InfoMd2});
const RegisterInfo kKv1Info({{"kv1"}, InfoKv1});

}  // namespace
}  // namespace kxtool
