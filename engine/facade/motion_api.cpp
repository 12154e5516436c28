/*
 * Gives C callers access to a motion's type, timing, name and id through an opaque handle. Every
 * function has Guard check the handle with NeedMotion before its lambda touches the object;
 * getters also supply a neutral fallback value. Most calls work on any kind of motion, but the two
 * frame rate functions go through AsVertexMotion, which turns away other kinds and records why.
 */
#include "facade/handles.h"
#include "vertex/vertex_motion.h"

namespace {

using kx::facade::AsMotion;
using kx::facade::Guard;
using kx::facade::NeedMotion;
using kx::graphics::Motion;
using kx::graphics::VertexMotion;

// Null for a motion of another kind, with the cause.
VertexMotion* AsVertexMotion(Motion* motion) {
    // The model type stands in for a runtime class check, and the static_cast is valid only
    // because of it.
    if (motion->GetModelType() == kx::graphics::VERTEX)
        return static_cast<VertexMotion*>(motion);
    // Set here so that both frame rate functions report the same cause and need only handle the
    // null.
    kx::io::SetLastError("not a vertex motion");
    return nullptr;
}

}  // namespace

extern "C" {

int32_t kx_motion_get_model_type(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0,
                 [motion] { return int32_t(AsMotion(motion)->GetModelType()); });
}
int32_t kx_motion_get_motion_type(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0,
                 [motion] { return int32_t(AsMotion(motion)->GetMotionType()); });
}
// A motion's own type is a cycle or an overlay; DEFAULT only has a meaning inside track data.
void kx_motion_set_motion_type(kx_motion* motion, int32_t type) {
    Guard(NeedMotion(motion), [=] {
        // Any number other than CYCLE becomes OVERLAY, DEFAULT and unknown values included, and no
        // error is reported. Reading the type back may therefore give a different value from the
        // one passed in.
        AsMotion(motion)->SetMotionType(type == kx::graphics::CYCLE ? kx::graphics::CYCLE
                                                                    : kx::graphics::OVERLAY);
    });
}
float kx_motion_get_length(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0.0f, [motion] { return AsMotion(motion)->GetLength(); });
}
float kx_motion_get_attack_length(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0.0f,
                 [motion] { return AsMotion(motion)->GetAttackLength(); });
}
void kx_motion_set_attack_length(kx_motion* motion, float seconds) {
    // Only the handle is checked here; the number of seconds goes to the motion as given, as it
    // does for the decay length.
    Guard(NeedMotion(motion), [=] { AsMotion(motion)->SetAttackLength(seconds); });
}
float kx_motion_get_decay_length(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0.0f, [motion] { return AsMotion(motion)->GetDecayLength(); });
}
void kx_motion_set_decay_length(kx_motion* motion, float seconds) {
    Guard(NeedMotion(motion), [=] { AsMotion(motion)->SetDecayLength(seconds); });
}
float kx_motion_get_ramp_factor(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0.0f, [motion] { return AsMotion(motion)->GetRampFactor(); });
}
void kx_motion_set_ramp_factor(kx_motion* motion, float factor) {
    Guard(NeedMotion(motion), [=] { AsMotion(motion)->SetRampFactor(factor); });
}
void kx_motion_set_default_lengths(kx_motion* motion) {
    Guard(NeedMotion(motion), [motion] { AsMotion(motion)->SetDefaultLengths(); });
}
const char* kx_motion_get_name(const kx_motion* motion) {
    return Guard(NeedMotion(motion), "", [motion] { return AsMotion(motion)->GetName().c_str(); });
}
uint32_t kx_motion_get_id(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0u, [motion] { return AsMotion(motion)->GetID(); });
}
float kx_vertex_motion_get_fps(const kx_motion* motion) {
    return Guard(NeedMotion(motion), 0.0f, [motion] {
        // The const_cast only satisfies AsVertexMotion's parameter type; the result is held as a
        // pointer to const, so the motion is still just read.
        const VertexMotion* vertexMotion = AsVertexMotion(const_cast<Motion*>(AsMotion(motion)));
        // A motion of another kind yields 0 with the cause in the last error. A caller who needs
        // to tell the kinds apart can ask kx_motion_get_model_type first.
        return vertexMotion ? vertexMotion->GetFps() : 0.0f;
    });
}
void kx_vertex_motion_set_fps(kx_motion* motion, float fps) {
    Guard(NeedMotion(motion), [=] {
        // For another kind of motion nothing is changed, and as the function returns void, the
        // last error is the only sign of it.
        if (VertexMotion* vertexMotion = AsVertexMotion(AsMotion(motion)))
            vertexMotion->SetFps(fps);
    });
}

}  // extern "C"
