// `kxtool info` for skeletal meshes (km1) and skeletal model manifests (km3), read with the
// engine's own loaders. Texture names in a mesh and paths in a manifest are relative to the
// current folder, so each file is read from inside its own folder, where an exporter puts them.
#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "command.h"
#include "folder.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "info_skeletal.h"
#include "output.h"
#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"

namespace kxtool {
namespace {

using kx::graphics::Bone;
using kx::graphics::Server;
using kx::graphics::SkeletalMesh;
using kx::graphics::SkeletalModel;
using kx::graphics::SkeletalMotion;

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

// Bones of one boneID, in bone order.
struct SharedBoneID {
    uint32_t boneID;
    std::vector<size_t> bones;
};

// The boneIDs that more than one bone holds, in the order of their first bone. A motion track
// drives every bone whose boneID equals its own, so such bones move as one: a file written with
// bone names that hash alike, which a reader should hear about.
std::vector<SharedBoneID> SharedBoneIDs(const SkeletalMesh& mesh) {
    std::vector<SharedBoneID> shared;
    std::unordered_map<uint32_t, size_t> at;
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        const auto [found, added] = at.emplace(mesh.bones[b].boneID, shared.size());
        if (added)
            shared.push_back({mesh.bones[b].boneID, {}});
        shared[found->second].bones.push_back(b);
    }
    std::erase_if(shared, [](const SharedBoneID& s) { return s.bones.size() < 2; });
    return shared;
}

// "bones 1 arm0_left and 2 arm10001_left share boneID 0x...: one track drives them all".
void PrintSharedBoneIDsText(const SkeletalMesh& mesh, const std::string& indent) {
    for (const SharedBoneID& s : SharedBoneIDs(mesh)) {
        std::cout << indent << "bones ";
        for (size_t i = 0; i < s.bones.size(); ++i) {
            const char* before = i == 0 ? "" : i + 1 == s.bones.size() ? " and " : ", ";
            std::cout << before << s.bones[i] << " " << mesh.bones[s.bones[i]].name;
        }
        std::cout << " share boneID " << Hex(s.boneID) << ": one motion track drives them all\n";
    }
}

std::string SharedBoneIDsJson(const SkeletalMesh& mesh) {
    std::vector<std::string> groups;
    for (const SharedBoneID& s : SharedBoneIDs(mesh)) {
        std::vector<std::string> bones;
        for (size_t b : s.bones) bones.push_back(std::to_string(b));
        groups.push_back(
            JsonObject().Integer("boneID", s.boneID).Add("bones", JsonArray(bones)).Json());
    }
    return JsonArray(groups);
}

// What a bone's points leave undefined, in words: "origin not finite", "zero length, target =
// origin".
std::string DefectText(const Bone& bone, uint8_t defects) {
    std::vector<std::string> causes;
    if (defects & kx::graphics::kBoneOriginNotFinite)
        causes.push_back("origin not finite");
    if (defects & kx::graphics::kBoneTargetNotFinite)
        causes.push_back("target not finite");
    if (defects & kx::graphics::kBoneNoDirection)
        causes.push_back(bone.target == bone.origin ? "zero length, target = origin"
                                                    : "too short for a direction");
    if (defects & kx::graphics::kBoneUpNotFinite)
        causes.push_back("up point not finite");
    std::string text;
    for (const std::string& cause : causes) text += (text.empty() ? "" : ", ") + cause;
    return text;
}

struct DegenerateBone {
    size_t bone;
    std::string causes;
};

// The bones whose points leave their frame undefined: the pose leaves out the step they cannot
// give (BoneSpace), which a reader should hear about.
std::vector<DegenerateBone> DegenerateBones(const SkeletalMesh& mesh) {
    std::vector<DegenerateBone> found;
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
        if (const uint8_t defects = kx::graphics::BoneDefects(mesh.bones[b]))
            found.push_back({b, DefectText(mesh.bones[b], defects)});
    }
    return found;
}

// "degenerate bones 1: 1 nodes[2] (origin not finite)", only for a mesh that has some.
void PrintDegenerateText(const SkeletalMesh& mesh, const std::string& indent) {
    const std::vector<DegenerateBone> found = DegenerateBones(mesh);
    if (found.empty())
        return;
    std::cout << indent << "degenerate bones " << found.size() << ":";
    for (size_t i = 0; i < found.size(); ++i)
        std::cout << (i ? ", " : " ") << found[i].bone << " " << mesh.bones[found[i].bone].name
                  << " (" << found[i].causes << ")";
    std::cout << "\n";
}

