#include "server/server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/registry.h"
#include "md2/md2_skin.h"
#include "server/manifest_reader.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kx::graphics {

namespace fn = kx::io::functions;

namespace {

// The first resource of the registry registered under exactly this path.
template <typename T>
T* FindByPath(const std::vector<std::unique_ptr<T>>& registry, const std::string& path) {
    for (const auto& registered : registry) {
        if (registered->path == path)
            return registered.get();
    }
    return nullptr;
}

// Puts the manifest and line before the cause of the entry that did not load.
void ManifestEntryFailed(const std::string& path, int lineNumber, const std::string& line) {
    char context[io::kLastErrorSize];
    std::snprintf(context, sizeof context, "%s line %d", path.c_str(), lineNumber);
    if (io::LastError()[0] == '\0')
        io::SetLastError("cannot load %s", line.c_str());
    io::PrefixLastError(context);
}

// A line whose file is in neither place says where it was looked for.
void NameThePlacesLooked(const std::string& line, const std::string& opened,
                         const std::string& manifestPath) {
    const std::string cause = io::LastError();
    std::error_code ec;
    if (line.empty() || !cause.starts_with("cannot open ") || std::filesystem::exists(opened, ec) ||
        ec)
        return;
    io::SetLastError("%s (looked in %s)", cause.c_str(),
                     fn::PlacesLooked(line, manifestPath).c_str());
}

// Names the loader a build lacks, for the cause.
void NoLoader(const char* kind, const std::string& path) {
    io::SetLastError("%s: no %s loader is installed", path.c_str(), kind);
}

// The files that load, as a cause lists them; it names every extension of the file kinds table.
constexpr char kKnownFiles[] = "kv1, km1, km2, km3 and md2 files load";

// True when `list` names every extension of the rows.
template <typename Rows>
constexpr bool NamesEvery(std::string_view list, const Rows& rows) {
    for (const auto& row : rows) {
        if (list.find(row.extension) == std::string_view::npos)
            return false;
    }
    return true;
}

// Extensions are compared exactly, so "H.KV1" finds no loader: the cause says so and, when the
// file is there, names it as it would load; when the name as it would load is there instead,
// it says to load that; when neither is, it says so rather than advise renaming nothing
// (`loads` tells whether an extension does). Only the names are looked at: nothing is read.
void NoLoaderFor(const std::string& path, const std::string& ext,
                 bool (*loads)(const std::string& ext)) {
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool onlyTheCase = lower != ext && loads(lower);
    if (!onlyTheCase) {
        io::SetLastError("no loader for \"%s\" (%s)", path.c_str(), kKnownFiles);
        return;
    }
    const std::string renamed = path.substr(0, path.size() - ext.size()) + lower;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        io::SetLastError(
            "no loader for \"%s\": extensions are compared exactly; name the file "
            "\"%s\" (%s)",
            path.c_str(), renamed.c_str(), kKnownFiles);
    } else if (std::filesystem::exists(renamed, ec)) {
        io::SetLastError(
            "no loader for \"%s\": extensions are compared exactly; \"%s\" is there: load "
            "that (%s)",
            path.c_str(), renamed.c_str(), kKnownFiles);
    } else {
        io::SetLastError(
            "no loader for \"%s\": extensions are compared exactly, and there is no such file "
            "(%s)",
            path.c_str(), kKnownFiles);
    }
}

}  // namespace

// Takes ownership of a freshly loaded resource (none when its loader failed) and registers it
// under the identifier its loader gave it, or the next free one when another resource holds
// that (see Load); one that shares its identifier with a model of the same path keeps it. A
// model is named after the file it was loaded from, and models and meshes remember the path.
template <typename T>
Server::Loaded Server::Register(std::vector<std::unique_ptr<T>>& registry, const std::string& path,
                                T* loaded, bool sharesID) {
    std::unique_ptr<T> owned(loaded);
    if (!owned)
        return {};
    if (!sharesID)
        owned->id = FreeID(owned->id);
    if constexpr (std::is_base_of_v<Model, T>)
        owned->name = fn::BaseName(path);
    if constexpr (requires { owned->path; })
        owned->path = path;
    const Loaded result{owned->id, owned.get()};
    registry.push_back(std::move(owned));
    return result;
}

