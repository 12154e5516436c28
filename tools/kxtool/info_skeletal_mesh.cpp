// `kxtool info` for skeletal meshes (km1) and skeletal model manifests (km3), read with the
// engine's own loaders. Texture names in a mesh and paths in a manifest are relative to the
// current folder, so each file is read from inside its own folder, where an exporter puts them.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>

#include "command.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"

namespace kxtool {
namespace {

using kx::graphics::Bone;
using kx::graphics::Server;
using kx::graphics::SkeletalMesh;
using kx::graphics::SkeletalModel;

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

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// Runs `read` with the file's folder as the current folder and hands it the bare file name.
template <typename Read>
auto InsideFolderOf(const std::string& path, Read read) {
    const std::filesystem::path file(path);
    const auto previous = std::filesystem::current_path();
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::current_path(file.parent_path(), ec);
    if (ec)
        return decltype(read(std::string()))();
    kx::io::ClearLastError();
    auto result = read(file.filename().string());
    std::filesystem::current_path(previous, ec);
    return result;
}

int CannotRead(const char* what, const std::string& path) {
    // The cause names the file already.
    const std::string cause = kx::io::LastError();
    return Fail(std::string("info: cannot read ") + what + ": " + (cause.empty() ? path : cause));
}

size_t FaceIndexCount(const SkeletalMesh& mesh) {
    size_t n = 0;
    for (const auto& group : mesh.textureGroups) {
        for (const auto& m : group.materialGroups) n += m.faceIndices.size();
    }
    return n;
}

// Bones in tree order from bone 0 (the loader has checked that the links form a tree), each
// with its depth.
std::vector<std::pair<int32_t, int>> TreeOrder(const SkeletalMesh& mesh) {
    std::vector<std::pair<int32_t, int>> order;
    std::vector<std::pair<int32_t, int>> pending;
    if (!mesh.bones.empty())
        pending.push_back({0, 0});
    while (!pending.empty()) {
        const auto [b, depth] = pending.back();
        pending.pop_back();
        order.push_back({b, depth});
        const Bone& bone = mesh.bones[static_cast<size_t>(b)];
        if (bone.nextSibling != -1)
            pending.push_back({bone.nextSibling, depth});
        if (bone.firstChild != -1)
            pending.push_back({bone.firstChild, depth + 1});
    }
    return order;
}

void PrintMeshText(const SkeletalMesh& mesh, const std::string& indent) {
    std::cout << indent << "positions " << mesh.positions.size() << "\n"
              << indent << "normals " << mesh.normals.size() << "\n"
              << indent << "vertexNormalLists " << mesh.vertexNormalLists.size() << "\n"
              << indent << "faces " << mesh.faces.size() << "\n"
              << indent << "materials " << mesh.materials.size() << "\n"
              << indent << "textureGroups " << mesh.textureGroups.size() << " ("
              << FaceIndexCount(mesh) << " faces drawn)\n"
              << indent << "textures " << mesh.textures.size() << "\n";
    for (const auto& t : mesh.textures) {
        std::cout << indent << "  " << t.fileName << " " << t.width << "x" << t.height << "\n";
    }
    std::cout << indent << "bones " << mesh.bones.size() << "\n";
    for (const auto& [b, depth] : TreeOrder(mesh)) {
        const Bone& bone = mesh.bones[static_cast<size_t>(b)];
        std::cout << indent << std::string(2 + 2 * static_cast<size_t>(depth), ' ') << b << " "
                  << bone.name << " (boneID " << Hex(bone.boneID) << ", " << bone.vertices.size()
                  << " vertices, origin " << V3Text(bone.origin) << ")\n";
    }
}

void PrintMeshJson(const SkeletalMesh& mesh, std::ostream& out) {
    out << "\"id\": " << mesh.id << ", \"positions\": " << mesh.positions.size()
        << ", \"normals\": " << mesh.normals.size()
        << ", \"vertexNormalLists\": " << mesh.vertexNormalLists.size()
        << ", \"faces\": " << mesh.faces.size() << ", \"materials\": " << mesh.materials.size()
        << ", \"textureGroups\": " << mesh.textureGroups.size() << ", \"textures\": [";
    for (size_t i = 0; i < mesh.textures.size(); ++i) {
        const auto& t = mesh.textures[i];
        out << (i ? ", " : "") << "{\"fileName\": " << JsonString(t.fileName)
            << ", \"width\": " << t.width << ", \"height\": " << t.height << "}";
    }
    out << "], \"bones\": [";
    for (size_t i = 0; i < mesh.bones.size(); ++i) {
        const Bone& b = mesh.bones[i];
        out << (i ? ", " : "") << "{\"name\": " << JsonString(b.name)
            << ", \"boneID\": " << b.boneID << ", \"firstChild\": " << b.firstChild
            << ", \"nextSibling\": " << b.nextSibling << ", \"origin\": " << V3Json(b.origin)
            << ", \"target\": " << V3Json(b.target) << ", \"upPoint\": " << V3Json(b.upPoint)
            << ", \"vertices\": " << b.vertices.size() << "}";
    }
    out << "]";
}

int InfoKm1(const std::string& path, bool json, bool) {
    std::unique_ptr<SkeletalMesh> mesh(
        InsideFolderOf(path, [](const std::string& name) { return SkeletalMesh::Load(name, 0); }));
    if (!mesh)
        return CannotRead("skeletal mesh", path);
    mesh->id = kx::io::functions::ComputeID(path);
    if (json) {
        std::cout << "{\"file\": " << JsonString(path) << ", \"type\": \"km1\", ";
        PrintMeshJson(*mesh, std::cout);
        std::cout << "}\n";
        return kOk;
    }
    std::cout << path << ": skeletal mesh (KXM1)\nid " << mesh->id << "\n";
    PrintMeshText(*mesh, "");
    return kOk;
}

void PrintModelJson(const SkeletalModel& model, std::ostream& out) {
    out << "\"name\": " << JsonString(model.name) << ", \"size\": " << V3Json(model.size)
        << ", \"center\": " << V3Json(model.center) << ", \"meshes\": [";
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        out << (i ? ", " : "") << "{";
        PrintMeshJson(*model.meshes[i], out);
        out << "}";
    }
    out << "], \"motions\": [";
    for (size_t i = 0; i < model.motions.size(); ++i) {
        const auto* m = model.motions[i];
        out << (i ? ", " : "") << "{\"name\": " << JsonString(m->name) << ", \"id\": " << m->id
            << ", \"motionType\": " << m->motionType << ", \"length\": " << Num(m->GetLength())
            << "}";
    }
    out << "]";
}

void PrintModelText(const SkeletalModel& model) {
    std::cout << "size " << V3Text(model.size) << "\ncenter " << V3Text(model.center) << "\nmeshes "
              << model.meshes.size() << "\n";
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        std::cout << "mesh " << i << " id " << model.meshes[i]->id << "\n";
        PrintMeshText(*model.meshes[i], "  ");
    }
    std::cout << "motions " << model.motions.size() << "\n";
    for (const auto* m : model.motions) {
        std::cout << "  " << m->name << ": " << Num(m->GetLength()) << " s, type " << m->motionType
                  << "\n";
    }
}

