/*
 * Plays one model's motions in a window, with a camera that orbits it and panels that show and
 * steer the playing tracks. Start obtains the playback state and its mesh, puts that mesh on the
 * server's render list and begins motion 0; it must succeed before the playback methods or the
 * panels run, because they use the state without checking it. Keys and panel buttons lead to the
 * same methods, which change the state's tracks; Advance and Scrub then update the state, and Draw
 * has the server render the result. Motions are chosen by list index, while tracks are looked up
 * by motion id.
 */
#include "viewer.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <span>
#include <vector>

#include "output.h"
#include "server/server.h"
#include "server/view.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skin_job.h"
#include "vertex/vertex_model.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;
using kx::math::V3;

constexpr float kFovY = 40.0f;  // degrees
// A cycle this short to fade in starts at full weight on its first update.
constexpr float kInstantRamp = 1e-4f;
constexpr float kCrossFade = 0.25f;  // seconds between idle motions, and for added cycles
constexpr float kStep = 1.0f / 30.0f;

// The steady clock is never set back, so a measured span cannot be negative; the double result
// keeps fractions of a millisecond.
double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// Half the diagonal of the bounds, so a size of (3, 4, 12) has a diagonal of 13 and gives 6.5. A
// model with practically no extent gets 1, because a radius of 0 would give the camera a distance
// and zoom limits of 0.
float Radius(const gfx::Model& model) {
    const V3 s = model.GetSize();
    const float extent = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    return extent > 1e-6f ? extent * 0.5f : 1.0f;
}

const char* PhaseName(gfx::TrackPhase phase) {
    switch (phase) {
        case gfx::DELAY:
            return "delay";
        case gfx::ATTACK:
            return "attack";
        case gfx::SUSTAIN:
            return "sustain";
        case gfx::DECAY:
            return "decay";
        case gfx::FINISHED:
            return "finished";
    }
    // Reached only by a value outside the listed phases.
    return "?";
}