// A file is read once: what is already registered from the same path (a motion: of the same
// name) is the answer, and the file is not read again. Otherwise the kind's loader, when one is
// installed, reads the file and what it gives is registered.
template <typename T, typename... Args>
Server::Loaded Server::LoadOnce(const std::string& path, T* registered,
                                std::vector<std::unique_ptr<T>>& registry, const char* kind,
                                T* (*load)(const std::string&, Args...), Args... args) {
    if (registered)
        return {registered->id, registered};
    if (!load) {
        NoLoader(kind, path);
        return {};
    }
    return Register(registry, path, load(path, args...));
}

bool Server::IsHeld(uint32_t id) const {
    return GetModel_(id) || FindMesh(id) || FindMotion(id);
}

// Different paths hash alike often, so the search runs over a set of what is held.
uint32_t Server::FreeID(uint32_t preferred) const {
    if (preferred != 0 && !IsHeld(preferred))
        return preferred;
    std::unordered_set<uint32_t> held;
    const auto hold = [&held](const auto& registry) {
        for (const auto& registered : registry) held.insert(registered->id);
    };
    hold(vertexModels);
    hold(skeletalModels);
    hold(skeletalMeshes);
    hold(skeletalMotions);
    uint32_t id = preferred;
    while (id == 0 || held.count(id)) ++id;  // wraps past 0xFFFFFFFF to 0, which is skipped
    return id;
}

Server* Server::mpServer = nullptr;
ServerFactories Server::factories = Server::DefaultFactories();

// Each file kind and state kind joins this table with its own loader or constructor.
ServerFactories Server::DefaultFactories() {
    ServerFactories table;
    table.loadVertexModel = &VertexModel::Load;
    table.loadSkeletalMesh = &SkeletalMesh::Load;
    table.loadSkeletalMotion = &SkeletalMotion::Load;
    table.loadMd2Model = &md2::LoadVertexModel;
    table.newVertexModelState = [](VertexModel* model, float fps) -> ModelState* {
        return new VertexModelState(model, fps);
    };
    table.newSkeletalModelState = [](SkeletalModel* model) -> ModelState* {
        return new SkeletalModelState(model);
    };
    return table;
}

Server::Server() = default;
Server::~Server() = default;

void Server::SetFactories(const ServerFactories& table) {
    factories = table;
}

int Server::Initialize() {
    if (mpServer)
        return 1;
    mpServer = new (std::nothrow) Server();
    return mpServer != nullptr;
}

void Server::Destroy() {
    if (!mpServer)
        return;
    mpServer->ClearData_();
    delete mpServer;
    mpServer = nullptr;
}

void Server::ClearData() {
    if (mpServer)
        mpServer->ClearData_();
}

uint32_t Server::Load(const std::string& path) {
    io::ClearLastError();
    if (!mpServer) {
        io::SetLastError("the graphics server is not initialized");
        return 0;
    }
    try {
        const uint32_t id = mpServer->Load_(path).id;
        // A loader plugged in through the factory table may fail without saying why.
        if (id == 0 && io::LastError()[0] == '\0')
            io::SetLastError("cannot load %s", path.c_str());
        return id;
    } catch (const std::exception& e) {
        io::SetLastError("%s: %s", path.c_str(), e.what());
        return 0;
    }
}

// Asked by path, as Load knows models: a model registered under another identifier than its
// path's own is loaded, and another path of the same identifier is not.
int Server::IsLoaded(const std::string& path) {
    if (!mpServer)
        return 0;
    return FindByPath(mpServer->vertexModels, path) || FindByPath(mpServer->skeletalModels, path)
               ? 1
               : 0;
}

void Server::Unload(uint32_t resourceID) {
    if (mpServer)
        mpServer->Unload_(resourceID);
}

Model* Server::GetModel(uint32_t modelID) {
    return mpServer ? mpServer->GetModel_(modelID) : nullptr;
}

