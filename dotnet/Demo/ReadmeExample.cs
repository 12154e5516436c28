using kx.cs.graphics;
using TimeServer = kx.cs.time.Server_cs;

namespace kx.demo
{
    /// <summary>The usage example of the README, kept compiling by the demo and the xunit project.</summary>
    public static class ReadmeExample
    {
        /// <summary>Cross-fades from "idle" into "walk" on a vertex model for a number of frames and saves the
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

            // The idle motion at full weight, then a cross-fade of 0.5 s into the walk. PlayMotion shows a
            // motion on a vertex and a skeletal state alike; an idle track alone (SetIdleTrack) would leave
            // a skeletal state in its rest pose.
            state.PlayMotion(model.GetMotionAt(0).GetID());
            state.PlayMotion(model.GetMotionAt(1).GetID(), 0.5f);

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
