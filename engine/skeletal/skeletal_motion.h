// An animation clip for skeletal models, owned by the graphics server: per animated bone a track
// of ten keyed float curves (skeletal_curves.h), read from and written to km2 files. The curves
// are evaluated through cursors that the model states own, so playing never changes the motion.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/motion.h"
#include "skeletal/skeletal_curves.h"

namespace kx::graphics {

// Every bone track's TrackLayout, in track order, made from the keys as they were at
// keysVersion.
struct MotionLayout {
    uint64_t keysVersion = 0;
    std::vector<TrackLayout> tracks;

    size_t Bytes() const;
};

class SkeletalMotion : public Motion {
  public:
    std::vector<BoneTrack> boneTracks;  // in file order

    // Code that changes boneTracks (keys, channels or tracks) once a model state plays the
    // motion calls KeysChanged afterwards, while no state is posing it (between frames or
    // batches, as changing the keys has to be): it lays the keys out again (Layout) and moves
    // KeysVersion on, and the states take the new layout at their next pose.
    void KeysChanged();
    uint64_t KeysVersion() const { return keysVersion.load(std::memory_order_acquire); }
    // The layout of boneTracks at KeysVersion. Load and KeysChanged make it, so that playing
    // only reads it, without a lock. A motion built in code that has not called KeysChanged is
    // laid out by its first call here, on whichever thread makes it; threads that make it first
    // at once may each lay the same keys out, and one of these equal layouts is kept.
    std::shared_ptr<const MotionLayout> Layout() const;
    // The bytes the motion holds: its tracks' keys and names, and the layout when one is made.
    size_t Bytes() const;

    ModelEnum GetModelType() const override { return SKELETAL; }
    ~SkeletalMotion() override = default;

    // Null when the file cannot be opened, is no km2 file, ends early or holds a count it cannot
    // back; the cause is in io::LastError().
    static SkeletalMotion* Load(const std::string& path);
    // 1 when the whole file reached the disk; 0 otherwise, with the cause in io::LastError(), and
    // a file this call created is removed again. A motion with a bone track name holding a 0
    // byte is not written, so every saved file reads back the same.
    static int Save(const std::string& path, const SkeletalMotion* motion);

  private:
    std::shared_ptr<const MotionLayout> LayOut() const;

    enum Laid : int { kNotLaid, kLaying, kLaid };
    std::atomic<uint64_t> keysVersion{0};
    // kLaid once `layout` holds the layout at keysVersion; only then is it read by others.
    mutable std::atomic<int> laid{kNotLaid};
    mutable std::shared_ptr<const MotionLayout> layout;
};

}  // namespace kx::graphics
