/*
 * Writes a skeletal motion description as bytes and offers two sample motions built from Km2Curve
 * channels. Each track stores its name, its matrix and ten channels, and each channel carries its
 * own key count and keys. The samples rely on the channel order: 0 to 2 position, 3 to 5 scale, 6
 * to 9 rotation as x, y, z, w.
 */
#include "support/km2_file.h"

namespace kx::test {

std::vector<uint8_t> BuildKm2(const Km2Fields& fields) {
    ByteWriter w;
    w.Text(fields.magic, 4);
    w.I32(fields.motionType);
    w.F32(fields.attack);
    w.F32(fields.decay);
    w.F32(fields.length);
    w.I32(fields.trackCount.value_or(static_cast<int32_t>(fields.tracks.size())));
    for (const Km2Track& track : fields.tracks) {
        w.CString(track.name);
        for (float m : track.trackMatrix) w.F32(m);
        for (const Km2Channel& channel : track.channels) {
            w.I32(channel.keyCount.value_or(static_cast<int32_t>(channel.keys.size())));
            for (const Km2Key& key : channel.keys) {
                w.F32(key.time);
                w.F32(key.value);
                w.U8(key.flags);
                // Keys vary in size: 9 bytes without tangents, 25 with them, so a reader must test
                // the flag before it can find the next key.
                if (key.flags & kKm2NoTangents)
                    continue;
                for (float t : key.outTangent) w.F32(t);
                for (float t : key.inTangent) w.F32(t);
            }
        }
    }
    return w.bytes;
}

Km2Channel Km2Curve(const std::vector<std::array<float, 2>>& points, uint8_t flags) {
    Km2Channel channel;
    for (const auto& [time, value] : points) channel.keys.push_back({time, value, flags});
    return channel;
}

Km2Fields SmallKm2() {
    Km2Fields fields;
    fields.attack = 0.25f;
    fields.decay = 0.5f;
    fields.length = 2.0f;
    Km2Track root;
    root.name = "root";
    root.channels[0] = Km2Curve({{0, 0}, {2, 2}}, kKm2Linear);
    root.channels[0].keys[0].outTangent[0] = 7.0f;  // replaced by the tangent pass
    Km2Track arm;
    arm.name = "arm";
    arm.trackMatrix[1] = 0.5f;
    // Channels 8 and 9 hold the sine and cosine of half the angle: 0.7071068 in both at 1 s is a
    // 90 degree turn about z, back to none at 2 s. Channels left unset are written with a key
    // count of 0.
    arm.channels[8] = Km2Curve({{0, 0}, {1, 0.7071068f}, {2, 0}}, kKm2Cubic);
    arm.channels[9] = Km2Curve({{0, 1}, {1, 0.7071068f}, {2, 1}}, kKm2Cubic | kKm2NoTangents);
    fields.tracks = {root, arm};
    return fields;
}

Km2Fields ZeroRotationKm2() {
    Km2Fields fields;
    fields.length = 2.0f;
    // Position 0, scale 1, rotation (x, y, z, w) = `rotation` at every key; root's x moves.
    auto track = [](const char* name, const std::array<float, 4>& rotation, float reach) {
        Km2Track t;
        t.name = name;
        for (int c = 0; c < 10; ++c) {
            // For root, channel 0 gets the keys 0, 0.5 and 1; wherever end equals value, all three
            // keys are the same.
            const float value = c >= 6 ? rotation[c - 6] : (c >= 3 && c < 6 ? 1.0f : 0.0f);
            const float end = c == 0 ? reach : value;
            t.channels[c] = Km2Curve({{0, value}, {1, (value + end) / 2}, {2, end}}, kKm2Cubic);
        }
        return t;
    };
    fields.tracks = {track("root", {0, 0, 0, 0}, 1.0f), track("arm", {0, 0, 0, 0}, 0.0f),
                     track("leg", {0, 0, 0.70710678f, 0.70710678f}, 0.0f)};
    return fields;
}

}  // namespace kx::test