ModelState* Server::GetModelState(uint32_t modelID) {
    if (!mpServer)
        return nullptr;
    try {
        return mpServer->GetModelState_(modelID);
    } catch (const std::exception&) {
        return nullptr;
    }
}

SkeletalMesh* Server::GetSkeletalMesh(uint32_t meshID) {
    return mpServer ? mpServer->FindMesh(meshID) : nullptr;
}

SkeletalMotion* Server::GetSkeletalMotion(uint32_t motionID) {
    return mpServer ? mpServer->FindMotion(motionID) : nullptr;
}

void Server::ClearData_() {
    vertexRenderList.clear();
    skeletalRenderList.clear();
    vertexModels.clear();
    skeletalModels.clear();
    skeletalMeshes.clear();
    skeletalMotions.clear();
}

// One row per kind of file that loads: its extension, the kind as causes name it, and the
// member that loads it (through the kind's entry of the factory table, where it has one).
struct Server::FileKind {
    const char* extension;
    const char* kind;
    Loaded (Server::*load)(const std::string& path, const char* kind);
};

// Extensions are compared exactly, in the order of the rows: "kv1", "km3", "km1", "km2", then
// "md2". A new kind of file joins here with one row, and in the list a cause gives.
const Server::FileKind* Server::FindFileKind(const std::string& ext) {
    static constexpr FileKind kFileKinds[] = {
        {"kv1", "vertex model", &Server::LoadVertexModel},
        {"km3", "skeletal model", &Server::LoadManifest},
        {"km1", "skeletal mesh", &Server::LoadSkeletalMesh},
        {"km2", "skeletal motion", &Server::LoadSkeletalMotion},
        {"md2", "MD2 model", &Server::LoadMd2Model},
    };
    static_assert(NamesEvery(kKnownFiles, kFileKinds), "the cause lists every file that loads");
    for (const FileKind& row : kFileKinds) {
        if (ext == row.extension)
            return &row;
    }
    return nullptr;
}

Server::Loaded Server::Load_(const std::string& path) {
    const std::string ext = fn::Extension(path);
    if (const FileKind* row = FindFileKind(ext))
        return (this->*row->load)(path, row->kind);
    NoLoaderFor(path, ext, [](const std::string& other) { return FindFileKind(other) != nullptr; });
    return {};
}

Server::Loaded Server::LoadVertexModel(const std::string& path, const char* kind) {
    return LoadOnce(path, FindByPath(vertexModels, path), vertexModels, kind,
                    factories.loadVertexModel, 0);
}

Server::Loaded Server::LoadSkeletalMesh(const std::string& path, const char* kind) {
    return LoadOnce(path, FindByPath(skeletalMeshes, path), skeletalMeshes, kind,
                    factories.loadSkeletalMesh, 0);
}

// Motions are known by name: a file of the same base name in another folder is the same motion.
Server::Loaded Server::LoadSkeletalMotion(const std::string& path, const char* kind) {
    return LoadOnce(path, FindMotionNamed(fn::BaseName(path)), skeletalMotions, kind,
                    factories.loadSkeletalMotion);
}

// An MD2 file is registered as a kv1 is: under the identifier of its path, named after it, and
// read once.
Server::Loaded Server::LoadMd2Model(const std::string& path, const char* kind) {
    return LoadOnce(path, FindByPath(vertexModels, path), vertexModels, kind,
                    factories.loadMd2Model, 0);
}

