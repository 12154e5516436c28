// An animation clip for skeletal models, owned by the graphics server: per animated bone a track
// of ten keyed float curves (skeletal_curves.h), read from and written to km2 files. The curves
// are evaluated through cursors that the model states own, so the motion itself never changes
// after loading.
#pragma once

#include <string>
#include <vector>

#include "graphics/motion.h"
#include "skeletal/skeletal_curves.h"

namespace kx::graphics {

class SkeletalMotion : public Motion {
  public:
    std::vector<BoneTrack> boneTracks;  // in file order

    ModelEnum GetModelType() const override { return SKELETAL; }
    ~SkeletalMotion() override = default;

    // Null when the file cannot be opened, is no km2 file, ends early or holds a count it cannot
    // back; the cause is in io::LastError().
    static SkeletalMotion* Load(const std::string& path);
    // 1 when the whole file reached the disk; 0 otherwise, with the cause in io::LastError(), and
    // a file this call created is removed again. A motion with a bone track name holding a 0
    // byte is not written, so every saved file reads back the same.
    static int Save(const std::string& path, const SkeletalMotion* motion);
};

}  // namespace kx::graphics
