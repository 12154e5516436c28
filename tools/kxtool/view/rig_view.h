// The rig in the viewer: its panel, the marker dragged with Ctrl and the left button, and the
// marker and the prop drawn over the model. Needs the window's OpenGL context, and a started
// ImGui frame for the panel and the drag.
#pragma once

#include "drawing.h"
#include "rig.h"

namespace kxtool {

// The panel, at the right of a window w wide; true when something changed that the next
// update must show.
bool ShowRigPanel(Rig& rig, int w);
// Moves the marker with a Ctrl + left drag in the view plane; true when it moved.
bool DragMarker(Rig& rig, const OrbitCamera& camera, int viewHeight);
// The marker (while the arm reaches or the head looks) and the prop (while held), in the
// camera's view that DrawScene set.
void DrawRig(const Rig& rig);

}  // namespace kxtool
