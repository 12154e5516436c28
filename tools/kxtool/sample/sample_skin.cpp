#include "sample_skin.h"

#include <algorithm>
#include <cmath>

#include "sample_geometry.h"

namespace kxtool::sample {
namespace {

struct Rgb {
    float r, g, b;
};

constexpr Rgb kSkinTone{0.94f, 0.76f, 0.62f};
constexpr Rgb kTrousers{0.2f, 0.24f, 0.44f};

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb FromColor(const kx::math::V3& c) {
    return {c.x, c.y, c.z};
}

// lu, lv: the place inside the part's region; lu 0.5 faces forward, 0 and 1 backward.
Rgb PaintHead(float lu, float lv) {
    const Rgb hair{0.3f, 0.18f, 0.1f};
    const float fromFront = std::fabs(lu - 0.5f);
    if (lv < 0.2f || (fromFront > 0.22f && lv < 0.62f) || (fromFront > 0.32f && lv < 0.8f))
        return hair;
    for (const float eye : {0.43f, 0.57f}) {
        const float du = (lu - eye) * 2.0f, dv = lv - 0.44f;
        if (du * du + dv * dv < 0.0035f)
            return {0.08f, 0.08f, 0.12f};
        if (du * du + dv * dv < 0.008f)
            return {1, 1, 1};
    }
    if (fromFront < 0.06f && lv > 0.66f && lv < 0.72f)
        return {0.7f, 0.2f, 0.2f};
    if (fromFront < 0.015f && lv > 0.48f && lv < 0.6f)
        return Mix(kSkinTone, {0.6f, 0.35f, 0.25f}, 0.5f);
    return kSkinTone;
}

Rgb PaintTorso(float lu, float lv) {
    const Rgb shirt{0.12f, 0.55f, 0.62f};
    const float fromFront = std::fabs(lu - 0.5f);
    // An upward chevron on the chest says where the front is and which way is up.
    const float chevron = 0.3f + fromFront * 3.0f;
    if (fromFront < 0.12f && lv > chevron && lv < chevron + 0.12f)
        return {0.98f, 0.82f, 0.2f};
    // A white stripe down the back.
    if (fromFront > 0.46f)
        return {0.95f, 0.95f, 0.95f};
    if (lv < 0.08f)
        return Mix(shirt, {0, 0, 0}, 0.25f);
    return shirt;
}

Rgb PaintSkinPixel(float u, float v) {
    const int32_t part = PartAt(u, v);
    if (part < 0)
        return {0.5f, 0.5f, 0.5f};
    const Region& r = SkinRegion(part);
    const float lu = (u - r.u0) / (r.u1 - r.u0), lv = (v - r.v0) / (r.v1 - r.v0);
    switch (part) {
        case HEAD:
            return PaintHead(lu, lv);
        case TORSO:
            return PaintTorso(lu, lv);
        case PELVIS:
            return lv < 0.3f ? Rgb{0.35f, 0.22f, 0.1f} : kTrousers;  // a belt, then trousers
        // The right sleeve red, the left one yellow, forearms bare, hands gloved.
        case UPPERARM_R:
            return {0.82f, 0.18f, 0.14f};
        case UPPERARM_L:
            return {0.95f, 0.8f, 0.18f};
        case FOREARM_R:
        case FOREARM_L:
            return kSkinTone;
        case HAND_R:
        case HAND_L:
            return FromColor(kGloveColor);
        case FOOT_R:
        case FOOT_L:
            return FromColor(kShoeColor);
        default: {
            // Thighs and shins: trousers with a light stripe on the outer side.
            const float outer = part == THIGH_R || part == SHIN_R ? 0.25f : 0.75f;
            return std::fabs(lu - outer) < 0.05f ? Rgb{0.85f, 0.85f, 0.9f} : kTrousers;
        }
    }
}

}  // namespace

std::vector<uint8_t> PaintSkin() {
    std::vector<uint8_t> rgba(size_t(kSkinSize) * kSkinSize * 4);
    for (int row = 0; row < kSkinSize; ++row) {
        // Row 0 is the bottom of the picture.
        const float v = 1.0f - (float(row) + 0.5f) / kSkinSize;
        for (int x = 0; x < kSkinSize; ++x) {
            const Rgb c = PaintSkinPixel((float(x) + 0.5f) / kSkinSize, v);
            uint8_t* p = &rgba[(size_t(row) * kSkinSize + size_t(x)) * 4];
            p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f));
            p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f));
            p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f));
            p[3] = 255;
        }
    }
    return rgba;
}

}  // namespace kxtool::sample
