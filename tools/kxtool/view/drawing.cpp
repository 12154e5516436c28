#include "drawing.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "render_scene.h"
#include "server/server.h"
#include "server/view.h"
#include "skeletal/skeletal_mesh_state.h"
#include "skeletal/skin_job.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;
using kx::math::V3;

constexpr float kFovY = 40.0f;  // degrees

float Radius(const gfx::Framing& framing) {
    const V3 s = framing.hi - framing.lo;
    const float extent = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    return extent > 1e-6f ? extent * 0.5f : 1.0f;
}

void ApplyOptions(const ViewOptions& options) {
    gfx::Server::SetOption(gfx::LIGHTING, options.lighting);
    gfx::Server::SetOption(gfx::TEXTURING, options.texturing);
    gfx::Server::SetOption(gfx::DEPTHWRITE, options.depthWrite);
    gfx::Server::SetOption(gfx::CULLBACKFACE, options.cullBackFace);
}

// A grid on the plane of the lowest point the motions reach, a little larger than the model.
// Around the model at `place`: the floor goes with it by whole squares of the grid, so that its
// lines stay put while the model walks across them.
void DrawFloor(const gfx::Framing& framing, const V3& place) {
    V3 c = (framing.lo + framing.hi) * 0.5f;
    const V3 s = framing.hi - framing.lo;
    const float half = std::max({s.x, s.y, s.z}) * 1.5f;
    constexpr int kLines = 20;
    const float square = 2.0f * half / kLines;
    if (square > 0.0f) {
        c.x += std::round(place.x / square) * square;
        c.z += std::round(place.z / square) * square;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    // The grid's lines lie in the plane, and a depth test between the two breaks the lines into
    // dashes at a grazing view. Polygon offset moves only filled polygons, not lines: the plane
    // is pushed back by it, and the lines pass the test wherever they lie on it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    // The plane sits a hair below the feet so that soles resting on it win the depth test.
    const float y = framing.lo.y - half * 1e-3f;
    glColor3f(0.26f, 0.28f, 0.32f);
    glBegin(GL_QUADS);
    glVertex3f(c.x - half, y, c.z - half);
    glVertex3f(c.x - half, y, c.z + half);
    glVertex3f(c.x + half, y, c.z + half);
    glVertex3f(c.x + half, y, c.z - half);
    glEnd();
    glDepthFunc(GL_LEQUAL);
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
void DrawBones(const gfx::MeshState* mesh) {
    const auto* skeletal = dynamic_cast<const gfx::SkeletalMeshState*>(mesh);
    if (!skeletal || !skeletal->mesh)
        return;
    const std::vector<gfx::Bone>& bones = skeletal->mesh->bones;
    if (skeletal->boneNodes.size() != bones.size())
        return;
    std::vector<kx::math::Mat44> worlds(bones.size());
    std::vector<V3> joints(bones.size());
    std::vector<int32_t> stack(bones.size());
    std::vector<std::pair<int32_t, int32_t>> links;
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

}  // namespace

void OrbitCamera::Frame(const gfx::Framing& framing) {
    target = (framing.lo + framing.hi) * 0.5f;
    const float radius = Radius(framing);
    const float half = kFovY * 0.5f * float(M_PI) / 180.0f;
    // The sphere around the bounds takes about three quarters of the view's height.
    distance = radius / std::tan(half) * 1.35f;
    nearest = radius * 0.2f;
    farthest = distance * 20.0f;
    yaw = framing.azimuth * float(M_PI) / 180.0f;
    pitch = 0.2f;
}

void OrbitCamera::Turn(float dx, float dy) {
    yaw -= dx * 0.01f;
    pitch = std::clamp(pitch + dy * 0.01f, -1.5f, 1.5f);
}

void OrbitCamera::Zoom(float steps) {
    distance = std::clamp(distance * std::pow(0.9f, steps), nearest, farthest);
}

void OrbitCamera::Pan(float dx, float dy, int height) {
    // A drag across the whole view moves the target by the view's height at that distance.
    const float perPixel = 2.0f * distance * std::tan(kFovY * 0.5f * float(M_PI) / 180.0f) /
                           float(std::max(height, 1));
    const V3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    const V3 up(-std::sin(pitch) * std::sin(yaw), std::cos(pitch),
                -std::sin(pitch) * std::cos(yaw));
    target = target - right * (dx * perPixel) + up * (dy * perPixel);
}

void OrbitCamera::Apply(int w, int h) const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFovY, double(w) / std::max(h, 1), std::max(distance * 0.02f, 1e-4f),
                   distance * 50.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The light is placed in eye space, up and to the left of the viewer: the engine's default
    // view light, as render places it.
    const gfx::View look;
    const GLfloat lightPosition[4] = {look.lightDirection[0], look.lightDirection[1],
                                      look.lightDirection[2], 0.0f};
    const GLfloat lightDiffuse[4] = {look.lightDiffuse[0], look.lightDiffuse[1],
                                     look.lightDiffuse[2], 1.0f};
    const GLfloat ambient[4] = {look.ambient[0], look.ambient[1], look.ambient[2], 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    const V3 eye(target.x + distance * std::cos(pitch) * std::sin(yaw),
                 target.y + distance * std::sin(pitch),
                 target.z + distance * std::cos(pitch) * std::cos(yaw));
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0.0, 1.0, 0.0);
}

void AtPlace(const V3& place, float heading, const std::function<void()>& draw) {
    glPushMatrix();
    glTranslatef(place.x, place.y, place.z);
    glRotatef(heading * 180.0f / std::numbers::pi_v<float>, 0.0f, 1.0f, 0.0f);
    draw();
    glPopMatrix();
}

void DrawScene(const gfx::Framing& framing, const gfx::MeshState* mesh, const OrbitCamera& camera,
               const ViewOptions& options, int w, int h, const V3& place, float heading) {
    ClearCell(0, 0, w, h);
    camera.Apply(w, h);
    ApplyOptions(options);
    if (options.floor)
        DrawFloor(framing, place);
    glPushMatrix();
    glTranslatef(place.x, place.y, place.z);
    glRotatef(heading * 180.0f / std::numbers::pi_v<float>, 0.0f, 1.0f, 0.0f);
    // The pass sets no colour for vertex models: white shows their texture as it is.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (options.wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    gfx::Server::Update();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (options.bones)
        DrawBones(mesh);
    glPopMatrix();
}

}  // namespace kxtool