// A command of n vertices counts as n - 2 triangles, as in a strip or fan: 6 vertices give 4.
// Models of other types count as 0.
size_t CountTriangles(const gfx::Model& model) {
    size_t n = 0;
    if (const auto* vertex = dynamic_cast<const gfx::VertexModel*>(&model)) {
        // The size is unsigned, so subtracting 2 from a shorter command would wrap to a huge
        // count.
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

// Resets the whole view, so earlier turning, zooming and panning are lost. With a radius of 1 and
// a half angle of 20 degrees, the distance is 1 / 0.364 * 1.35, about 3.7, and zooming is limited
// to between 0.2 and about 74.
void OrbitCamera::Frame(const gfx::Model& model) {
    target = model.GetCenter();
    const float radius = Radius(model);
    const float half = kFovY * 0.5f * float(M_PI) / 180.0f;
    // The sphere around the bounds takes about three quarters of the view's height.
    distance = radius / std::tan(half) * 1.35f;
    nearest = radius * 0.2f;
    farthest = distance * 20.0f;
    yaw = 0.0f;
    pitch = 0.2f;
}

// One pixel is a hundredth of a radian, so a drag of 100 pixels turns about 57 degrees. Pitch
// stops at 1.5, just short of a right angle (about 1.571), where the line of sight would be
// parallel to the up vector Apply gives gluLookAt and the view would have no defined roll.
void OrbitCamera::Turn(float dx, float dy) {
    yaw -= dx * 0.01f;
    pitch = std::clamp(pitch + dy * 0.01f, -1.5f, 1.5f);
}

// Each step scales the distance instead of subtracting from it, so zooming feels alike near and
// far: from 10, two steps in give 8.1 and one step out gives about 11.1. The limits from Frame
// keep the distance above 0.
void OrbitCamera::Zoom(float steps) {
    distance = std::clamp(distance * std::pow(0.9f, steps), nearest, farthest);
}

void OrbitCamera::Pan(float dx, float dy, int height) {
    // A drag across the whole view moves the target by the view's height at that distance.
    const float perPixel = 2.0f * distance * std::tan(kFovY * 0.5f * float(M_PI) / 180.0f) /
                           float(std::max(height, 1));
    // The view's own axes, both of unit length and perpendicular to the line from target to eye;
    // they must follow the same yaw and pitch formulas as the eye position in Apply.
    const V3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    const V3 up(-std::sin(pitch) * std::sin(yaw), std::cos(pitch),
                -std::sin(pitch) * std::cos(yaw));
    // The target moves against a sideways drag so that the model follows the pointer; dy keeps its
    // sign because window y grows downwards. After Frame on a radius of 1, a view 900 pixels high
    // shows 2.7 units, so 100 pixels move the target by 0.3.
    target = target - right * (dx * perPixel) + up * (dy * perPixel);
}

void OrbitCamera::Apply(int w, int h) const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Both clip planes scale with the distance, which keeps their ratio at 2500 and the depth
    // precision steady while zooming. The near plane must stay above 0, and a height of 0 is
    // raised to 1 for the division.
    gluPerspective(kFovY, double(w) / std::max(h, 1), std::max(distance * 0.02f, 1e-4f),
                   distance * 50.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The light is placed in eye space, up and to the left of the viewer: the engine's default
    // view light, as render places it.
    const gfx::View look;
    // The last component of 0 makes this a direction, so the light has no position and does not
    // weaken with distance.
    const GLfloat lightPosition[4] = {look.lightDirection[0], look.lightDirection[1],
                                      look.lightDirection[2], 0.0f};
    const GLfloat lightDiffuse[4] = {look.lightDiffuse[0], look.lightDiffuse[1],
                                     look.lightDiffuse[2], 1.0f};
    const GLfloat ambient[4] = {look.ambient[0], look.ambient[1], look.ambient[2], 1.0f};
    // OpenGL transforms the light by the modelview matrix current at this call. That matrix is
    // still the identity here, so the light stays with the viewer; after gluLookAt it would stay
    // fixed to the model instead.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    // Normals are brought back to unit length after the modelview transform, so scaling does not
    // alter the brightness.
    glEnable(GL_NORMALIZE);
    // With yaw and pitch at 0 the eye sits on the +z side of the target; a positive pitch lifts it
    // above.
    const V3 eye(target.x + distance * std::cos(pitch) * std::sin(yaw),
                 target.y + distance * std::sin(pitch),
                 target.z + distance * std::cos(pitch) * std::cos(yaw));
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0.0, 1.0, 0.0);
}

// The scene is held by reference and must outlive the viewer.
Viewer::Viewer(RenderModel& scene_) : scene(scene_) {}

// The body runs before the members are destroyed, so the state still exists while its mesh leaves
// the render list.
Viewer::~Viewer() {
    if (mesh)
        gfx::Server::RemoveMeshState(mesh);
}

bool Viewer::Start() {
    state = scene.Pose(-1, 0.0f, mesh);
    if (!state || !mesh)
        return false;
    // The mesh is attached just this once; Advance and Scrub store what Update returns without
    // attaching it again.
    gfx::Server::AttachMeshState(mesh);
    camera.Frame(*scene.model);
    // The bottom of the bounds: a centre at 1 with a height of 2 gives 0. It is computed once, so
    // the floor stays still while a motion moves the model.
    floorY = scene.model->GetCenter().y - scene.model->GetSize().y * 0.5f;
    triangles = CountTriangles(*scene.model);
    if (!scene.model->motions.empty())
        PlayIdle(0);
    return true;
}

// Does no range check of its own. Callers reject negative indices, and the selected motion they
// pass comes from the model's list.
uint32_t Viewer::MotionID(int index) const {
    return state->GetMotionID(index);
}

// Choosing the motion already set as idle changes nothing, so it does not start over. Otherwise
// the old base cycle fades out while the new one fades in over the same quarter second.
void Viewer::PlayIdle(int index) {
    const int count = static_cast<int>(scene.model->motions.size());
    if (index < 0 || index >= count || index == idleMotion)
        return;
    const uint32_t id = MotionID(index);
    // The first motion has nothing to blend with, so it appears at once.
    const float ramp = idleMotion < 0 ? kInstantRamp : kCrossFade;
    state->SetIdleTrack(gfx::TrackData(id, gfx::CYCLE));
    if (baseTrack != 0 && baseTrack != id)
        state->DecayTrack(baseTrack);
    // A cycle of this motion still fading out from before is replaced by the new one.
    if (state->IsTrackAdded(id))
        state->RemoveTrack(id);
    state->AddTrack(gfx::TrackData(id, gfx::CYCLE, 1.0f, 1.0f, ramp, kCrossFade, 0.0f));
    baseTrack = id;
    idleMotion = selectedMotion = index;
    std::cout << "idle: motion " << index << " '" << scene.model->motions[index]->name << "'"
              << std::endl;
}

// A motion that already has a track is left alone, so pressing the key again neither restarts nor
// doubles it.
void Viewer::AddCycle(int index) {
    if (index >= 0 && !state->IsTrackAdded(MotionID(index)))
        state->AddTrack(
            gfx::TrackData(MotionID(index), gfx::CYCLE, 1.0f, 1.0f, kCrossFade, kCrossFade, 0.0f));
}

void Viewer::AddOverlay(int index) {
    if (index < 0)
        return;
    // An overlay of it playing already starts over; a cycle of the same motion plays on
    // (RemoveTrack takes the overlay first).
    const uint32_t id = MotionID(index);
    // IsTrackAdded would not do here, since it also reports cycles: with no overlay playing,
    // RemoveTrack would then take the cycle.
    if (std::any_of(state->overlayTracks.begin(), state->overlayTracks.end(),
                    [id](const gfx::OverlayTrack& track) { return track.data.id == id; }))
        state->RemoveTrack(id);
    state->AddTrack(gfx::TrackData(id, gfx::OVERLAY));
}

// The base track's id is kept while its cycle fades; once the cycle has left the state's list, the
// timeline falls back to the idle track.
void Viewer::DecayMotion(int index) {
    if (index >= 0)
        state->DecayTrack(MotionID(index));
}

void Viewer::RemoveMotion(int index) {
    if (index < 0)
        return;
    state->RemoveTrack(MotionID(index));
    // With no base track, the next PlayIdle skips its decay call and the timeline reads the idle
    // track.
    if (MotionID(index) == baseTrack)
        baseTrack = 0;
}

// Does not look at the pause flag, which is what lets a single step work while paused. A time
// factor of 0.5 turns 0.02 s into 0.01 s.
void Viewer::Advance(float seconds) {
    const auto start = std::chrono::steady_clock::now();
    mesh = state->Update(seconds * timeFactor);
    times.updateMs = Milliseconds(start);
}

// Each cycle goes to the same fraction of its own length, so cycles of different lengths stay in
// step: 0.5 puts a 1.0 s cycle at 0.5 s and a 1.4 s one at 0.7 s. Overlays keep their times. The
// update by 0 seconds then rebuilds the pose without letting time pass.
void Viewer::Scrub(float fraction) {
    state->cycleClock = fraction * state->cycleLength;
    auto place = [fraction](gfx::Track& track) { track.motionTime = fraction * track.GetLength(); };
    for (gfx::CycleTrack& track : state->cycleTracks) place(track);
    if (state->idleTrack)
        place(*state->idleTrack);
    mesh = state->Update(0.0f);
}

void Viewer::HandleKey(int key) {
    const int count = static_cast<int>(scene.model->motions.size());
    switch (key) {
        case GLFW_KEY_ESCAPE:
            quit = true;
            break;
        case GLFW_KEY_SPACE:
            paused = !paused;
            break;
        case GLFW_KEY_RIGHT:
            if (count > 0)
                PlayIdle((idleMotion + 1) % count);
            break;
        case GLFW_KEY_LEFT:
            // Adding count keeps the left side from going negative, because % in C++ keeps the
            // sign: from motion 0 of 5 this gives 4.
            if (count > 0)
                PlayIdle((idleMotion + count - 1) % count);
            break;
        case GLFW_KEY_F:
            camera.Frame(*scene.model);
            break;
        case GLFW_KEY_C:
            AddCycle(selectedMotion);
            break;
        case GLFW_KEY_O:
            AddOverlay(selectedMotion);
            break;
        case GLFW_KEY_D:
            DecayMotion(selectedMotion);
            break;
        case GLFW_KEY_DELETE:
            RemoveMotion(selectedMotion);
            break;
        case GLFW_KEY_B:
            options.bones = !options.bones;
            break;
        case GLFW_KEY_W:
            options.wireframe = !options.wireframe;
            break;
        case GLFW_KEY_PERIOD:
            // Dividing here cancels the factor in Advance, so a step is a thirtieth of a second of
            // motion at slow and fast settings alike. The lower bound avoids dividing by 0; at a
            // factor of 0 the product is still 0 and the pose stays put.
            Advance(kStep / std::max(timeFactor, 1e-3f));
            break;
        default:
            break;
    }
}

// Call once per frame: MouseDelta holds the movement since the last frame, and a second call would
// apply it again.
void Viewer::HandleInput(int viewHeight) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantCaptureKeyboard) {
        for (const int key : pressedKeys) HandleKey(key);
    }
    // Cleared even when ImGui took the keyboard, so keys typed into a panel do not act on the
    // viewer later.
    pressedKeys.clear();
    if (io.WantCaptureMouse)
        return;
    // A threshold of 0 starts the drag at once, without ImGui's usual dead zone.
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
        camera.Turn(io.MouseDelta.x, io.MouseDelta.y);
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f) ||
        ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f))
        camera.Pan(io.MouseDelta.x, io.MouseDelta.y, viewHeight);
    if (io.MouseWheel != 0.0f)
        camera.Zoom(io.MouseWheel);
}

