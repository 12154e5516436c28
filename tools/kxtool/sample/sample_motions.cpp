#include "sample_motions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kxtool::sample {
namespace {

using kx::math::Mat33;
using kx::math::Mat44;
using kx::math::Quat;
using kx::math::V3;

constexpr float kPi = std::numbers::pi_v<float>;

float Rad(float degrees) {
    return degrees * kx::math::DEGTORAD;
}
// A hanging limb's lower end goes forward (+Z) for positive angles.
Mat33 Pitch(float degrees) {
    return Mat33::RotationX(-Rad(degrees));
}
// A hanging limb's lower end goes to the character's left (+X) for positive angles.
Mat33 Roll(float degrees) {
    return Mat33::RotationZ(Rad(degrees));
}
// The front (+Z) turns towards the character's left (+X) for positive angles.
Mat33 Yaw(float degrees) {
    return Mat33::RotationY(Rad(degrees));
}

struct Gait {
    float thigh, kneeBase, knee, arm, elbowBase, elbow, lean, bob, twist;
};

// One stride: the right leg forward at phase 0.25, the left at 0.75, the arms against the legs.
void Stride(Pose& p, float phase, const Gait& g) {
    const float a = 2.0f * kPi * phase;
    const float s = std::sin(a);
    // A knee bends most while its leg swings through, just after the foot leaves the ground.
    const float kneeR = g.kneeBase + g.knee * std::max(0.0f, std::sin(a + 1.2f));
    const float kneeL = g.kneeBase + g.knee * std::max(0.0f, std::sin(a + 1.2f + kPi));
    p.turns[THIGH_R] = Pitch(g.thigh * s);
    p.turns[THIGH_L] = Pitch(-g.thigh * s);
    p.turns[SHIN_R] = Pitch(-kneeR);
    p.turns[SHIN_L] = Pitch(-kneeL);
    p.turns[FOOT_R] = Pitch(0.4f * kneeR - 0.3f * g.thigh * s);
    p.turns[FOOT_L] = Pitch(0.4f * kneeL + 0.3f * g.thigh * s);
    p.turns[UPPERARM_R] = Roll(-4) * Pitch(-g.arm * s);
    p.turns[UPPERARM_L] = Roll(4) * Pitch(g.arm * s);
    p.turns[FOREARM_R] = Pitch(g.elbowBase + g.elbow * std::max(0.0f, -s));
    p.turns[FOREARM_L] = Pitch(g.elbowBase + g.elbow * std::max(0.0f, s));
    p.turns[PELVIS] = Yaw(g.twist * s);
    p.turns[TORSO] = Pitch(-g.lean) * Yaw(-1.6f * g.twist * s);
    p.turns[HEAD] = Pitch(0.6f * g.lean) * Yaw(0.6f * g.twist * s);
    // Lowest when a foot takes the weight, twice per stride.
    p.shift = V3(0, -g.bob * 0.5f * (1.0f + std::cos(4.0f * a)), 0);
}

void Idle(Pose& p, float phase) {
    const float a = 2.0f * kPi * phase;
    const float breath = std::sin(a);
    p.turns[TORSO] = Pitch(-1.5f * breath) * Roll(1.2f * std::sin(a + 0.5f));
    p.turns[HEAD] = Pitch(2.0f * std::sin(a + 1.0f)) * Yaw(4.0f * std::sin(a));
    p.turns[UPPERARM_R] = Roll(-5.0f - 1.5f * breath);
    p.turns[UPPERARM_L] = Roll(5.0f + 1.5f * breath);
    p.turns[FOREARM_R] = Pitch(8.0f);
    p.turns[FOREARM_L] = Pitch(8.0f);
    p.shift = V3(0, -0.006f * (1.0f + breath), 0);
}

// Raise the right arm out to the side, wave the forearm three times, lower it again. Only the
// arm moves, so that the wave can play over whatever the rest of the body does.
void Wave(Pose& p, float phase) {
    const float up = std::clamp(std::min(phase / 0.22f, (1.0f - phase) / 0.22f), 0.0f, 1.0f);
    const float ease = up * up * (3.0f - 2.0f * up);
    const float swing = std::sin(2.0f * kPi * 3.0f * phase) * ease;
    p.turns[UPPERARM_R] = Pitch(25.0f * ease) * Roll(-150.0f * ease);
    p.turns[FOREARM_R] = Roll(-(20.0f + 30.0f * swing) * ease) * Pitch(10.0f * ease);
    p.turns[HAND_R] = Roll(-10.0f * swing);
}

}  // namespace

const std::vector<Action>& Actions() {
    static const std::vector<Action> actions = {
        {"idle", 16, true, {}},
        {"walk", 16, true, {}},
        {"run", 10, true, {}},
        {"wave", 20, false, {"upperarm_r", "forearm_r", "hand_r"}},
    };
    return actions;
}

Pose PoseAt(const Action& action, float frame) {
    Pose p;
    p.turns.assign(BONE_COUNT, Mat33());
    const float phase = frame / float(action.frames);
    if (action.name == "walk")
        Stride(p, phase, {24, 6, 40, 22, 12, 18, 3, 0.025f, 5});
    else if (action.name == "run")
        Stride(p, phase, {42, 15, 80, 45, 75, 25, 12, 0.06f, 9});
    else if (action.name == "wave")
        Wave(p, std::min(phase * float(action.frames) / float(action.frames - 1), 1.0f));
    else
        Idle(p, phase);
    return p;
}

std::vector<BoneKey> BoneKeys(const Character& c, const Pose& pose) {
    std::vector<BoneKey> keys;
    for (size_t b = 0; b < c.bones.size(); ++b) {
        const BoneRig& bone = c.bones[b];
        const Mat33 to(Mat44::LookAt(bone.origin, bone.target, bone.upPoint));
        // A turn R about the origin in the bind pose's axes is to^T R to in the bone's axes.
        Quat q(to.Transposed() * pose.turns[b] * to);
        q.Normalize();
        // Keep w positive: the keys of a channel are interpolated component by component.
        if (q.w < 0.0f)
            q = -q;
        const V3 position = bone.parent < 0 ? pose.shift * to : V3();
        keys.push_back({q, position});
    }
    return keys;
}

}  // namespace kxtool::sample
