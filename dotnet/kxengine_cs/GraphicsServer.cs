using System;

namespace kx.cs.graphics
{
    /// <summary>
    /// The graphics server: the process-wide registry of loaded models, the factory of model
    /// states and the render pass. Every operation is static. <see cref="Initialize"/> comes
    /// first; without it the other operations do nothing and answer 0 or null. The operations
    /// that reach OpenGL (<see cref="ResetOptions"/>, <see cref="SetOption"/>, <see cref="Update"/>)
    /// need the current OpenGL context on the calling thread.
    /// </summary>
    public static class Server_cs
    {
        /// <summary>Non-zero while the server exists.</summary>
        public static int IsInitialized() => Native.ServerIsInitialized();

        /// <summary>Creates the server (no OpenGL calls); non-zero once it exists.</summary>
        public static int Initialize() => Native.ServerInitialize();

        /// <summary>Deletes every loaded resource and the server. Wrappers of its models become invalid.</summary>
        public static void Destroy() => Native.ServerDestroy();

        /// <summary>Empties the render lists and deletes every loaded resource; state identifiers keep counting.</summary>
        public static void ClearData() => Native.ServerClearData();

        /// <summary>
        /// Loads a vertex model ("kv1"), skeletal model manifest ("km3"), skeletal mesh ("km1") or
        /// skeletal motion ("km2"), chosen by the extension (exact case). The files a loaded file
        /// names (a vertex model's texture, which is the file's base name with ".bmp"; a skeletal
        /// mesh's textures; a manifest's lines) are looked for as written, relative to the current
        /// directory, and only when nothing is there, beside the file that names them. A manifest
        /// line is registered under the line as written when it was found in the current
        /// directory, else under the path beside the manifest; a texture found beside its model
        /// is read from there again by <see cref="Model_cs.InitTexture"/>.
        /// </summary>
        /// <returns>The identifier of what was loaded (a model's is the hash of
        /// <paramref name="filename"/> unless that was taken), or 0 on failure;
        /// <see cref="kx.cs.io.LastError_cs.Get"/>, read right after on the same thread, then
        /// says why (for example "vertex count 2000000 needs 48000000 bytes, the file has 1200
        /// left").</returns>
        /// <remarks>A resource is known by its path, a motion by its name (the file name without
        /// folder and extension): loading a path again gives the same identifier and does not
        /// read the file (a manifest builds a new model each time, under the identifier of the
        /// first). Different paths often hash alike; each is a resource of its own, and one
        /// whose hash another loaded resource already holds gets the next free identifier: the
        /// hash + 1, + 2, ..., skipping 0 and every identifier held by a model, mesh or motion.
        /// Which one depends only on what was loaded and unloaded before, in which order.</remarks>
        public static uint Load(string filename)
        {
            ArgumentNullException.ThrowIfNull(filename);
            return Native.ServerLoad(filename);
        }

        /// <summary>Deletes the resource with identifier <paramref name="ID"/>. Detach its mesh states first.</summary>
        public static void Unload(uint ID) => Native.ServerUnload(ID);

        /// <summary>1 when a model loaded from exactly <paramref name="filename"/> is registered,
        /// whatever identifier it took, else 0 (also for another path of the same hash, and for
        /// meshes and motions, which are no models).</summary>
        public static int IsLoaded(string filename)
        {
            ArgumentNullException.ThrowIfNull(filename);
            return Native.ServerIsLoaded(filename);
        }

        /// <summary>A new wrapper of the vertex model <paramref name="ID"/>; null when no model has
        /// that identifier or it is a skeletal model (see <see cref="GetSkeletalModel"/>).</summary>
        public static Model_cs? GetModel(uint ID) => Model_cs.Borrow(Native.ServerGetModel(ID)) as VertexModel_cs;

        /// <summary>
        /// A new state of the vertex model <paramref name="ID"/>, at 15 frames per second, with the
        /// next state identifier, owned by the returned wrapper (dispose it). Null when no model has
        /// that identifier, or for a skeletal model, whose state the engine makes (taking an
        /// identifier) and the façade deletes at once (see <see cref="GetSkeletalModelState"/>).
        /// </summary>
        public static ModelState_cs? GetModelState(uint ID)
        {
            ModelState_cs.DestroyOrphans();
            IntPtr state = Native.ServerGetModelState(ID);
            if (state == IntPtr.Zero)
            {
                return null;
            }
            if (EngineEnums.ModelTypeFromEngine(Native.ModelStateGetModelType(state)) == ModelEnum_cs.VERTEX)
            {
                return new VertexModelState_cs(state);
            }
            Native.ModelStateDestroy(state);
            return null;
        }

        /// <summary>A new wrapper of the skeletal model <paramref name="ID"/>, borrowed from the
        /// server; null when no model has that identifier or it is a vertex model.</summary>
        public static SkeletalModel_cs? GetSkeletalModel(uint ID) =>
            Model_cs.Borrow(Native.ServerGetModel(ID)) as SkeletalModel_cs;

        /// <summary>A new state of the skeletal model <paramref name="ID"/>, with the next state
        /// identifier, owned by the returned wrapper (dispose it); null when no model has that
        /// identifier or it is a vertex model (then no state is made).</summary>
        public static SkeletalModelState_cs? GetSkeletalModelState(uint ID)
        {
            ModelState_cs.DestroyOrphans();
            if (GetSkeletalModel(ID) is null)
            {
                return null;
            }
            IntPtr state = Native.ServerGetModelState(ID);
            return state == IntPtr.Zero ? null : new SkeletalModelState_cs(state);
        }

        /// <summary>Draws every attached mesh state into the current OpenGL context: skeletal ones,
        /// then vertex ones without face culling. Sets no matrices or lights and clears nothing.</summary>
        public static void Update()
        {
            ModelState_cs.DestroyOrphans();
            VertexModel_cs.DestroyOrphans();
            Native.ServerUpdate();
        }

        /// <summary>Adds <paramref name="ms"/>'s engine mesh state to the render list of its kind.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="ms"/> is null.</exception>
        /// <exception cref="InvalidOperationException"><paramref name="ms"/> holds no mesh state
        /// (its model state was never updated).</exception>
        public static void AttachMeshState(MeshState_cs ms)
        {
            ArgumentNullException.ThrowIfNull(ms);
            Native.ServerAttachMeshState(ms.Inner());
            GC.KeepAlive(ms);
        }

        /// <summary>Takes every occurrence of <paramref name="ms"/>'s engine mesh state out of its render list.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="ms"/> is null.</exception>
        /// <exception cref="InvalidOperationException"><paramref name="ms"/> holds no mesh state.</exception>
        public static void RemoveMeshState(MeshState_cs ms)
        {
            ArgumentNullException.ThrowIfNull(ms);
            Native.ServerRemoveMeshState(ms.Inner());
            GC.KeepAlive(ms);
        }

        /// <summary>Empties both render lists; the mesh states are not touched.</summary>
        public static void ClearMeshs() => Native.ServerClearMeshs();

        /// <summary>All four options on, then blending, alpha test, smooth shading, depth test and
        /// colour material, in the current OpenGL context.</summary>
        public static void ResetOptions() => Native.ServerResetOptions();

        /// <summary>Stores <paramref name="state"/> for <paramref name="option"/> and switches the
        /// OpenGL state it drives.</summary>
        public static void SetOption(ServerOption option, int state) => Native.ServerSetOption((uint)option, state);

        /// <summary>The stored value of <paramref name="option"/>, not OpenGL's.</summary>
        public static int IsOption(ServerOption option) => Native.ServerIsOption((uint)option);
    }
}
