// The process-wide registry of everything loaded from files, loading by extension, and the
// factory of model states. A singleton behind static functions; callers never see the instance.
//
// Every operation besides Initialize, IsInitialized and Destroy needs an initialised server. On
// an uninitialised one they do nothing and report failure: Load gives 0, IsLoaded 0, GetModel,
// GetModelState and the registry lookups null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "graphics/mesh_state.h"
#include "graphics/model.h"
#include "graphics/model_state.h"

namespace kx::graphics {

class VertexModel;
class SkeletalModel;
class SkeletalMesh;
class SkeletalMotion;

enum ServerOption : int32_t {
    LIGHTING = 0,
    TEXTURING = 1,
    DEPTHWRITE = 2,
    CULLBACKFACE = 3,
};

// Where the server gets the objects that other subsystems make: one loader per file kind and
// one constructor per model-state kind. A null entry means the kind cannot be made, and the
// operation that needs it fails (Load gives 0, GetModelState null). A loader gives a new object,
// which the server then owns, or null. Each subsystem puts its own entry into DefaultFactories;
// tests install doubles with SetFactories.
struct ServerFactories {
    VertexModel* (*loadVertexModel)(const std::string& path, int generateTexture) = nullptr;
    SkeletalMesh* (*loadSkeletalMesh)(const std::string& path, int generateTexture) = nullptr;
    SkeletalMotion* (*loadSkeletalMotion)(const std::string& path) = nullptr;
    ModelState* (*newVertexModelState)(VertexModel* model, float fps) = nullptr;
    ModelState* (*newSkeletalModelState)(SkeletalModel* model) = nullptr;
    // An MD2 file read straight into a vertex model, skin and all.
    VertexModel* (*loadMd2Model)(const std::string& path, int generateTexture) = nullptr;
};

class Server {
  public:
    static constexpr int kNumOptions = 4;
    static constexpr float kVertexStateFps = 15.0f;
    // A manifest may name further manifests; deeper nesting, or more manifests read for one
    // top-level Load, fails that Load. Together with the cycle test this bounds the work a
    // hostile set of manifests can cause.
    static constexpr int kMaxManifestDepth = 16;
    static constexpr int kMaxManifestsPerLoad = 256;

    uint32_t nextStateID = 1;
    // The registries, each in load order; they own what they hold, so by unique_ptr.
    std::vector<std::unique_ptr<VertexModel>> vertexModels;
    std::vector<std::unique_ptr<SkeletalModel>> skeletalModels;
    std::vector<std::unique_ptr<SkeletalMesh>> skeletalMeshes;
    std::vector<std::unique_ptr<SkeletalMotion>> skeletalMotions;
    std::vector<const MeshState*> vertexRenderList;    // borrowed
    std::vector<const MeshState*> skeletalRenderList;  // borrowed
    int32_t options[kNumOptions] = {};                 // indexed by ServerOption

    static int Initialize();
    static int IsInitialized() { return mpServer != nullptr; }
    static void Destroy();
    static void ClearData();
    // Loads by extension; the identifier of what was loaded, 0 on failure. A resource is known by
    // the path it was loaded from, a motion by its name (BaseName of the path): a path already
    // registered gives its identifier and is not read again, while a km3 builds a new model on
    // every load, under the identifier of the first model still registered from that path.
    //
    // A resource's identifier is ComputeID of its path (of its name, for a motion), which stored
    // files and callers rely on. Different paths often hash alike, so one whose identifier is
    // held by another registered resource takes the next free one instead: id + 1, id + 2, ...
    // (past 0xFFFFFFFF to 1), skipping 0 and every identifier held in any of the four
    // registries. They share that one space because Unload looks in all four. The identifiers
    // depend only on what was loaded and unloaded before, in which order, and the resource
    // holds the identifier it was registered under.
    static uint32_t Load(const std::string& path);
    // 1 when a model of either kind was loaded from exactly this path (also under an identifier
    // other than the path's own), else 0; meshes and motions are not models.
    static int IsLoaded(const std::string& path);
    static void Unload(uint32_t resourceID);
    static Model* GetModel(uint32_t modelID);
    // A new state of the model, owned by the caller; null when no model has that identifier.
    static ModelState* GetModelState(uint32_t modelID);

