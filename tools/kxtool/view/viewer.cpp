/*
 * Plays one model in a window and lets keys, mouse and panels steer it. Start has to succeed
 * before input, drawing or panels are used, because they dereference playback, which is empty
 * until then. Input changes the playback, the camera or the drawing options, and Draw then reads
 * all three. A rig change, whether from the dragged marker or from the rig panel, goes through
 * ShowRigChange.
 */
#include "viewer.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

#include "output.h"
#include "panels.h"
#include "rig_view.h"
#include "server/server.h"
#include "skeletal/skeletal_model.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;

// A draw command of n vertices counts as n - 2 triangles, as in a strip or fan: 5 vertices give 3.
// The size check keeps the unsigned subtraction from wrapping below 2. A model of neither type
// counts as 0.
size_t CountTriangles(const gfx::Model& model) {
    size_t n = 0;
    if (const auto* vertex = dynamic_cast<const gfx::VertexModel*>(&model)) {
        for (const gfx::DrawCommand& command : vertex->commands)
            n += command.vertices.size() >= 3 ? command.vertices.size() - 2 : 0;
    } else if (const auto* skeletal = dynamic_cast<const gfx::SkeletalModel*>(&model)) {
        // The state skins and draws the first mesh only.
        if (!skeletal->meshes.empty())
            n = skeletal->meshes.front()->faces.size();
    }
    return n;
}

}  // namespace

Viewer::Viewer(RenderModel& scene_) : scene(scene_) {}

// The body runs before the members are destroyed, so the mesh leaves the server's list while
// playback still exists. After a failed Start there is nothing to remove.
Viewer::~Viewer() {
    if (playback && playback->mesh)
        gfx::Server::RemoveMeshState(playback->mesh);
}

bool Viewer::Start() {
    const gfx::MeshState* mesh = nullptr;
    std::unique_ptr<gfx::ModelState> state = scene.Pose(-1, 0.0f, mesh);
    // Returning here leaves playback empty and the server untouched.
    if (!state || !mesh)
        return false;
    // The local state is moved from here on, so later code reaches it through playback->state.
    playback.emplace(*scene.model, std::move(state), mesh, std::cout);
    gfx::Server::AttachMeshState(mesh);
    framing = FrameMotions(*scene.model);
    camera.Frame(framing);
    triangles = CountTriangles(*scene.model);
    if (std::optional<Rig> made = Rig::For(*playback->state))
        rig.emplace(*made);
    // A model without motions still starts and is shown, just with no idle motion playing.
    if (!scene.model->motions.empty())
        playback->PlayIdle(0);
    return true;
}

void Viewer::HandleKey(int key) {
    switch (key) {
        case GLFW_KEY_ESCAPE:
            quit = true;
            break;
        case GLFW_KEY_SPACE:
            playback->paused = !playback->paused;
            break;
        case GLFW_KEY_RIGHT:
            playback->PlayNext();
            break;
        case GLFW_KEY_LEFT:
            playback->PlayPrevious();
            break;
        case GLFW_KEY_F:
            camera.Frame(framing);
            break;
        case GLFW_KEY_C:
            playback->AddCycle(playback->selectedMotion);
            break;
        case GLFW_KEY_O:
            playback->AddOverlay(playback->selectedMotion);
            break;
        case GLFW_KEY_U:
            playback->SetUpperBody(!playback->upperBody);
            break;
        case GLFW_KEY_R:
            playback->SetRootMotion(!playback->rootMotion);
            break;
        case GLFW_KEY_D:
            playback->DecayMotion(playback->selectedMotion);
            break;
        case GLFW_KEY_DELETE:
            playback->RemoveMotion(playback->selectedMotion);
            break;
        case GLFW_KEY_B:
            options.bones = !options.bones;
            break;
        case GLFW_KEY_W:
            options.wireframe = !options.wireframe;
            break;
        case GLFW_KEY_PERIOD:
            playback->Step();
            break;
        default:
            break;
    }
}

void Viewer::HandleInput(int viewHeight) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantCaptureKeyboard) {
        for (const int key : pressedKeys) HandleKey(key);
    }
    // Cleared even when ImGui took the keyboard, or keys typed into a panel would act as shortcuts
    // in a later frame.
    pressedKeys.clear();
    if (io.WantCaptureMouse)
        return;
    // The marker has first claim on a left drag; the camera turns only when there is no rig or
    // DragMarker returns false.
    if (rig && DragMarker(*rig, camera, viewHeight))
        ShowRigChange();
    else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
        camera.Turn(io.MouseDelta.x, io.MouseDelta.y);
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f) ||
        ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f))
        camera.Pan(io.MouseDelta.x, io.MouseDelta.y, viewHeight);
    if (io.MouseWheel != 0.0f)
        camera.Zoom(io.MouseWheel);
}

void Viewer::Draw(int w, int h) {
    const auto start = std::chrono::steady_clock::now();
    // The camera follows the character that root motion moves; the rig goes with it.
    camera.target = camera.target + (playback->place - followed);
    followed = playback->place;
    DrawScene(framing, playback->mesh, camera, options, w, h, playback->place, playback->heading);
    if (rig)
        AtPlace(playback->place, playback->heading, [this] { DrawRig(*rig); });
    // This is the time until the drawing calls return; the GPU may still be working on them.
    times.drawMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Viewer::Panels(int w, int h) {
    ShowPanels(
        *playback, options, camera, framing, [this] { return StatusLine(); }, w, h);
    if (rig && ShowRigPanel(*rig, w))
        ShowRigChange();
}

// While playing, no extra update is made here. When paused, Apply has to precede the zero-length
// Advance, which would otherwise use the old rig.
void Viewer::ShowRigChange() {
    rig->Apply();
    // A paused state is updated once in place, so that the chain follows the marker.
    if (playback->paused)
        playback->Advance(0.0f);
}

std::string Viewer::StatusLine() const {
    char timing[128];
    std::snprintf(timing, sizeof timing, "frame %.2f ms, update %.3f ms, draw %.3f ms",
                  times.frameMs, playback->updateMs, times.drawMs);
    return scene.kind + ", " + Count(scene.vertices, "vertex", "vertices") + ", " +
           Count(triangles, "triangle") + "; " + timing + (playback->paused ? "; paused" : "");
}

}  // namespace kxtool