// The manifest goes through the graphics server, which loads every line as the engine does.
int InfoKm3(const std::string& path, bool json, bool) {
    if (!Server::Initialize())
        return Fail("info: cannot start the graphics server");
    struct Stop {
        ~Stop() { Server::Destroy(); }
    } stop;
    const uint32_t id =
        InsideFolderOf(path, [](const std::string& name) { return Server::Load(name); });
    auto* model = dynamic_cast<SkeletalModel*>(Server::GetModel(id));
    if (id == 0 || !model)
        return CannotRead("skeletal model", path);
    // The identifier the model has when loaded through the path as given.
    const uint32_t shownID = kx::io::functions::ComputeID(path);
    if (json) {
        std::cout << "{\"file\": " << JsonString(path) << ", \"type\": \"km3\", \"id\": " << shownID
                  << ", ";
        PrintModelJson(*model, std::cout);
        std::cout << "}\n";
        return kOk;
    }
    std::cout << path << ": skeletal model manifest\nid " << shownID << "\nname " << model->name
              << "\n";
    PrintModelText(*model);
    return kOk;
}

const RegisterInfo kKm1Info({{"km1"}, InfoKm1});
const RegisterInfo kKm3Info({{"km3"}, InfoKm3});

}  // namespace
}  // namespace kxtool