    // The registered mesh or motion with that identifier (the first one), or null.
    static SkeletalMesh* GetSkeletalMesh(uint32_t meshID);
    static SkeletalMotion* GetSkeletalMotion(uint32_t motionID);

    // The render pass. The lists only borrow mesh states: detach one before its model state is
    // destroyed or its model unloaded. A mesh state goes to the list of its GetModelType; one of
    // another kind is not attached.
    static void AttachMeshState(const MeshState* meshState);
    // Removes every occurrence of the pointer from its list.
    static void RemoveMeshState(const MeshState* meshState);
    static void ClearMeshs();
    // All four options on, then blending, alpha test, smooth shading, depth test and colour
    // material. Needs the current OpenGL context.
    static void ResetOptions();
    // Stores state and switches the OpenGL state the option drives. Numbers outside
    // ServerOption store nothing and touch no OpenGL state.
    static void SetOption(uint32_t option, int32_t state);
    // The stored value, not OpenGL's; 0 for numbers outside ServerOption.
    static int32_t IsOption(uint32_t option);
    // Draws every skeletal mesh state, then every vertex mesh state with face culling off. Sets
    // no matrices, viewport or lights and clears nothing: the caller prepares the frame.
    static void Update();

    // Replaces the factory table; it outlives Destroy and Initialize.
    static void SetFactories(const ServerFactories& table);
    static ServerFactories DefaultFactories();

  private:
    // What one load gave: the identifier, 0 when nothing loaded (the cause is set then), and the
    // object registered under it, whose type tells its kind (a model of either kind, a mesh or
    // a motion).
    struct Loaded {
        uint32_t id = 0;
        std::variant<std::monostate, Model*, SkeletalMesh*, SkeletalMotion*> object;
    };

    // Owned: made by Initialize, deleted by Destroy. A plain pointer, so that nothing is
    // destroyed at exit, when no OpenGL context is current for the models' textures.
    static Server* mpServer;
    static ServerFactories factories;

    std::vector<std::string> openManifests;  // the manifests being read, outermost first
    int manifestsThisLoad = 0;

    Server();
    ~Server();

    void ClearData_();
    Loaded Load_(const std::string& path);
    // The table of the kinds of file that load, by extension (server.cpp); null for any other.
    struct FileKind;
    static const FileKind* FindFileKind(const std::string& ext);
    // One loader per kind of file; `kind` names it in causes.
    Loaded LoadVertexModel(const std::string& path, const char* kind);
    Loaded LoadSkeletalMesh(const std::string& path, const char* kind);
    Loaded LoadSkeletalMotion(const std::string& path, const char* kind);
    Loaded LoadMd2Model(const std::string& path, const char* kind);
    Loaded LoadManifest(const std::string& path, const char* kind);
    template <typename T, typename... Args>
    Loaded LoadOnce(const std::string& path, T* registered,
                    std::vector<std::unique_ptr<T>>& registry, const char* kind,
                    T* (*load)(const std::string&, Args...), Args... args);
    template <typename T>
    Loaded Register(std::vector<std::unique_ptr<T>>& registry, const std::string& path, T* loaded,
                    bool sharesID = false);
    // `preferred` when no registered resource holds it and it is not 0, else the next free one.
    uint32_t FreeID(uint32_t preferred) const;
    bool IsHeld(uint32_t id) const;
    void Unload_(uint32_t resourceID);
    Model* GetModel_(uint32_t modelID) const;
    ModelState* GetModelState_(uint32_t modelID);
    SkeletalMesh* FindMesh(uint32_t meshID) const;
    SkeletalMotion* FindMotion(uint32_t motionID) const;
    SkeletalMotion* FindMotionNamed(const std::string& name) const;
};

}  // namespace kx::graphics
