#include "skeletal/skeletal_motion.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_file.h"
#include "foundation/field_reader.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"

namespace kx::graphics {

namespace {

const io::Magic kMagic = io::Magic::FromText("KXM2");
// The smallest key (no tangents) and the smallest bone track (an empty name, the matrix and ten
// empty channels): counts are checked against these before anything is reserved.
constexpr uint64_t kMinKeyBytes = 4 + 4 + 1;
constexpr uint64_t kMinTrackBytes = 1 + 9 * 4 + CHANNEL_COUNT * 4;

bool ReadKey(io::FieldReader& in, MotionKey& key) {
    if (!in.Read(key.time) || !in.Read(key.value) || !in.Read(key.flags))
        return false;
    if (key.flags & kKeyWithoutTangents)
        return true;
    return in.Read(key.outTangent) && in.Read(key.inTangent);
}

bool ReadChannel(io::FieldReader& in, std::vector<MotionKey>& keys) {
    if (!in.ReadList("key count", kMinKeyBytes, keys, ReadKey))
        return false;
    ComputeTangents(keys);
    return true;
}

bool ReadTrack(io::FieldReader& in, BoneTrack& track) {
    if (!in.Read(track.name) || !in.Read(track.trackMatrix))
        return false;
    track.boneID = io::functions::ComputeID(track.name);
    for (auto& channel : track.channels) {
        if (!ReadChannel(in, channel)) {
            io::PrefixLastError(("bone track " + track.name).c_str());
            return false;
        }
    }
    return true;
}

bool ReadMotion(io::FieldReader& in, SkeletalMotion& motion) {
    int32_t type = 0;
    if (!in.Read(type) || !in.Read(motion.attackLength) || !in.Read(motion.decayLength) ||
        !in.Read(motion.length)) {
        return false;
    }
    motion.motionType = static_cast<MotionEnum>(type);
    return in.ReadList("bone track count", kMinTrackBytes, motion.boneTracks, ReadTrack);
}

// A name ends at its first 0 byte when read, so a name holding one would not read back and the
// rest of its track would be read from the wrong bytes.
bool NamesReadBack(const SkeletalMotion& motion) {
    for (const BoneTrack& track : motion.boneTracks) {
        if (track.name.find('\0') != std::string::npos)
            return io::Fail("bone track name \"%s\" holds a 0 byte and would not read back",
                            track.name.c_str());
    }
    return true;
}

// Everything after the magic.
void WriteMotion(io::BinaryFile& file, const SkeletalMotion& motion) {
    file << static_cast<int32_t>(motion.motionType) << motion.attackLength << motion.decayLength
         << motion.length << static_cast<int32_t>(motion.boneTracks.size());
    for (const BoneTrack& track : motion.boneTracks) {
        file << track.name << track.trackMatrix;
        for (const auto& keys : track.channels) {
            file << static_cast<int32_t>(keys.size());
            for (const MotionKey& key : keys) {
                file << key.time << key.value << key.flags;
                if (!(key.flags & kKeyWithoutTangents))
                    file << key.outTangent << key.inTangent;
            }
        }
    }
}

}  // namespace

size_t MotionLayout::Bytes() const {
    size_t bytes = sizeof(MotionLayout) + tracks.capacity() * sizeof(TrackLayout);
    for (const TrackLayout& track : tracks) bytes += track.Bytes() - sizeof(TrackLayout);
    return bytes;
}

std::shared_ptr<const MotionLayout> SkeletalMotion::LayOut() const {
    auto made = std::make_shared<MotionLayout>();
    made->keysVersion = keysVersion.load(std::memory_order_relaxed);
    made->tracks.reserve(boneTracks.size());
    for (const BoneTrack& track : boneTracks) made->tracks.push_back(BuildTrackLayout(track));
    return made;
}

void SkeletalMotion::KeysChanged() {
    keysVersion.fetch_add(1, std::memory_order_release);
    layout = LayOut();
    laid.store(kLaid, std::memory_order_release);
}

std::shared_ptr<const MotionLayout> SkeletalMotion::Layout() const {
    if (laid.load(std::memory_order_acquire) == kLaid)
        return layout;
    // A motion built in code, used for the first time: the first thread to get here keeps its
    // layout; any other that comes before it is done uses its own, made from the same keys.
    int expected = kNotLaid;
    const bool keeps = laid.compare_exchange_strong(expected, kLaying, std::memory_order_acquire);
    std::shared_ptr<const MotionLayout> made = LayOut();
    if (keeps) {
        layout = made;
        laid.store(kLaid, std::memory_order_release);
    }
    return made;
}

size_t SkeletalMotion::Bytes() const {
    size_t bytes = sizeof(SkeletalMotion) + boneTracks.capacity() * sizeof(BoneTrack);
    for (const BoneTrack& track : boneTracks) {
        // A short name lives inside the string itself (up to 15 characters here).
        bytes += track.name.capacity() > 15 ? track.name.capacity() + 1 : 0;
        for (const auto& keys : track.channels) bytes += keys.capacity() * sizeof(MotionKey);
    }
    return laid.load(std::memory_order_acquire) == kLaid ? bytes + layout->Bytes() : bytes;
}

SkeletalMotion* SkeletalMotion::Load(const std::string& path) {
    auto motion = io::LoadBinary(path, kMagic, "skeletal motion", [&](io::FieldReader& in) {
        auto read = std::make_unique<SkeletalMotion>();
        read->name = io::functions::BaseName(path);
        read->id = io::functions::ComputeID(read->name);
        // A file that ends early, or a count it cannot back, fails the whole load: a motion
        // with keys the file never supplied would play curves nobody made.
        if (!ReadMotion(in, *read)) {
            io::PrefixLastError(path.c_str());
            read.reset();
            return read;
        }
        read->layout = read->LayOut();
        read->laid.store(kLaid, std::memory_order_release);
        return read;
    });
    return motion.release();
}

int SkeletalMotion::Save(const std::string& path, const SkeletalMotion* motion) {
    auto savable = [&path](const SkeletalMotion& m) {
        if (NamesReadBack(m))
            return true;
        io::PrefixLastError(path.c_str());
        return false;
    };
    return io::SaveBinary(path, kMagic, "motion", motion, savable, WriteMotion);
}

}  // namespace kx::graphics
