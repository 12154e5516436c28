/*
 * Edits a Rig through ImGui and draws its marker and sword with immediate-mode OpenGL. The panel
 * and the drag change the rig's fields alone and return true to tell the caller that the IK input
 * may differ; the values reach the skeleton through Rig::Apply and a state update. DrawRig reads
 * the same fields, taking the sword's place from the holding bone's socket, so it belongs after
 * that update. Sizes scale with the model's height.
 */
#include "rig_view.h"

#include <GL/gl.h>
#include <imgui.h>

namespace kxtool {
namespace {

using kx::math::Mat44;
using kx::math::V3;

// A box from lo to hi with its faces' normals, lit like the model.
void DrawBox(const V3& lo, const V3& hi) {
    const V3 c[8] = {V3(lo.x, lo.y, lo.z), V3(hi.x, lo.y, lo.z), V3(hi.x, hi.y, lo.z),
                     V3(lo.x, hi.y, lo.z), V3(lo.x, lo.y, hi.z), V3(hi.x, lo.y, hi.z),
                     V3(hi.x, hi.y, hi.z), V3(lo.x, hi.y, hi.z)};
    const struct {
        // Each face lists its corners counter-clockwise as seen from outside, so the winding
        // agrees with the normal; keep both in step when changing one.
        int corner[4];
        V3 normal;
    } faces[6] = {{{0, 3, 2, 1}, V3(0, 0, -1)}, {{4, 5, 6, 7}, V3(0, 0, 1)},
                  {{0, 1, 5, 4}, V3(0, -1, 0)}, {{3, 7, 6, 2}, V3(0, 1, 0)},
                  {{0, 4, 7, 3}, V3(-1, 0, 0)}, {{1, 2, 6, 5}, V3(1, 0, 0)}};
    glBegin(GL_QUADS);
    for (const auto& face : faces) {
        glNormal3f(face.normal.x, face.normal.y, face.normal.z);
        for (int k : face.corner) glVertex3f(c[k].x, c[k].y, c[k].z);
    }
    glEnd();
}

// A sword along +z from the grip: a hilt, a guard and a blade, sized to the model.
void DrawSword(float size) {
    // One unit is a hundredth of the model's height: at a height of 1.8 it is 0.018, and the blade
    // runs from 0.108 to 0.9 along z.
    const float s = size * 0.01f;
    glColor3f(0.35f, 0.22f, 0.1f);
    DrawBox(V3(-s, -s, -4 * s), V3(s, s, 4 * s));
    glColor3f(0.8f, 0.7f, 0.2f);
    DrawBox(V3(-5 * s, -s, 4 * s), V3(5 * s, s, 6 * s));
    glColor3f(0.85f, 0.88f, 0.92f);
    DrawBox(V3(-1.5f * s, -0.5f * s, 6 * s), V3(1.5f * s, 0.5f * s, 50 * s));
}

void DrawMarker(const V3& p, float size) {
    const float r = size * 0.04f;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Without the depth test the marker stays visible when it is inside or behind the model.
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glColor3f(0.2f, 1.0f, 0.4f);
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        V3 d;
        d[axis] = r;
        glVertex3f(p.x - d.x, p.y - d.y, p.z - d.z);
        glVertex3f(p.x + d.x, p.y + d.y, p.z + d.z);
    }
    glEnd();
    glPointSize(8.0f);
    glBegin(GL_POINTS);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    glPopAttrib();
}

}  // namespace

bool ShowRigPanel(Rig& rig, int w) {
    // At the right, under the tracks.
    const float margin = 8.0f;
    // The pivot (1, 0) places the window's top right corner, so at w = 1280 its right edge is at
    // 1272 whatever its width; a window the user has moved stays there.
    ImGui::SetNextWindowPos(ImVec2(float(w) - margin, 200.0f), ImGuiCond_FirstUseEver,
                            ImVec2(1.0f, 0.0f));
    ImGui::Begin("Rig", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    bool changed = ImGui::Checkbox("Reach for the marker (IK)", &rig.reach);
    if (rig.lookJob >= 0)
        changed |= ImGui::Checkbox("Look at the marker (aim)", &rig.look);
    // This result is left out of `changed`: the sword is drawn from a socket and needs no new
    // pose.
    ImGui::Checkbox("Sword in hand (socket)", &rig.prop);
    changed |= ImGui::SliderFloat("IK weight", &rig.weight, 0.0f, 1.0f, "%.2f");
    // The widget edits three floats starting at x, so the marker's x, y and z must lie next to
    // each other in memory.
    changed |= ImGui::DragFloat3("marker", &rig.marker.x, rig.size * 0.005f);
    ImGui::TextDisabled("Ctrl + drag: move the marker");
    ImGui::End();
    return changed;
}

bool DragMarker(Rig& rig, const OrbitCamera& camera, int viewHeight) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyCtrl || !ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
        return false;
    // A pan the other way moves the camera's target as the marker should follow the mouse.
    OrbitCamera moved = camera;
    // Panning a copy leaves the real view alone; only the shift of its target is used, which lets
    // the camera's own scale match the drag to the view height.
    moved.Pan(-io.MouseDelta.x, -io.MouseDelta.y, viewHeight);
    rig.marker = rig.marker + (moved.target - camera.target);
    return true;
}

void DrawRig(const Rig& rig) {
    if (rig.prop) {
        Mat44 placement;
        if (rig.PropPlacement(placement)) {
            glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
            glDisable(GL_TEXTURE_2D);
            // With lighting on, this makes the sword's glColor3f calls set its material.
            glEnable(GL_COLOR_MATERIAL);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            // Row vectors: the matrix's floats are what OpenGL's column-major load expects.
            glMultMatrixf(&placement.row[0].x);
            DrawSword(rig.size);
            glPopMatrix();
            glPopAttrib();
        }
    }
    // The marker comes last because it ignores depth: a sword drawn after it could cover it.
    if (rig.reach || rig.look)
        DrawMarker(rig.marker, rig.size);
}

}  // namespace kxtool
