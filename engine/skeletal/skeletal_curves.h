// The keyed float curves of skeletal motions: ten per bone track (position, scale and rotation
// components), their tangents computed from the keys, and their evaluation at a time through
// cursors that the caller owns, so that the curves themselves never change once loaded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/math.h"

namespace kx::graphics {

// Bits of MotionKey::flags.
constexpr uint8_t kKeyWithoutTangents = 0x01;  // the file holds no tangents for this key
constexpr uint8_t kKeyModeMask = 0x06;         // interpolation of the segment starting here
constexpr int kKeyModeShift = 1;

enum KeyMode : int {
    STEP = 0,
    LINEAR = 1,
    CUBIC = 2,  // 3 is cubic as well
};

struct MotionKey {
    float time = 0.0f;  // seconds from the start of the motion
    float value = 0.0f;
    uint8_t flags = 0;
    // Both point towards earlier time: the segment curve's derivative at its start is
    // -outTangent of its first key, at its end -inTangent of its second.
    math::V2 outTangent;
    math::V2 inTangent;

    KeyMode Mode() const { return static_cast<KeyMode>((flags & kKeyModeMask) >> kKeyModeShift); }
};

// Where the previous evaluation of a channel ended, so that steadily advancing times cost a
// comparison or a short walk.
struct ChannelCursor {
    int index = 0;
    float value = 0.0f;
    float time = -1.0f;
};

enum BoneChannel : int {
    POSITION_X = 0,
    SCALE_X = 3,
    ROTATION_X = 6,
    ROTATION_W = 9,
    CHANNEL_COUNT = 10,
};

struct BoneTrack {
    std::string name;         // the bone's name as the exporter wrote it
    uint32_t boneID = 0;      // ComputeID of name: drives the mesh bone with the same boneID
    math::Mat33 trackMatrix;  // kept through load and save; evaluation does not read it
    std::array<std::vector<MotionKey>, CHANNEL_COUNT> channels;
};

using TrackCursors = std::array<ChannelCursor, CHANNEL_COUNT>;

// One evaluated bone track.
struct TrackSample {
    math::V3 position;
    math::V3 scale;
    math::Quat rotation;
};

// Replaces the tangents of every key of a channel from the key times and values.
void ComputeTangents(std::vector<MotionKey>& keys);
// The curve value at `time`; moves the cursor. Keys are expected in increasing time order. An
// empty channel has no value: it gives 0 and leaves the cursor alone.
float EvaluateChannel(ChannelCursor& cursor, std::span<const MotionKey> keys, float time);
// What a channel without keys contributes: the rest pose's component (position 0, scale 1, the
// identity rotation).
float ChannelDefault(int channel);
// True when the track's channels with keys (two or more) have the same key times and time
// tangents, bit for bit, as exporters that key every channel together write them. Such a
// track's channels can share their search and their solve of the time curve.
bool SharesKeyTimes(const BoneTrack& track);
// All ten channels at `time`, the rotation normalised. `sharedKeyTimes` (SharesKeyTimes of the
// track, known beforehand) lets the channels share their work; the results are the same.
TrackSample EvaluateBoneTrack(TrackCursors& cursors, const BoneTrack& track, float time,
                              bool sharedKeyTimes = false);

}  // namespace kx::graphics
