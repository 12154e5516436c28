using System;
using System.IO;
using kx.cs;
using kx.cs.graphics;

// Loads the sample's vertex model with its texture, plays a walk over the idle cycle on two
// instances with the batch update for a fixed number of fixed steps (so the picture depends on
// nothing but the engine and the GL driver), draws one and saves the frame as PNG and JPEG.
if (args.Length != 2)
{
    Console.Error.WriteLine("usage: Consumer ASSET_FOLDER OUT_FOLDER");
    return 2;
}
string model = Path.Combine(args[0], "hero.kv1");
Directory.CreateDirectory(args[1]);

using var context = new OffscreenContext(256, 256);
Server_cs.Initialize();
Server_cs.ResetOptions();
uint id = Server_cs.Load(model);
if (id == 0)
{
    return Fail($"cannot load {model}");
}
var vertexModel = (VertexModel_cs)Server_cs.GetModel(id)!;
vertexModel.GenerateTexture();

ModelState_cs[] crowd = { Server_cs.GetModelState(id)!, Server_cs.GetModelState(id)! };
using var idle = new TrackData_cs();
idle.Set(vertexModel.GetMotionAt(0).GetID(), MotionEnum_cs.CYCLE);
using var walk = new TrackData_cs();
walk.Set(vertexModel.GetMotionAt(1).GetID(), MotionEnum_cs.CYCLE, 1, 1, 0.5f, 0.5f, 0, -1, 0);
foreach (var state in crowd)
{
    var vertexState = (VertexModelState_cs)state;
    vertexState.SetIdleTrack(idle);
    vertexState.AddTrack(walk);
}

var view = new View_cs(context.Width, context.Height);
view.Frame(vertexModel, 1);
for (int frame = 0; frame < 24; ++frame)
{
    MeshState_cs[] meshes = ModelState_cs.UpdateAll(crowd, 1f / 24);
    Server_cs.AttachMeshState(meshes[0]);
    view.Set();
    Server_cs.Update();
    Server_cs.RemoveMeshState(meshes[0]);
}
foreach (string name in new[] { "frame.png", "frame.jpg" })
{
    string picture = Path.Combine(args[1], name);
    context.Save(picture);
    if (!File.Exists(picture))
    {
        return Fail($"cannot save {picture}");
    }
}
Console.WriteLine($"kxengine {EngineVersion.Library}: drew {model} into {args[1]}");
foreach (var state in crowd)
{
    state.Dispose();
}
Server_cs.Destroy();
return 0;

static int Fail(string what)
{
    Console.Error.WriteLine($"{what}: {kx.cs.io.LastError_cs.Get()}");
    return 1;
}
