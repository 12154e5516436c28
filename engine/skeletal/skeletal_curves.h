// The keyed float curves of skeletal motions: ten per bone track (position, scale and rotation
// components), their tangents computed from the keys, and their evaluation at a time through
// cursors that the caller owns, so that the curves themselves never change once loaded.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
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
// Whether a rotation whose four components square and sum to `lengthSquared` has no
// direction to normalise to: zero (all its keys zero, or an interpolation through zero) or not
// finite. Evaluation then gives the identity rotation rather than NaN.
inline bool DegenerateRotation(float lengthSquared) {
    return !(lengthSquared > 0.0f && lengthSquared <= std::numeric_limits<float>::max());
}
// The distinct key times of a track's rotation channels at which its evaluated rotation is
// degenerate (DegenerateRotation), in increasing order: where the pose takes the identity.
std::vector<float> DegenerateRotationTimes(const BoneTrack& track);
// All ten channels at `time`, the rotation normalised (the identity where it is degenerate).
// `sharedKeyTimes` (SharesKeyTimes of the track, known beforehand) lets the channels share their
// work; the results are the same.
TrackSample EvaluateBoneTrack(TrackCursors& cursors, const BoneTrack& track, float time,
                              bool sharedKeyTimes = false);

// One segment of a track whose channels share their key times, prepared for evaluation: the
// time curve's coefficients and, when every channel is cubic there, every channel's, each
// computed as the segment's Cubic computes it, so that evaluating from them gives the same bits.
// Channel coefficients sit in lanes: rotation x, y, z, w first, then position x, y, z and scale
// x, y, z, then two unused lanes.
struct alignas(16) LaidSegment {
    static constexpr int kLanes = 12;
    float timeA = 0.0f, timeB = 0.0f, timeC = 0.0f;  // the time curve's a, b, c
    float start = 0.0f;                              // its d: the first key's time
    float span = 0.0f;                               // second key's time minus the first's
    uint32_t allCubic = 0;  // 1 when every channel is cubic here and the lanes below are set
    float unused[2] = {};
    float a[kLanes] = {}, b[kLanes] = {}, c[kLanes] = {}, d[kLanes] = {};
};

// A bone track's evaluation prepared from its keys (see BuildTrackLayout). Only a track whose
// channels share their key times gets segments; the rest evaluate from their keys.
struct TrackLayout {
    bool sharedKeyTimes = false;     // SharesKeyTimes of the track when it was built
    int firstChannel = -1;           // the first channel with keys
    std::vector<float> times;        // the shared key times, in key order
    std::vector<LaidSegment> segments;  // one per pair of neighbouring keys

    size_t Bytes() const {
        return sizeof(TrackLayout) + times.capacity() * sizeof(float) +
               segments.capacity() * sizeof(LaidSegment);
    }
};

// The layout of a track as its keys are now; it does not follow later edits of the keys.
TrackLayout BuildTrackLayout(const BoneTrack& track);
// EvaluateBoneTrack of a track with the layout BuildTrackLayout made of its keys as they are:
// the same results and the same cursors, bit for bit.
TrackSample EvaluateBoneTrack(TrackCursors& cursors, const BoneTrack& track,
                              const TrackLayout& layout, float time);

// One EvaluateBoneTrack: with the track's layout when it has one (else null), the result
// written to `out`.
struct TrackEvaluation {
    TrackCursors* cursors;
    const BoneTrack* track;
    const TrackLayout* layout;
    bool sharedKeyTimes;  // what the keys' path takes when the layout does not cover the time
    float time;
    TrackSample* out;
};

// Each evaluation as EvaluateBoneTrack makes it, four at a time in lanes where the layout
// covers them; those that share cursors are made in list order.
void EvaluateBoneTracks(std::span<const TrackEvaluation> evaluations);

}  // namespace kx::graphics