// The server reads manifests itself, so no factory entry can be missing.
Server::Loaded Server::LoadManifest(const std::string& path, const char* /*kind*/) {
    // A manifest that names itself, directly or through others, would recurse without end.
    if (std::find(openManifests.begin(), openManifests.end(), path) != openManifests.end()) {
        io::SetLastError("manifest %s names itself (directly or through others)", path.c_str());
        return {};
    }
    if (openManifests.size() >= static_cast<size_t>(kMaxManifestDepth)) {
        io::SetLastError("manifest %s: manifests nest deeper than %d", path.c_str(),
                         kMaxManifestDepth);
        return {};
    }
    if (openManifests.empty())
        manifestsThisLoad = 0;
    if (++manifestsThisLoad > kMaxManifestsPerLoad) {
        io::SetLastError("manifest %s: one load reads more than %d manifests", path.c_str(),
                         kMaxManifestsPerLoad);
        return {};
    }

    ManifestReader reader;
    if (!reader.Open(path))
        return {};
    openManifests.push_back(path);
    struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{openManifests};

    auto model = std::make_unique<SkeletalModel>();
    std::string line;
    for (;;) {
        const ManifestReader::Next next = reader.Read(line);
        if (next == ManifestReader::Next::kEnd)
            break;
        if (next == ManifestReader::Next::kFailed)
            return {};
        // A line is looked for as written, relative to the current directory, and only when
        // nothing is there, beside the manifest. What it loads is registered under the path it
        // was read from: the line as written (so "body.km1" is one resource whichever manifest
        // names it) when it was found in the current directory, else the path beside the
        // manifest, so that two models in two folders that both name "body.km1" get their own.
        const std::string opened = fn::FindNamedFile(line, path);
        const Loaded loaded = Load_(opened);
        if (loaded.id == 0) {
            NameThePlacesLooked(line, opened, path);
            ManifestEntryFailed(path, reader.LineNumber(), line);
            return {};
        }
        // Meshes and motions join the model; other kinds stay registered outside it.
        if (SkeletalMesh* const* mesh = std::get_if<SkeletalMesh*>(&loaded.object))
            model->AddMesh(*mesh);
        else if (SkeletalMotion* const* motion = std::get_if<SkeletalMotion*>(&loaded.object))
            model->AddMotion(*motion);
    }
    // Every model built from one path shares the identifier of the first still registered.
    const SkeletalModel* same = FindByPath(skeletalModels, path);
    model->id = same ? same->id : fn::ComputeID(path);
    // Users expect GetSize and GetCenter to describe a loaded model; a model without meshes, or
    // whose first mesh has no positions, reports zero.
    model->CalculateBounds();
    return Register(skeletalModels, path, model.release(), same != nullptr);
}

void Server::Unload_(uint32_t resourceID) {
    if (UnlinkFirst(vertexModels, resourceID))
        return;
    if (UnlinkFirst(skeletalModels, resourceID))
        return;
    if (FindMesh(resourceID)) {
        for (const auto& model : skeletalModels) {
            while (model->RemoveMesh(resourceID)) {
            }
        }
        UnlinkFirst(skeletalMeshes, resourceID);
        return;
    }
    if (FindMotion(resourceID)) {
        for (const auto& model : skeletalModels) {
            while (model->RemoveMotion(resourceID)) {
            }
        }
        UnlinkFirst(skeletalMotions, resourceID);
    }
}

Model* Server::GetModel_(uint32_t modelID) const {
    if (VertexModel* model = FindByID(vertexModels, modelID))
        return model;
    return FindByID(skeletalModels, modelID);
}

ModelState* Server::GetModelState_(uint32_t modelID) {
    Model* model = GetModel_(modelID);
    if (!model)
        return nullptr;
    ModelState* state = nullptr;
    switch (model->GetModelType()) {
        case VERTEX:
            if (auto* vertexModel = dynamic_cast<VertexModel*>(model);
                vertexModel && factories.newVertexModelState) {
                state = factories.newVertexModelState(vertexModel, kVertexStateFps);
            }
            break;
        case SKELETAL:
            if (auto* skeletalModel = dynamic_cast<SkeletalModel*>(model);
                skeletalModel && factories.newSkeletalModelState) {
                state = factories.newSkeletalModelState(skeletalModel);
            }
            break;
    }
    if (!state)
        return nullptr;
    state->id = nextStateID++;
    return state;
}

SkeletalMesh* Server::FindMesh(uint32_t meshID) const {
    return FindByID(skeletalMeshes, meshID);
}

SkeletalMotion* Server::FindMotion(uint32_t motionID) const {
    return FindByID(skeletalMotions, motionID);
}

SkeletalMotion* Server::FindMotionNamed(const std::string& name) const {
    for (const auto& motion : skeletalMotions) {
        if (motion->name == name)
            return motion.get();
    }
    return nullptr;
}

}  // namespace kx::graphics