std::string DegenerateJson(const SkeletalMesh& mesh) {
    std::vector<std::string> bones;
    for (const DegenerateBone& d : DegenerateBones(mesh))
        bones.push_back(JsonObject()
                            .Integer("bone", static_cast<int64_t>(d.bone))
                            .Text("name", mesh.bones[d.bone].name)
                            .Text("cause", d.causes)
                            .Json());
    return JsonArray(bones);
}

// How many vertices the weights give 1, 2, 3 and 4 influences.
std::array<size_t, 4> InfluenceHistogram(const SkeletalMesh& mesh) {
    std::array<size_t, 4> counts{};
    for (const auto& in : mesh.influences) ++counts[static_cast<size_t>(in.count - 1)];
    return counts;
}

// Only for a mesh with a weights section; a rigid mesh prints as it always has.
void PrintInfluencesText(const SkeletalMesh& mesh, const std::string& indent) {
    if (mesh.influences.empty())
        return;
    const auto counts = InfluenceHistogram(mesh);
    std::cout << indent << "influences " << Count(mesh.influences.size(), "vertex", "vertices")
              << " (count 1: " << counts[0] << ", 2: " << counts[1] << ", 3: " << counts[2]
              << ", 4: " << counts[3] << ")\n";
}

void PrintMeshText(const SkeletalMesh& mesh, const std::string& indent) {
    std::cout << indent << "positions " << mesh.positions.size() << "\n"
              << indent << "normals " << mesh.normals.size() << "\n"
              << indent << "vertexNormalLists " << mesh.vertexNormalLists.size() << "\n"
              << indent << "faces " << mesh.faces.size() << "\n"
              << indent << "materials " << mesh.materials.size() << "\n"
              << indent << "textureGroups " << mesh.textureGroups.size() << " ("
              << Count(FaceIndexCount(mesh), "face") << " drawn)\n"
              << indent << "textures " << mesh.textures.size() << "\n";
    for (const auto& t : mesh.textures) {
        std::cout << indent << "  " << t.fileName << " " << t.width << "x" << t.height << "\n";
    }
    std::cout << indent << "bones " << mesh.bones.size() << "\n";
    for (const auto& [b, depth] : TreeOrder(mesh)) {
        const Bone& bone = mesh.bones[static_cast<size_t>(b)];
        std::cout << indent << std::string(2 + 2 * static_cast<size_t>(depth), ' ') << b << " "
                  << bone.name << " (boneID " << Hex(bone.boneID) << ", "
                  << Count(bone.vertices.size(), "vertex", "vertices") << ", origin "
                  << NumberText(bone.origin) << ")\n";
    }
    PrintSharedBoneIDsText(mesh, indent);
    PrintDegenerateText(mesh, indent);
    PrintInfluencesText(mesh, indent);
}

std::string BoneJson(const Bone& b) {
    return JsonObject()
        .Text("name", b.name)
        .Integer("boneID", b.boneID)
        .Integer("firstChild", b.firstChild)
        .Integer("nextSibling", b.nextSibling)
        .Add("origin", JsonV3(b.origin))
        .Add("target", JsonV3(b.target))
        .Add("upPoint", JsonV3(b.upPoint))
        .Integer("vertices", static_cast<int64_t>(b.vertices.size()))
        .Json();
}

// A mesh only loads with all its images, read from `folder`.
JsonObject MeshJson(const SkeletalMesh& mesh, const std::string& folder) {
    const TextureFinding finding{true, folder, ""};
    std::vector<std::string> textures, bones;
    for (const auto& t : mesh.textures) textures.push_back(TextureJson(t, finding).Json());
    for (const Bone& b : mesh.bones) bones.push_back(BoneJson(b));
    JsonObject json;
    json.Integer("id", mesh.id)
        .Integer("positions", static_cast<int64_t>(mesh.positions.size()))
        .Integer("normals", static_cast<int64_t>(mesh.normals.size()))
        .Integer("vertexNormalLists", static_cast<int64_t>(mesh.vertexNormalLists.size()))
        .Integer("faces", static_cast<int64_t>(mesh.faces.size()))
        .Integer("materials", static_cast<int64_t>(mesh.materials.size()))
        .Integer("textureGroups", static_cast<int64_t>(mesh.textureGroups.size()))
        .Add("textures", JsonArray(textures))
        .Add("bones", JsonArray(bones))
        .Add("sharedBoneIDs", SharedBoneIDsJson(mesh))
        .Add("degenerate", DegenerateJson(mesh));
    if (!mesh.influences.empty()) {
        const auto counts = InfluenceHistogram(mesh);
        JsonObject byCount;
        for (size_t c = 0; c < counts.size(); ++c)
            byCount.Integer(std::to_string(c + 1), static_cast<int64_t>(counts[c]));
        json.Add("influences",
                 JsonObject()
                     .Integer("vertices", static_cast<int64_t>(mesh.influences.size()))
                     .Add("count", byCount.Json())
                     .Json());
    }
    return json;
}

