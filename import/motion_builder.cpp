#include "import/motion_builder.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>

#include "foundation/functions.h"
#include "import/source_pose.h"

namespace kx::import {

namespace {

// Assimp's own default when a file gives no tick rate.
constexpr double kDefaultTicksPerSecond = 25.0;
// How far the engine's linear segments may stray from the source's curves before a segment
// gets keys between the source's own, as a share of the model's size.
constexpr double kSegmentTolerance = 1e-5;
constexpr double kMaxKeysPerSegment = 100000;

struct BoneClock {
    const aiScene& scene;
    const Skeleton& skeleton;
    SourcePose channels;

    Affine LocalAt(const aiNode* node, double ticks) const {
        const aiNodeAnim* channel = channels.Channel(node);
        return channel ? AnimatedLocal(*node, *channel, ticks) : FromAssimp(node->mTransformation);
    }

    Affine GlobalAt(const aiNode* node, double ticks) const {
        Affine global;
        for (; node; node = node->mParent) global = LocalAt(node, ticks) * global;
        return global;
    }

    // The pose the engine must give bone b: its node matrix is frame * pose * frame^-1, and the
    // node matrices composed down the tree must take the bind pose to the source's pose.
    Trs PoseAt(int b, double ticks) const {
        const Affine& bind = skeleton.bind[b];
        const int parent = skeleton.parents[b];
        const Affine node =
            parent < 0 ? GlobalAt(skeleton.nodes[b], ticks) * bind.Inverse()
                       : skeleton.bind[parent] * LocalAt(skeleton.nodes[b], ticks) * bind.Inverse();
        return Decompose(skeleton.toFrame[b] * node * skeleton.frame[b]);
    }
};

void AddKeyTimes(const aiNodeAnim* channel, std::vector<double>& times) {
    if (!channel)
        return;
    for (unsigned i = 0; i < channel->mNumPositionKeys; ++i)
        times.push_back(channel->mPositionKeys[i].mTime);
    for (unsigned i = 0; i < channel->mNumRotationKeys; ++i)
        times.push_back(channel->mRotationKeys[i].mTime);
    for (unsigned i = 0; i < channel->mNumScalingKeys; ++i)
        times.push_back(channel->mScalingKeys[i].mTime);
}

// The source's key times that move bone b, within the animation; the root also moves with every
// node above it. Without any, the pose holds still and one key is enough.
std::vector<double> SourceTimes(const BoneClock& clock, int b, double duration) {
    std::vector<double> times;
    const aiNode* node = clock.skeleton.nodes[b];
    AddKeyTimes(clock.channels.Channel(node), times);
    if (b == 0)
        for (const aiNode* n = node->mParent; n; n = n->mParent)
            AddKeyTimes(clock.channels.Channel(n), times);
    const bool moves = !times.empty();
    times.erase(
        std::remove_if(times.begin(), times.end(), [&](double t) { return t < 0 || t > duration; }),
        times.end());
    times.push_back(0.0);
    if (moves)
        times.push_back(duration);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end(),
                            [](double a, double b) { return std::abs(a - b) < 1e-9; }),
                times.end());
    return times;
}

Quatd Nlerp(const Quatd& a, const Quatd& b, double f) {
    return Normalized({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
                       a.w + (b.w - a.w) * f});
}

// How far the engine's interpolation between two keys strays from the true pose, in model units.
double SegmentError(const Trs& a, const Trs& b, const Trs& exact, double f, double reach) {
    double position = 0.0, scale = 0.0;
    for (int i = 0; i < 3; ++i) {
        position = std::max(position, std::abs(a.position[i] + (b.position[i] - a.position[i]) * f -
                                               exact.position[i]));
        scale =
            std::max(scale, std::abs(a.scale[i] + (b.scale[i] - a.scale[i]) * f - exact.scale[i]));
    }
    Quatd end = b.rotation;
    if (Dot(a.rotation, end) < 0)
        end = {-end.x, -end.y, -end.z, -end.w};
    const Quatd q = Nlerp(a.rotation, end, f);
    const double turn = 2.0 * std::sqrt(std::max(0.0, 1.0 - std::abs(Dot(q, exact.rotation))));
    return position + reach * (scale + 2.0 * turn);
}

bool SegmentHolds(const BoneClock& clock, int b, double t0, double t1, const Trs& a, const Trs& c,
                  double tolerance, double reach) {
    for (double f : {0.25, 0.5, 0.75}) {
        const Trs exact = clock.PoseAt(b, t0 + (t1 - t0) * f);
        if (SegmentError(a, c, exact, f, reach) > tolerance)
            return false;
    }
    return true;
}

struct Sample {
    double ticks;
    Trs pose;
};

