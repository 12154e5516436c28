/*
 * Draws three windows over the 3D view: the motions with the playback controls and view options on
 * the left, the tracks in play on the right, and a status line along the bottom. ShowPanels builds
 * them anew on each call, so they hold no state of their own; a click or drag goes straight into
 * the Playback, ViewOptions or OrbitCamera passed in. The track and status windows are built after
 * the controls and so read what a click has just changed. Calls belong inside a running ImGui
 * frame.
 */
#include "panels.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "graphics/motion.h"
#include "output.h"

namespace kxtool {
namespace {

namespace gfx = kx::graphics;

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
    return "?";
}

// The overlays' upper-body mask and the bone it starts from (skeletal models only).
void MaskPanel(Playback& playback) {
    if (playback.BoneCount() == 0)
        return;
    // The checkbox toggles a copy, so that the change reaches the playback only through its
    // setter.
    bool upper = playback.upperBody;
    if (ImGui::Checkbox("Upper body (U)", &upper))
        playback.SetUpperBody(upper);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(130.0f);
    if (ImGui::BeginCombo("##maskbone", playback.BoneName(playback.maskBone))) {
        for (int b = 0; b < playback.BoneCount(); ++b) {
            // The index goes into the ImGui ID, so that two bones of the same name stay separate
            // entries.
            ImGui::PushID(b);
            if (ImGui::Selectable(playback.BoneName(b), b == playback.maskBone))
                playback.SetMaskBone(b);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// Root motion: the character walks across the floor, the camera following (skeletal models).
void RootMotionPanel(Playback& playback) {
    if (playback.BoneCount() == 0)
        return;
    bool on = playback.rootMotion;
    if (ImGui::Checkbox("Root motion (R)", &on))
        playback.SetRootMotion(on);
    // Read again after the checkbox, not from the copy, so the line follows what the setter left
    // in place.
    if (playback.rootMotion) {
        ImGui::SameLine();
        ImGui::Text("%.2f, %.2f", playback.place.x, playback.place.z);
    }
}

// One line of the motion list, with "> " marking the idle motion. The widths pad short names into
// columns but do not cut long ones; the buffer cuts the line at 255 characters.
std::string MotionLabel(const Playback& playback, int i) {
    const gfx::Motion& motion = *playback.model.motions[i];
    char label[256];
    std::snprintf(label, sizeof label, "%s%-12s %-7s %.2f s",
                  i == playback.idleMotion ? "> " : "  ", motion.name.c_str(),
                  MotionTypeName(motion.GetMotionType()).c_str(), motion.GetLength());
    return label;
}

// `widest` is the most pixels the list may take across; i in the list is the index into
// model.motions that Playback's calls take.
void MotionsPanel(Playback& playback, float widest) {
    const gfx::Model& model = playback.model;
    ImGui::TextUnformatted(model.name.empty() ? "(no name)" : model.name.c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Motions (click: idle)");
    const int count = static_cast<int>(model.motions.size());
    if (count == 0)
        ImGui::TextDisabled("none");
    // A long list scrolls in a box of its own, under the model's name, as wide as its longest
    // line within the panel's share of the window; a name cut short shows whole on hovering and
    // under Selected.
    float longest = 290.0f;
    for (int i = 0; i < count; ++i)
        longest =
            std::max(longest, ImGui::CalcTextSize(MotionLabel(playback, i).c_str()).x + 24.0f);
    constexpr int kShown = 10;
    // The list is as high as its lines up to ten: 3 motions give three lines plus 2 pixels, 25
    // give ten lines plus 8 and a scroll bar. EndChild must follow whatever BeginChild returns.
    ImGui::BeginChild("motions",
                      ImVec2(std::min(longest, widest),
                             ImGui::GetTextLineHeightWithSpacing() * std::min(count, kShown) +
                                 (count > kShown ? 8.0f : 2.0f)));
    for (int i = 0; i < count; ++i) {
        // ImGui hides what follows "##" but counts it in the ID, which keeps motions with equal
        // labels apart.
        const std::string label = MotionLabel(playback, i) + "##" + std::to_string(i);
        if (ImGui::Selectable(label.c_str(), i == playback.selectedMotion)) {
            playback.selectedMotion = i;
            playback.PlayIdle(i);
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", model.motions[i]->name.c_str());
    }
    ImGui::EndChild();
    // Taken after the list, so the buttons act on a motion clicked in this same frame. A negative
    // index means nothing is selected, and the mask and root motion controls are then left out
    // too.
    const int selected = playback.selectedMotion;
    if (selected < 0)
        return;
    ImGui::TextWrapped("Selected: %s", model.motions[selected]->name.c_str());
    if (ImGui::Button("Cycle (C)"))
        playback.AddCycle(selected);
    ImGui::SameLine();
    if (ImGui::Button("Overlay (O)"))
        playback.AddOverlay(selected);
    if (ImGui::Button("Decay (D)"))
        playback.DecayMotion(selected);
    ImGui::SameLine();
    if (ImGui::Button("Remove (Delete)"))
        playback.RemoveMotion(selected);
    MaskPanel(playback);
    RootMotionPanel(playback);
}

// The idle motion's position in its cycle; dragging it pauses the playback.
void Timeline(Playback& playback) {
    // Without a base track, or with one of zero length, there is no fraction to compute, so the
    // slider is left out.
    const gfx::Track* base = playback.BaseTrack();
    if (!base || base->GetLength() <= 0.0f)
        return;
    float fraction = base->motionTime / base->GetLength();
    char shown[32];
    // The slider works on the fraction but shows this text as its format: 0.5 s into a 2 s motion
    // puts the handle at 0.25 and reads "0.50 s".
    std::snprintf(shown, sizeof shown, "%.2f s", base->motionTime);
    // True only in a frame where the user changes the value, so ordinary playback does not scrub
    // itself.
    if (ImGui::SliderFloat("timeline", &fraction, 0.0f, 1.0f, shown))
        playback.Scrub(fraction);
}

void PlaybackPanel(Playback& playback) {
    ImGui::Separator();
    ImGui::Checkbox("Pause (Space)", &playback.paused);
    ImGui::SameLine();
    if (ImGui::Button("Step (.)"))
        playback.Step();
    // The sliders leave room for their labels in a panel narrowed to a small window.
    ImGui::PushItemWidth(
        -(ImGui::CalcTextSize("time factor").x + ImGui::GetStyle().ItemInnerSpacing.x));
    ImGui::SliderFloat("time factor", &playback.timeFactor, 0.0f, 3.0f, "%.2f");
    Timeline(playback);
    ImGui::PopItemWidth();
}

void OptionsPanel(ViewOptions& options, OrbitCamera& camera, const gfx::Framing& framing,
                  bool small) {
    // Sets only the initial state; once the user opens or closes the header, that choice stands.
    ImGui::SetNextItemOpen(!small, ImGuiCond_FirstUseEver);
    if (!ImGui::CollapsingHeader("Options"))
        return;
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
        camera.Frame(framing);
    ImGui::TextDisabled(
        "drag: turn, right/middle drag: pan,\nwheel: zoom, Left/Right: motion,\n"
        "Escape: quit");
}

void TracksPanel(const Playback& playback) {
    // Tracks carry a motion's id, not its name; an id that no motion of the model has shows as
    // "?".
    auto name = [&playback](uint32_t id) -> std::string {
        for (const gfx::Motion* motion : playback.model.motions)
            if (motion->id == id)
                return motion->name;
        return "?";
    };
    // The motion's name on a line of its own, wrapped in a narrow panel; the phase, time and
    // weight on the bar under it.
    auto row = [&](const char* kind, const gfx::Track& track) {
        ImGui::TextWrapped("%-7s %s", kind, name(track.data.id).c_str());
        char state[96];
        std::snprintf(state, sizeof state, "%s %.2f/%.2f s, weight %.2f", PhaseName(track.phase),
                      track.motionTime, track.GetLength(), track.GetWeight());
        // The bar's fill is the weight, not the progress through the motion.
        ImGui::ProgressBar(track.GetWeight(), ImVec2(-1.0f, 0.0f), state);
    };
    // The state must exist here, while its idle track may be absent.
    const gfx::ModelState& state = *playback.state;
    if (state.idleTrack)
        row("idle", *state.idleTrack);
    for (const gfx::CycleTrack& track : state.cycleTracks) row("cycle", track);
    for (const gfx::OverlayTrack& track : state.overlayTracks) row("overlay", track);
    if (!state.idleTrack && state.cycleTracks.empty() && state.overlayTracks.empty())
        ImGui::TextDisabled("no track plays");
}

}  // namespace

void ShowPanels(Playback& playback, ViewOptions& options, OrbitCamera& camera,
                const gfx::Framing& framing, const std::function<std::string()>& status, int w,
                int h) {
    const float margin = 8.0f;
    const float barHeight = ImGui::GetFrameHeightWithSpacing() + 4.0f;
    // Each panel keeps to its side of the window, two fifths at most, and above the status line,
    // so that neither covers the other nor the middle fifth, where the model is.
    const float share = std::max(160.0f, float(w) * 0.4f - margin);
    // The lower limits keep the panels usable in a tiny window: a width of 300 would leave 112
    // pixels, so share stays at 160.
    const float tallest = std::max(120.0f, float(h) - barHeight - 2.0f * margin);
    const bool small = w < 900 || h < 600;
    ImGui::SetNextWindowPos(ImVec2(margin, margin), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(share, tallest));
    ImGui::Begin("Model", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    // The window's padding on both sides comes off, leaving the width its content can fill.
    MotionsPanel(playback, share - 2.0f * ImGui::GetStyle().WindowPadding.x);
    PlaybackPanel(playback);
    OptionsPanel(options, camera, framing, small);
    ImGui::End();

    // The pivot (1, 0) places the window by its upper right corner, so it widens to the left.
    ImGui::SetNextWindowPos(ImVec2(float(w) - margin, margin), ImGuiCond_FirstUseEver,
                            ImVec2(1.0f, 0.0f));
    // The minimum is capped by share so that it never exceeds the maximum: 330 of 504 in a window
    // 1280 wide, but 312 in one 800 wide.
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(330.0f, share), 0.0f),
                                        ImVec2(share, tallest));
    ImGui::Begin("Tracks", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    TracksPanel(playback);
    ImGui::End();

    // Set without a condition, so the bar follows each resize of the window.
    ImGui::SetNextWindowPos(ImVec2(0.0f, float(h) - barHeight));
    ImGui::SetNextWindowSize(ImVec2(float(w), barHeight));
    ImGui::Begin("status", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::TextUnformatted(status().c_str());
    ImGui::End();
}

}  // namespace kxtool
