using kx.cs.graphics;
using TimeServer = kx.cs.time.Server_cs;

namespace kx.demo
{
    /// <summary>The usage example of the README, kept compiling by the demo and the xunit project.</summary>
    public static class ReadmeExample
    {
        /// <summary>Plays "walk" over "idle" on a vertex model for a number of frames and saves the
        /// last frame's picture to <paramref name="pictureFile"/>.</summary>
        public static void PlayWalk(string modelFile, int frames, string pictureFile)
        {
            using var context = new OffscreenContext(320, 400); // or your window's OpenGL context
            TimeServer.Initialize();
            Server_cs.Initialize();
            Server_cs.ResetOptions();

            // The texture (hero.bmp for hero.kv1) is found in the current directory, else beside the model.
            uint id = Server_cs.Load(modelFile);
            var model = (VertexModel_cs)Server_cs.GetModel(id)!;
            model.GenerateTexture();
            var state = (VertexModelState_cs)Server_cs.GetModelState(id)!;

            using var idle = new TrackData_cs();
            idle.Set(model.GetMotionAt(0).GetID(), MotionEnum_cs.CYCLE);
            state.SetIdleTrack(idle);
            using var walk = new TrackData_cs();
            // weight factor 1 (carried with the track, read by no blend: the weight comes from the fades),
            // speed 1, attack 0.5 s, decay 0.5 s, no delay, no decay start (-1), not appended (0)
            walk.Set(model.GetMotionAt(1).GetID(), MotionEnum_cs.CYCLE, 1, 1, 0.5f, 0.5f, 0, -1, 0);
            state.AddTrack(walk); // fades in over 0.5 s and plays until decayed

            // A camera that frames what the walk reaches, from the front, and one light.
            var view = new View_cs(context.Width, context.Height);
            view.Frame(model, 1);

            for (int i = 0; i < frames; ++i)
            {
                TimeServer.Update();
                MeshState_cs mesh = state.Update(TimeServer.SecondsSince());
                Server_cs.AttachMeshState(mesh);
                view.Set(); // clears, sets the viewport, projection, camera and light
                Server_cs.Update(); // draws every attached mesh state
                Server_cs.RemoveMeshState(mesh);
            }
            context.Save(pictureFile); // png, bmp, tga or jpg by the extension

            state.Release();
            Server_cs.Destroy();
            TimeServer.Destroy();
        }
    }
}
