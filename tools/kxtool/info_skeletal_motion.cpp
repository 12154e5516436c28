// `kxtool info` for skeletal motions (km2), read with the engine's own loader: the header, and
// per bone track its key counts by channel and the time its keys span.
#include <cstdio>
#include <iostream>
#include <memory>

#include "command.h"
#include "foundation/last_error.h"
#include "skeletal/skeletal_motion.h"

namespace kxtool {
namespace {

using kx::graphics::BoneTrack;
using kx::graphics::SkeletalMotion;

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

struct Span {
    float first = 0.0f;
    float last = 0.0f;
    size_t keys = 0;
};

// The earliest first key and the latest last key over the track's channels.
Span KeySpan(const BoneTrack& track) {
    Span span;
    for (const auto& keys : track.channels) {
        if (keys.empty())
            continue;
        if (span.keys == 0 || keys.front().time < span.first)
            span.first = keys.front().time;
        if (span.keys == 0 || keys.back().time > span.last)
            span.last = keys.back().time;
        span.keys += keys.size();
    }
    return span;
}

void PrintJson(const std::string& path, const SkeletalMotion& m) {
    std::cout << "{\"file\": " << JsonString(path)
              << ", \"type\": \"km2\", \"name\": " << JsonString(m.name) << ", \"id\": " << m.id
              << ", \"motionType\": " << m.motionType << ", \"length\": " << Num(m.length)
              << ", \"attackLength\": " << Num(m.attackLength)
              << ", \"decayLength\": " << Num(m.decayLength)
              << ", \"rampFactor\": " << Num(m.rampFactor) << ", \"boneTracks\": [";
    for (size_t i = 0; i < m.boneTracks.size(); ++i) {
        const BoneTrack& t = m.boneTracks[i];
        const Span span = KeySpan(t);
        std::cout << (i ? ", " : "") << "{\"name\": " << JsonString(t.name)
                  << ", \"boneID\": " << t.boneID << ", \"channels\": [";
        for (size_t c = 0; c < t.channels.size(); ++c)
            std::cout << (c ? ", " : "") << t.channels[c].size();
        std::cout << "], \"firstKeyTime\": " << Num(span.first)
                  << ", \"lastKeyTime\": " << Num(span.last) << "}";
    }
    std::cout << "]}\n";
}

void PrintText(const std::string& path, const SkeletalMotion& m) {
    std::cout << path << ": skeletal motion (KXM2)\nname " << m.name << "\nid " << m.id
              << "\nmotionType " << m.motionType << "\nlength " << Num(m.length)
              << "\nattackLength " << Num(m.attackLength) << "\ndecayLength " << Num(m.decayLength)
              << "\nboneTracks " << m.boneTracks.size() << "\n";
    for (const BoneTrack& t : m.boneTracks) {
        const Span span = KeySpan(t);
        std::cout << "  " << t.name << " (boneID " << Hex(t.boneID) << "): keys";
        for (const auto& keys : t.channels) std::cout << " " << keys.size();
        std::cout << ", " << span.keys << " in all, " << Num(span.first) << " to " << Num(span.last)
                  << " s\n";
    }
}

int InfoKm2(const std::string& path, bool json, bool) {
    std::unique_ptr<SkeletalMotion> motion(SkeletalMotion::Load(path));
    if (!motion) {
        // The cause names the file already.
        const std::string cause = kx::io::LastError();
        return Fail("info: cannot read skeletal motion: " + (cause.empty() ? path : cause));
    }
    if (json)
        PrintJson(path, *motion);
    else
        PrintText(path, *motion);
    return kOk;
}

const RegisterInfo kKm2Info({{"km2"}, InfoKm2});

}  // namespace
}  // namespace kxtool