int InfoKm1(const std::string& path, bool json, bool) {
    std::unique_ptr<SkeletalMesh> mesh(
        InsideFolderOf(path, [](const std::string& name) { return SkeletalMesh::Load(name, 0); }));
    if (!mesh)
        return CannotRead("skeletal mesh", path);
    mesh->id = kx::io::functions::ComputeID(path);
    if (json) {
        PrintInfoJson(path, "km1", MeshJson(*mesh, FolderOf(path)));
        return kOk;
    }
    std::cout << path << ": skeletal mesh (KXM1)\nid " << mesh->id << "\n";
    PrintMeshText(*mesh, "");
    return kOk;
}

// A manifest line adds its mesh or motion to the model once per line, so a file named on many
// lines is many entries of one object: info describes each object once, at its first entry,
// with the number of entries (lines) that name it.
template <typename T>
struct Distinct {
    T* object;
    size_t first;  // its first entry
    size_t lines;  // the entries that are it
};

template <typename T>
std::vector<Distinct<T>> DistinctEntries(const std::vector<T*>& entries) {
    std::vector<Distinct<T>> distinct;
    std::unordered_map<const T*, size_t> at;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto [found, added] = at.emplace(entries[i], distinct.size());
        if (added)
            distinct.push_back({entries[i], i, 1});
        else
            ++distinct[found->second].lines;
    }
    return distinct;
}

// "meshes 3", or "meshes 100000 (1 file)" when lines name the same file.
std::string EntriesLine(const char* what, size_t entries, size_t files) {
    std::string text = std::string(what) + " " + std::to_string(entries);
    if (files != entries)
        text += " (" + Count(files, "file") + ")";
    return text;
}

std::string LinesNote(size_t lines) {
    return lines > 1 ? ", named on " + std::to_string(lines) + " lines" : "";
}

JsonObject ModelJson(const SkeletalModel& model, const std::string& folder) {
    std::vector<std::string> meshes, motions;
    for (const auto& mesh : DistinctEntries(model.meshes)) {
        meshes.push_back(MeshJson(*mesh.object, folder)
                             .Integer("lines", static_cast<int64_t>(mesh.lines))
                             .Json());
    }
    for (const auto& m : DistinctEntries(model.motions)) {
        if (const auto* motion = dynamic_cast<const SkeletalMotion*>(m.object))
            motions.push_back(
                SkeletalMotionJson(*motion).Integer("lines", static_cast<int64_t>(m.lines)).Json());
    }
    JsonObject json;
    json.Text("name", model.name)
        .Text("modelType", ModelTypeName(model.GetModelType()))
        .Add("size", JsonV3(model.size))
        .Add("center", JsonV3(model.center))
        .Add("meshes", JsonArray(meshes))
        .Add("motions", JsonArray(motions));
    return json;
}

void PrintModelText(const SkeletalModel& model) {
    const auto meshes = DistinctEntries(model.meshes);
    std::cout << "size " << NumberText(model.size) << "\ncenter " << NumberText(model.center)
              << "\n"
              << EntriesLine("meshes", model.meshes.size(), meshes.size()) << "\n";
    for (const auto& mesh : meshes) {
        std::cout << "mesh " << mesh.first << " id " << mesh.object->id << LinesNote(mesh.lines)
                  << "\n";
        PrintMeshText(*mesh.object, "  ");
    }
    const auto motions = DistinctEntries(model.motions);
    std::cout << EntriesLine("motions", model.motions.size(), motions.size()) << "\n";
    for (const auto& m : motions) {
        std::cout << "  " << m.object->name << ": " << Number(m.object->GetLength()) << " s, "
                  << MotionTypeName(m.object->motionType) << LinesNote(m.lines);
        if (const auto* motion = dynamic_cast<const SkeletalMotion*>(m.object))
            std::cout << DegenerateTracksNote(*motion);
        std::cout << "\n";
    }
}

// The manifest goes through the graphics server, which loads every line as the engine does.
int InfoKm3(const std::string& path, bool json, bool) {
    if (!Server::Initialize())
        return Fail("info: cannot start the graphics server: out of memory");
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
        PrintInfoJson(path, "km3",
                      JsonObject().Integer("id", shownID).Merge(ModelJson(*model, FolderOf(path))));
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