// The source's key times where linear segments reproduce the motion, with keys every 1/fps
// seconds added inside the segments where they do not.
std::vector<Sample> SampleBone(const BoneClock& clock, int b, double duration, double ticksPerFrame,
                               const MotionSettings& settings, bool& resampled) {
    const std::vector<double> times = SourceTimes(clock, b, duration);
    const double tolerance = kSegmentTolerance * settings.reach;
    std::vector<Sample> samples{{times[0], clock.PoseAt(b, times[0])}};
    for (size_t i = 1; i < times.size(); ++i) {
        const double t0 = times[i - 1], t1 = times[i];
        const Trs end = clock.PoseAt(b, t1);
        if (!SegmentHolds(clock, b, t0, t1, samples.back().pose, end, tolerance, settings.reach)) {
            resampled = true;
            // A file claiming an endless segment must not make endless keys.
            const double step = std::max(ticksPerFrame, (t1 - t0) / kMaxKeysPerSegment);
            for (double k = std::floor(t0 / step) + 1; k * step < t1 - step * 1e-3; ++k)
                samples.push_back({k * step, clock.PoseAt(b, k * step)});
        }
        samples.push_back({t1, end});
    }
    return samples;
}

float Component(const Trs& pose, int channel) {
    if (channel < graphics::SCALE_X)
        return float(pose.position[channel]);
    if (channel < graphics::ROTATION_X)
        return float(pose.scale[channel - graphics::SCALE_X]);
    const Quatd& q = pose.rotation;
    const double parts[4] = {q.x, q.y, q.z, q.w};
    return float(parts[channel - graphics::ROTATION_X]);
}

// Keys of one linear channel; a channel that never changes by more than `still` keeps a single
// key (a bone that only turns has positions that differ by rounding alone).
std::vector<graphics::MotionKey> Channel(const std::vector<Sample>& samples, int channel,
                                         double ticksPerSecond, double still) {
    constexpr uint8_t kLinear =
        graphics::kKeyWithoutTangents | (graphics::LINEAR << graphics::kKeyModeShift);
    std::vector<graphics::MotionKey> keys;
    for (const Sample& s : samples) {
        graphics::MotionKey key;
        key.time = float(s.ticks / ticksPerSecond);
        key.value = Component(s.pose, channel);
        key.flags = kLinear;
        keys.push_back(key);
    }
    const bool constant = std::all_of(keys.begin(), keys.end(), [&](const graphics::MotionKey& k) {
        return std::abs(double(k.value) - keys.front().value) <= still;
    });
    if (constant)
        keys.resize(1);
    return keys;
}

// The engine interpolates quaternion components as they stand, so neighbours keep one sign.
void AlignRotations(std::vector<Sample>& samples) {
    for (size_t i = 1; i < samples.size(); ++i) {
        Quatd& q = samples[i].pose.rotation;
        if (Dot(samples[i - 1].pose.rotation, q) < 0)
            q = {-q.x, -q.y, -q.z, -q.w};
    }
}

}  // namespace

std::unique_ptr<graphics::SkeletalMotion> BuildMotion(const aiScene& scene,
                                                      const aiAnimation& animation,
                                                      const Skeleton& skeleton,
                                                      const MotionSettings& settings,
                                                      MotionCounts& counts) {
    counts.guessedTickRate = animation.mTicksPerSecond <= 0;
    const double ticksPerSecond =
        counts.guessedTickRate ? kDefaultTicksPerSecond : animation.mTicksPerSecond;
    const double duration = std::max(animation.mDuration, 0.0);
    const BoneClock clock{scene, skeleton, SourcePose(scene, &animation)};

    auto motion = std::make_unique<graphics::SkeletalMotion>();
    motion->SetMotionType(graphics::CYCLE);
    motion->SetLength(float(duration / ticksPerSecond));
    motion->SetDefaultLengths();
    for (size_t b = 0; b < skeleton.nodes.size(); ++b) {
        bool resampled = false;
        std::vector<Sample> samples =
            SampleBone(clock, int(b), duration, ticksPerSecond / settings.fps, settings, resampled);
        AlignRotations(samples);
        counts.resampledTracks += resampled;
        graphics::BoneTrack track;
        track.name = skeleton.names[b];
        track.boneID = io::functions::ComputeID(track.name);
        for (int c = 0; c < graphics::CHANNEL_COUNT; ++c) {
            const double still = c < graphics::SCALE_X ? kSegmentTolerance * settings.reach : 0.0;
            track.channels[c] = Channel(samples, c, ticksPerSecond, still);
            counts.keys += track.channels[c].size();
        }
        for (const Sample& s : samples) counts.shear = std::max(counts.shear, s.pose.shear);
        motion->boneTracks.push_back(std::move(track));
    }
    return motion;
}

}  // namespace kx::import
