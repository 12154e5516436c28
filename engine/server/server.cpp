#include "server/server.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "foundation/file_handle.h"
#include "foundation/functions.h"
#include "graphics/registry.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_model_state.h"
#include "skeletal/skeletal_motion.h"
#include "vertex/vertex_model.h"
#include "vertex/vertex_model_state.h"

namespace kx::graphics {

namespace fn = kx::io::functions;

namespace {

// The manifest reader's line buffer holds 1024 characters: 1023 of content and the terminator.
constexpr size_t kManifestLineMax = 1023;

enum class LineEnd { kBreak, kEndOfFile, kNoLine, kFailed };

// Reads one manifest line into `line`. A carriage return just before the line break belongs to
// the line end. kNoLine: the file ended right after a line break, where no further line starts.
LineEnd ReadManifestLine(std::FILE* file, bool afterLineBreak, std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            if (std::ferror(file))
                return LineEnd::kFailed;
            if (line.empty() && afterLineBreak)
                return LineEnd::kNoLine;
            return line.size() > kManifestLineMax ? LineEnd::kFailed : LineEnd::kEndOfFile;
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line.size() > kManifestLineMax ? LineEnd::kFailed : LineEnd::kBreak;
        }
        // One character beyond the limit may still be the carriage return of the line end.
        if (line.size() > kManifestLineMax)
            return LineEnd::kFailed;
        line.push_back(static_cast<char>(c));
    }
}

template <typename T>
void DeleteAll(std::vector<T*>& registry) {
    for (T* resource : registry) delete resource;
    registry.clear();
}

// Deletes and unregisters the first resource with that identifier; false when there is none.
template <typename T>
bool DeleteFirst(std::vector<T*>& registry, uint32_t resourceID) {
    const auto it = FirstWithID(registry, resourceID);
    if (it == registry.end())
        return false;
    delete *it;
    registry.erase(it);
    return true;
}

// Takes ownership of a freshly loaded resource and registers it; the resource is deleted if
// the registry cannot grow.
template <typename T>
uint32_t Register(std::vector<T*>& registry, T* loaded) {
    if (!loaded)
        return 0;
    std::unique_ptr<T> owned(loaded);
    registry.push_back(owned.get());
    return owned.release()->id;
}

}  // namespace

Server* Server::mpServer = nullptr;
ServerFactories Server::factories = Server::DefaultFactories();

// Each file kind and state kind joins this table with its own loader or constructor.
ServerFactories Server::DefaultFactories() {
    ServerFactories table;
    table.loadVertexModel = &VertexModel::Load;
    table.loadSkeletalMesh = &SkeletalMesh::Load;
    table.loadSkeletalMotion = &SkeletalMotion::Load;
    table.newVertexModelState = [](VertexModel* model, float fps) -> ModelState* {
        return new VertexModelState(model, fps);
    };
    table.newSkeletalModelState = [](SkeletalModel* model) -> ModelState* {
        return new SkeletalModelState(model);
    };
    return table;
}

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
    if (!mpServer)
        return 0;
    try {
        return mpServer->Load_(path);
    } catch (const std::exception&) {
        return 0;
    }
}

int Server::IsLoaded(const std::string& path) {
    return GetModel(fn::ComputeID(path)) != nullptr ? 1 : 0;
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
    DeleteAll(vertexModels);
    DeleteAll(skeletalModels);
    DeleteAll(skeletalMeshes);
    DeleteAll(skeletalMotions);
}

uint32_t Server::Load_(const std::string& path) {
    const std::string ext = fn::Extension(path);
    if (ext == "kv1")
        return LoadVertexModel(path);
    if (ext == "km3")
        return LoadManifest(path);
    if (ext == "km1")
        return LoadSkeletalMesh(path);
    if (ext == "km2")
        return LoadSkeletalMotion(path);
    return 0;
}

uint32_t Server::LoadVertexModel(const std::string& path) {
    const uint32_t modelID = fn::ComputeID(path);
    if (GetModel_(modelID))
        return modelID;
    if (!factories.loadVertexModel)
        return 0;
    VertexModel* model = factories.loadVertexModel(path, 0);
    if (model)
        model->name = fn::BaseName(path);
    return Register(vertexModels, model);
}

uint32_t Server::LoadSkeletalMesh(const std::string& path) {
    const uint32_t meshID = fn::ComputeID(path);
    if (FindMesh(meshID))
        return meshID;
    if (!factories.loadSkeletalMesh)
        return 0;
    return Register(skeletalMeshes, factories.loadSkeletalMesh(path, 0));
}

uint32_t Server::LoadSkeletalMotion(const std::string& path) {
    const uint32_t motionID = fn::ComputeID(fn::BaseName(path));
    if (FindMotion(motionID))
        return motionID;
    if (!factories.loadSkeletalMotion)
        return 0;
    return Register(skeletalMotions, factories.loadSkeletalMotion(path));
}

uint32_t Server::LoadManifest(const std::string& path) {
    // A manifest that names itself, directly or through others, would recurse without end.
    if (std::find(openManifests.begin(), openManifests.end(), path) != openManifests.end()) {
        return 0;
    }
    if (openManifests.size() >= static_cast<size_t>(kMaxManifestDepth))
        return 0;
    if (openManifests.empty())
        manifestsThisLoad = 0;
    if (++manifestsThisLoad > kMaxManifestsPerLoad)
        return 0;

    const io::File file = io::OpenFile(path, "r");
    if (!file)
        return 0;
    openManifests.push_back(path);
    struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{openManifests};

    auto model = std::make_unique<SkeletalModel>();
    std::string line;
    bool afterLineBreak = false;
    for (;;) {
        const LineEnd end = ReadManifestLine(file.get(), afterLineBreak, line);
        // The empty "line" after a final line break is the end of the file, not a path.
        if (end == LineEnd::kNoLine)
            break;
        if (end == LineEnd::kFailed)
            return 0;
        const uint32_t lineID = Load_(line);
        if (lineID == 0)
            return 0;
        const std::string ext = fn::Extension(line);
        if (ext == "km1") {
            if (SkeletalMesh* mesh = FindMesh(lineID))
                model->AddMesh(mesh);
        } else if (ext == "km2") {
            if (SkeletalMotion* motion = FindMotion(lineID))
                model->AddMotion(motion);
        }
        if (end == LineEnd::kEndOfFile)
            break;
        afterLineBreak = true;
    }
    model->name = fn::BaseName(path);
    model->id = fn::ComputeID(path);
    // Users expect GetSize and GetCenter to describe a loaded model; a model without meshes, or
    // whose first mesh has no positions, reports zero.
    model->CalculateBounds();
    return Register(skeletalModels, model.release());
}

void Server::Unload_(uint32_t resourceID) {
    if (DeleteFirst(vertexModels, resourceID))
        return;
    if (DeleteFirst(skeletalModels, resourceID))
        return;
    if (FindMesh(resourceID)) {
        for (SkeletalModel* model : skeletalModels) {
            while (model->RemoveMesh(resourceID)) {
            }
        }
        DeleteFirst(skeletalMeshes, resourceID);
        return;
    }
    if (FindMotion(resourceID)) {
        for (SkeletalModel* model : skeletalModels) {
            while (model->RemoveMotion(resourceID)) {
            }
        }
        DeleteFirst(skeletalMotions, resourceID);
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

}  // namespace kx::graphics
