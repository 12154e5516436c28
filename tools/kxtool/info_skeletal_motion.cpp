// `kxtool info` for skeletal motions (km2), read with the engine's own loader: the header, and
// per bone track its key counts by channel and the time its keys span.
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "foundation/last_error.h"
#include "info_skeletal.h"
#include "output.h"
#include "skeletal/skeletal_motion.h"

namespace kxtool {
namespace {

using kx::graphics::BoneTrack;
using kx::graphics::SkeletalMotion;

// The time range and key count of one track. A count of 0 means no key was found, and then both
// times stay 0 and say nothing about the motion.
struct Span {
    float first = 0.0f;
    float last = 0.0f;
    size_t keys = 0;
};

// The earliest first key and the latest last key over the track's channels.
Span KeySpan(const BoneTrack& track) {
    // Reads just the two ends of each channel, so the result is the full span only while the keys
    // within a channel are in time order.
    Span span;
    for (const auto& keys : track.channels) {
        // A track may leave a channel without keys, and front() and back() must not be called on
        // an empty vector.
        if (keys.empty())
            continue;
        // A count of 0 marks the first channel with keys, which sets both ends whatever the
        // initial zeros are. Channels of 0.5 to 2 s and 0.2 to 1.5 s give 0.2 to 2 s; for the
        // first channel alone, without this test, the start would stay at 0.
        if (span.keys == 0 || keys.front().time < span.first)
            span.first = keys.front().time;
        if (span.keys == 0 || keys.back().time > span.last)
            span.last = keys.back().time;
        // Added after both comparisons, because they use the count to recognise the first channel
        // with keys.
        span.keys += keys.size();
    }
    return span;
}

// One track with at least one degenerate rotation key. The index refers to boneTracks of the
// motion it was found in, so it is used only together with that motion.
struct DegenerateTrack {
    size_t track;
    std::vector<float> times;  // the rotation key times where the rotation is degenerate
};

std::vector<DegenerateTrack> DegenerateTracks(const SkeletalMotion& m) {
    std::vector<DegenerateTrack> found;
    for (size_t t = 0; t < m.boneTracks.size(); ++t) {
        std::vector<float> times = kx::graphics::DegenerateRotationTimes(m.boneTracks[t]);
        // Keeping out tracks without such keys lets the text and JSON writers call front() and
        // back() on the times unchecked.
        if (!times.empty())
            found.push_back({t, std::move(times)});
    }
    return found;
}

// "B_Root 100 at 0 to 3.3 s", "arm 1 at 0 s".
std::string TimesText(const std::vector<float>& times) {
    // Needs at least one time. Three keys at 0, 1.5 and 3.3 s give "3 at 0 to 3.3 s": a count and
    // its ends, which does not say that keys in between are degenerate too.
    std::string text = std::to_string(times.size()) + " at " + Number(times.front());
    if (times.size() > 1)
        text += " to " + Number(times.back());
    return text + " s";
}

// "degenerate rotation keys in 2 of 5 tracks (zero or not finite: the pose takes the identity
// there): root 100 at 0 to 3.3 s, arm 1 at 0 s", only for a motion that has some.
void PrintDegenerateText(const SkeletalMotion& m) {
    const std::vector<DegenerateTrack> found = DegenerateTracks(m);
    if (found.empty())
        return;
    std::cout << "degenerate rotation keys in " << found.size() << " of " << m.boneTracks.size()
              << " tracks (zero or not finite: the pose takes the identity there):";
    for (size_t i = 0; i < found.size(); ++i)
        std::cout << (i ? ", " : " ") << m.boneTracks[found[i].track].name << " "
                  << TimesText(found[i].times);
    std::cout << "\n";
}

std::string DegenerateJson(const SkeletalMotion& m) {
    std::vector<std::string> tracks;
    for (const DegenerateTrack& d : DegenerateTracks(m))
        tracks.push_back(JsonObject()
                             .Integer("track", static_cast<int64_t>(d.track))
                             .Text("name", m.boneTracks[d.track].name)
                             .Integer("rotationKeys", static_cast<int64_t>(d.times.size()))
                             .Float("firstTime", d.times.front())
                             .Float("lastTime", d.times.back())
                             .Json());
    return JsonArray(tracks);
}

std::string TrackJson(const BoneTrack& t) {
    const Span span = KeySpan(t);
    std::vector<std::string> channels;
    // A channel without keys is written as 0 and not skipped, so a count's place in the array
    // still tells its channel.
    for (const auto& keys : t.channels) channels.push_back(std::to_string(keys.size()));
    return JsonObject()
        .Text("name", t.name)
        .Integer("boneID", t.boneID)
        .Add("channels", JsonArray(channels))
        .Float("firstKeyTime", span.first)
        .Float("lastKeyTime", span.last)
        .Json();
}

void PrintText(const std::string& path, const SkeletalMotion& m) {
    std::cout << path << ": skeletal motion (KXM2)\nname " << m.name << "\nid " << m.id
              << "\nmotionType " << MotionTypeName(m.motionType) << "\nlength " << Number(m.length)
              << "\nattackLength " << Number(m.attackLength) << "\ndecayLength "
              << Number(m.decayLength) << "\nboneTracks " << m.boneTracks.size() << "\n";
    for (const BoneTrack& t : m.boneTracks) {
        const Span span = KeySpan(t);
        std::cout << "  " << t.name << " (boneID " << Hex(t.boneID) << "): keys";
        for (const auto& keys : t.channels) std::cout << " " << keys.size();
        std::cout << ", " << span.keys << " in all, " << Number(span.first) << " to "
                  << Number(span.last) << " s\n";
    }
    PrintDegenerateText(m);
}

int InfoKm2(const std::string& path, bool json, bool) {
    std::unique_ptr<SkeletalMotion> motion(SkeletalMotion::Load(path));
    // Returns before anything is printed, and right after the failed load, because CannotRead
    // takes its cause from the engine's last error.
    if (!motion)
        return CannotRead("skeletal motion", path);
    if (json) {
        PrintInfoJson(path, "km2", SkeletalMotionJson(*motion));
    } else {
        PrintText(path, *motion);
    }
    return kOk;
}

const RegisterInfo kKm2Info({{"km2"}, InfoKm2});

}  // namespace

// Outside the unnamed namespace because the mesh and manifest readers report their failures
// through it too. With no cause recorded, "skeletal motion" and a.km2 give "info: cannot read
// skeletal motion: a.km2".
int CannotRead(const char* what, const std::string& path) {
    // The cause names the file already.
    const std::string cause = kx::io::LastError();
    return Fail(std::string("info: cannot read ") + what + ": " + (cause.empty() ? path : cause));
}

// Returns the object still open, not its text, so that ModelJson can add the number of manifest
// lines to it.
JsonObject SkeletalMotionJson(const SkeletalMotion& m) {
    std::vector<std::string> tracks;
    for (const BoneTrack& t : m.boneTracks) tracks.push_back(TrackJson(t));
    JsonObject json;
    json.Text("name", m.name)
        .Integer("id", m.id)
        .Text("motionType", MotionTypeName(m.motionType))
        .Float("length", m.GetLength())
        .Float("attackLength", m.attackLength)
        .Float("decayLength", m.decayLength)
        .Float("rampFactor", m.rampFactor)
        .Add("boneTracks", JsonArray(tracks))
        .Add("degenerate", DegenerateJson(m));
    return json;
}

std::string DegenerateTracksNote(const SkeletalMotion& motion) {
    // Counts tracks, not keys: a track with 100 degenerate keys adds 1. The leading comma lets the
    // note follow directly on a motion's line in the manifest listing.
    const size_t tracks = DegenerateTracks(motion).size();
    return tracks ? ", degenerate rotation keys in " + Count(tracks, "track") : "";
}

}  // namespace kxtool
