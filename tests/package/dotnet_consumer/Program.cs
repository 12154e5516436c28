// Loads a vertex model, plays its second motion for twelve fixed steps and saves the picture:
// the same frames wherever it runs, so that two platforms' pictures can be compared.
using System;
using kx.cs;
using kx.cs.graphics;

if (args.Length != 2)
{
    Console.Error.WriteLine("usage: consumer MODEL.kv1 PICTURE.png");
    return 2;
}
using var context = new OffscreenContext(160, 200);
Server_cs.Initialize();
Server_cs.ResetOptions();
uint id = Server_cs.Load(args[0]);
if (id == 0)
{
    Console.Error.WriteLine("consumer: " + kx.cs.io.LastError_cs.Get());
    return 1;
}
var model = (VertexModel_cs)Server_cs.GetModel(id)!;
model.GenerateTexture();
var state = (VertexModelState_cs)Server_cs.GetModelState(id)!;
using var cycle = new TrackData_cs();
cycle.Set(model.GetMotionAt(1).GetID(), MotionEnum_cs.CYCLE);
state.SetIdleTrack(cycle);
var view = new View_cs(context.Width, context.Height);
view.Frame(model, 1);
for (int i = 0; i < 12; ++i)
{
    MeshState_cs mesh = state.Update(1.0f / 30.0f);
    Server_cs.AttachMeshState(mesh);
    view.Set();
    Server_cs.Update();
    Server_cs.RemoveMeshState(mesh);
}
context.Save(args[1]);
state.Release();
Server_cs.Destroy();
Console.WriteLine($"kxengine {EngineVersion.Library}: {args[1]}");
return 0;