// Runs on every Draw, so a changed checkbox shows in the next drawn frame. Wireframe, bones and
// floor are missing here because Draw handles them itself.
void Viewer::ApplyOptions() const {
    gfx::Server::SetOption(gfx::LIGHTING, options.lighting);
    gfx::Server::SetOption(gfx::TEXTURING, options.texturing);
    gfx::Server::SetOption(gfx::DEPTHWRITE, options.depthWrite);
    gfx::Server::SetOption(gfx::CULLBACKFACE, options.cullBackFace);
}

void Viewer::Draw(int w, int h) {
    const auto start = std::chrono::steady_clock::now();
    ClearCell(0, 0, w, h);
    camera.Apply(w, h);
    ApplyOptions();
    if (options.floor)
        DrawFloor();
    // The pass sets no colour for vertex models: white shows their texture as it is.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Line mode surrounds the server's pass alone, so the floor before it and whatever is drawn
    // after it stay filled.
    if (options.wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    gfx::Server::Update();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (options.bones)
        DrawBones();
    // This is the time spent in this method; OpenGL may carry out the queued commands later.
    times.drawMs = Milliseconds(start);
}

// A grid on the plane of the model's lowest rest point, a little larger than the model.
void Viewer::DrawFloor() const {
    const V3 c = scene.model->GetCenter();
    const V3 s = scene.model->GetSize();
    // Half the side of the square: a largest dimension of 2 gives 3, so the floor spans 6.
    const float half = std::max({s.x, s.y, s.z}) * 1.5f;
    constexpr int kLines = 20;
    // The saved groups cover the switches, the colour and the depth mask changed below, so the pop
    // brings back what ApplyOptions set for the model.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // The camera can go below the horizon, and the quad has to show from that side too.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    // The plane sits a hair below the feet so that soles resting on it win the depth test.
    const float y = floorY - half * 1e-3f;
    glColor3f(0.26f, 0.28f, 0.32f);
    glBegin(GL_QUADS);
    glVertex3f(c.x - half, y, c.z - half);
    glVertex3f(c.x - half, y, c.z + half);
    glVertex3f(c.x + half, y, c.z + half);
    glVertex3f(c.x + half, y, c.z - half);
    glEnd();
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(-1.0f, -1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i <= kLines; ++i) {
        const float t = -half + 2.0f * half * float(i) / kLines;
        const float shade = i == kLines / 2 ? 0.6f : 0.4f;
        glColor3f(shade, shade, shade);
        glVertex3f(c.x + t, y, c.z - half);
        glVertex3f(c.x + t, y, c.z + half);
        glVertex3f(c.x - half, y, c.z + t);
        glVertex3f(c.x + half, y, c.z + t);
    }
    glEnd();
    glPopAttrib();
}

// Each bone's joint is its bind-pose origin moved by the bone's world matrix, which composes
// the local matrices the state wrote down the bone tree as skinning does.
void Viewer::DrawBones() const {
    // The cast gives null for a mesh state of another type, so such models draw no bones.
    const auto* skeletal = dynamic_cast<const gfx::SkeletalMeshState*>(mesh);
    if (!skeletal || !skeletal->mesh)
        return;
    const std::vector<gfx::Bone>& bones = skeletal->mesh->bones;
    // Node matrices are looked up by bone index, so the two lists must match in length.
    if (skeletal->boneNodes.size() != bones.size())
        return;
    std::vector<kx::math::Mat44> worlds(bones.size());
    std::vector<V3> joints(bones.size());
    std::vector<int32_t> stack(bones.size());
    std::vector<std::pair<int32_t, int32_t>> links;
    // The walk starts at bone 0 and must reach a parent before its children, since a child's world
    // matrix is built from the parent's finished one. The root has a negative parent: it uses its
    // local matrix as it is and gets no link.
    const bool walked =
        gfx::WalkBones(std::span<const gfx::Bone>(bones), 0, stack, [&](int32_t b, int32_t parent) {
            const size_t i = static_cast<size_t>(b);
            worlds[i] = parent < 0 ? skeletal->boneNodes[i].matrix
                                   : gfx::Compose(skeletal->boneNodes[i].matrix,
                                                  worlds[static_cast<size_t>(parent)]);
            joints[i] = bones[i].origin * worlds[i];
            if (parent >= 0)
                links.emplace_back(parent, b);
        });
    if (!walked)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Without the depth test the skeleton shows through the model's surface.
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glColor3f(1.0f, 0.85f, 0.2f);
    glBegin(GL_LINES);
    for (const auto& [from, to] : links) {
        const V3& a = joints[static_cast<size_t>(from)];
        const V3& b = joints[static_cast<size_t>(to)];
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(b.x, b.y, b.z);
    }
    glEnd();
    glPointSize(5.0f);
    glColor3f(1.0f, 0.4f, 0.2f);
    glBegin(GL_POINTS);
    for (const V3& j : joints) glVertex3f(j.x, j.y, j.z);
    glEnd();
    glPopAttrib();
}

// The frame time is set by the viewer's user, the other two by Advance and Draw; while nothing
// advances, the update time keeps its last value.
std::string Viewer::StatusLine() const {
    char timing[128];
    std::snprintf(timing, sizeof timing, "frame %.2f ms, update %.3f ms, draw %.3f ms",
                  times.frameMs, times.updateMs, times.drawMs);
    return scene.kind + ", " + Count(scene.vertices, "vertex", "vertices") + ", " +
           Count(triangles, "triangle") + "; " + timing + (paused ? "; paused" : "");
}

void Viewer::Panels(int w, int h) {
    const float margin = 8.0f;
    ImGui::SetNextWindowPos(ImVec2(margin, margin), ImGuiCond_FirstUseEver);
    ImGui::Begin("Model", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    MotionsPanel();
    PlaybackPanel();
    OptionsPanel();
    ImGui::End();

    // The pivot of (1, 0) makes this the window's top right corner: in a view 1280 wide it sits at
    // 1272. The position applies only on first use, so a window the user has moved stays there.
    ImGui::SetNextWindowPos(ImVec2(float(w) - margin, margin), ImGuiCond_FirstUseEver,
                            ImVec2(1.0f, 0.0f));
    // The weight bars stretch to the window's width and cannot set it themselves, hence the
    // minimum.
    ImGui::SetNextWindowSizeConstraints(ImVec2(330.0f, 0.0f), ImVec2(float(w), float(h)));
    ImGui::Begin("Tracks", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    TracksPanel();
    ImGui::End();

    const float barHeight = ImGui::GetFrameHeightWithSpacing() + 4.0f;
    // Set without a condition on every frame, so the bar follows the bottom edge when the view is
    // resized.
    ImGui::SetNextWindowPos(ImVec2(0.0f, float(h) - barHeight));
    ImGui::SetNextWindowSize(ImVec2(float(w), barHeight));
    ImGui::Begin("status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::TextUnformatted(StatusLine().c_str());
    ImGui::End();
}

void Viewer::MotionsPanel() {
    ImGui::TextUnformatted(scene.model->name.c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Motions (click: idle)");
    const int count = static_cast<int>(scene.model->motions.size());
    if (count == 0)
        ImGui::TextDisabled("none");
    // A long list scrolls in a box of its own, under the model's name.
    constexpr int kShown = 10;
    // Three motions get three rows and 2 pixels, twelve get ten rows and 8. The extra pixels also
    // matter for an empty list, because ImGui reads a height of 0 as all the remaining space.
    ImGui::BeginChild(
        "motions", ImVec2(290.0f, ImGui::GetTextLineHeightWithSpacing() * std::min(count, kShown) +
                                      (count > kShown ? 8.0f : 2.0f)));
    for (int i = 0; i < count; ++i) {
        const gfx::Motion& motion = *scene.model->motions[i];
        char label[256];
        // ImGui hides what follows ## but uses it in the row's identity, so motions with equal
        // names remain separate rows.
        std::snprintf(label, sizeof label, "%s%-12s %-7s %.2f s##%d", i == idleMotion ? "> " : "  ",
                      motion.name.c_str(), MotionTypeName(motion.GetMotionType()).c_str(),
                      motion.GetLength(), i);
        if (ImGui::Selectable(label, i == selectedMotion)) {
            selectedMotion = i;
            PlayIdle(i);
        }
    }
    ImGui::EndChild();
    if (selectedMotion < 0)
        return;
    ImGui::Text("Selected: %s", scene.model->motions[selectedMotion]->name.c_str());
    if (ImGui::Button("Cycle (C)"))
        AddCycle(selectedMotion);
    ImGui::SameLine();
    if (ImGui::Button("Overlay (O)"))
        AddOverlay(selectedMotion);
    if (ImGui::Button("Decay (D)"))
        DecayMotion(selectedMotion);
    ImGui::SameLine();
    if (ImGui::Button("Remove (Delete)"))
        RemoveMotion(selectedMotion);
}

void Viewer::PlaybackPanel() {
    ImGui::Separator();
    ImGui::Checkbox("Pause (Space)", &paused);
    ImGui::SameLine();
    if (ImGui::Button("Step (.)"))
        Advance(kStep / std::max(timeFactor, 1e-3f));
    ImGui::SliderFloat("time factor", &timeFactor, 0.0f, 3.0f, "%.2f");
    // The idle motion's position in its cycle; dragging it pauses the playback.
    const gfx::Track* base = nullptr;
    // The base cycle is preferred over the idle track; the latter serves when that cycle is gone.
    for (const gfx::CycleTrack& track : state->cycleTracks)
        if (track.data.id == baseTrack)
            base = &track;
    if (!base)
        base = state->idleTrack.get();
    if (!base || base->GetLength() <= 0.0f)
        return;
    float fraction = base->motionTime / base->GetLength();
    char shown[32];
    // Passed to the slider as its format. It contains no % sign, so the slider shows the seconds
    // instead of the fraction: 1.25 s into a 2.5 s motion reads "1.25 s" with the handle halfway.
    std::snprintf(shown, sizeof shown, "%.2f s", base->motionTime);
    if (ImGui::SliderFloat("timeline", &fraction, 0.0f, 1.0f, shown)) {
        paused = true;
        // Stops just short of the end, where a cycle would begin again; a 2 s motion goes no
        // further than 1.9998 s. The clamp also covers values typed into the slider, which can lie
        // outside its range.
        Scrub(std::clamp(fraction, 0.0f, 0.9999f));
    }
}

void Viewer::OptionsPanel() {
    ImGui::Separator();
    ImGui::Checkbox("Lighting", &options.lighting);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Texturing", &options.texturing);
    ImGui::Checkbox("Depth write", &options.depthWrite);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Cull back faces", &options.cullBackFace);
    ImGui::Checkbox("Wireframe (W)", &options.wireframe);
    ImGui::SameLine(150.0f);
    ImGui::Checkbox("Bones (B)", &options.bones);
    ImGui::Checkbox("Floor", &options.floor);
    ImGui::SameLine(150.0f);
    if (ImGui::Button("Frame (F)"))
        camera.Frame(*scene.model);
    ImGui::TextDisabled(
        "drag: turn, right/middle drag: pan,\nwheel: zoom, Left/Right: motion,\n"
        "Escape: quit");
}

void Viewer::TracksPanel() {
    // Tracks carry only the motion's id, so the name is searched for in the model's list.
    auto name = [this](uint32_t id) -> std::string {
        for (const gfx::Motion* motion : scene.model->motions)
            if (motion->id == id)
                return motion->name;
        return "?";
    };
    auto row = [&](const char* kind, const gfx::Track& track) {
        ImGui::Text("%-7s %-10s %-8s %5.2f/%.2f s", kind, name(track.data.id).c_str(),
                    PhaseName(track.phase), track.motionTime, track.GetLength());
        char weight[32];
        std::snprintf(weight, sizeof weight, "weight %.2f", track.GetWeight());
        ImGui::ProgressBar(track.GetWeight(), ImVec2(-1.0f, 0.0f), weight);
    };
    if (state->idleTrack)
        row("idle", *state->idleTrack);
    for (const gfx::CycleTrack& track : state->cycleTracks) row("cycle", track);
    for (const gfx::OverlayTrack& track : state->overlayTracks) row("overlay", track);
    if (!state->idleTrack && state->cycleTracks.empty() && state->overlayTracks.empty())
        ImGui::TextDisabled("no track plays");
}

}  // namespace kxtool
