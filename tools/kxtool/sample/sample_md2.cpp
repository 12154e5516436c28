/*
 * Builds a complete MD2 file in memory and writes it to disk in one go. The header goes in first
 * with zeros where the section offsets and the command count belong, and these are patched as each
 * section begins or ends. Bind-pose triangles give the texture coordinates and indices, while
 * every frame's positions and normals come from the engine's skinning. All sections share the
 * hero's vertex numbering, so its order must not change between them.
 */
#include "sample_md2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/output_file.h"
#include "md2/md2_normals.h"
#include "sample_geometry.h"
#include "sample_motions.h"
#include "sample_skeletal.h"
#include "sample_skin.h"

namespace kxtool::sample {
namespace {

using kx::math::V3;

constexpr int kSkinNameBytes = 64;
constexpr int kFrameNameBytes = 16;

class Bytes {
  public:
    std::vector<uint8_t> data;

    size_t Size() const { return data.size(); }
    // Shifting the value out lowest byte first makes the file little-endian on any host:
    // 0x01020304 becomes 04 03 02 01.
    void I32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void I16(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        data.push_back(static_cast<uint8_t>(u));
        data.push_back(static_cast<uint8_t>(u >> 8));
    }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        I32(static_cast<int32_t>(u));
    }
    void U8(uint8_t v) { data.push_back(v); }
    // Fills exactly width bytes, cutting longer text and padding shorter text with zeros, so the
    // fields after it keep their place.
    void Text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) data.push_back(i < s.size() ? uint8_t(s[i]) : 0);
    }
    // Overwrites four bytes that must already have been appended; it never grows the buffer.
    void PatchI32(size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
    }
};

// The MD2 world is z-up and faces +x; the importer maps its (x, y, z) to the engine's (y, z, x).
V3 ToMd2(const V3& p) {
    // The inverse of that mapping: the engine's forward (0, 0, 1) becomes (1, 0, 0).
    return V3(p.z, p.x, p.y);
}

uint8_t NearestNormal(const V3& engineNormal) {
    const V3 n = ToMd2(engineNormal);
    int best = 0;
    // Below any dot product of two unit vectors, so the first entry always replaces it; on a tie
    // the lower index stays.
    float bestDot = -2.0f;
    for (int i = 0; i < kx::md2::kNormalCount; ++i) {
        const float d = kx::math::Dot(n, kx::md2::kNormalTable[i]);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// Each frame packs its positions into bytes between its own bounds.
void PutFrame(Bytes& out, const std::string& name, const std::vector<V3>& positions,
              const std::vector<V3>& normals) {
    V3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const V3& p : positions) {
        const V3 m = ToMd2(p);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], m[k]);
            hi[k] = std::max(hi[k], m[k]);
        }
    }
    V3 scale;
    // The floor keeps a flat axis from dividing by zero below. An extent of 2.55 gives a scale of
    // 0.01, so a point 1.0 above the minimum is stored as byte 100.
    for (int k = 0; k < 3; ++k) scale[k] = std::max(hi[k] - lo[k], 1e-6f) / 255.0f;
    for (int k = 0; k < 3; ++k) out.F32(scale[k]);
    for (int k = 0; k < 3; ++k) out.F32(lo[k]);
    out.Text(name, kFrameNameBytes);
    for (size_t i = 0; i < positions.size(); ++i) {
        const V3 m = ToMd2(positions[i]);
        for (int k = 0; k < 3; ++k)
            out.U8(
                static_cast<uint8_t>(std::clamp(std::lround((m[k] - lo[k]) / scale[k]), 0L, 255L)));
        out.U8(NearestNormal(normals[i]));
    }
}

int16_t SkinCoord(float f) {
    return static_cast<int16_t>(std::lround(f * kSkinSize));
}

}  // namespace

std::string FrameName(const std::string& action, int frame) {
    // Frames count from 0 but names from 1: frame 0 of idle is idle01, frame 9 is idle10.
    const std::string number = std::to_string(frame + 1);
    return action + (number.size() < 2 ? "0" : "") + number;
}

bool WriteMd2(const std::string& path, const std::string& skinName) {
    const Character& hero = Hero();
    const std::vector<Triangle> triangles = hero.Triangles();
    int frameCount = 0;
    for (const Action& a : Actions()) frameCount += a.frames;
    const auto vertexCount = static_cast<int32_t>(hero.positions.size());
    // Six floats of scale and minimum plus the 16-byte name make 40; each vertex adds three
    // position bytes and a normal index. This must match what PutFrame appends.
    const int32_t frameBytes = 40 + 4 * vertexCount;

    Bytes out;
    out.Text("IDP2", 4);
    out.I32(8);
    out.I32(kSkinSize);
    out.I32(kSkinSize);
    out.I32(frameBytes);
    out.I32(1);  // skins
    out.I32(vertexCount);
    out.I32(static_cast<int32_t>(triangles.size() * 3));  // one st pair per triangle corner
    out.I32(static_cast<int32_t>(triangles.size()));
    const size_t glcmdCountAt = out.Size();
    out.I32(0);
    out.I32(frameCount);
    const size_t offsetsAt = out.Size();
    for (int i = 0; i < 6; ++i) out.I32(0);  // offsets, patched below

    out.PatchI32(offsetsAt, static_cast<int32_t>(out.Size()));  // skins
    out.Text(skinName, kSkinNameBytes);
    out.PatchI32(offsetsAt + 4, static_cast<int32_t>(out.Size()));  // st
    for (const Triangle& t : triangles) {
        for (const Corner& c : t.corner) {
            out.I16(SkinCoord(c.u));
            out.I16(SkinCoord(c.v));
        }
    }
    out.PatchI32(offsetsAt + 8, static_cast<int32_t>(out.Size()));  // triangles
    for (size_t i = 0; i < triangles.size(); ++i) {
        for (const Corner& c : triangles[i].corner) out.I16(static_cast<int16_t>(c.vertex));
        // Corners were written above in this same order without sharing, so triangle 2 uses pairs
        // 6, 7 and 8.
        for (int k = 0; k < 3; ++k) out.I16(static_cast<int16_t>(i * 3 + size_t(k)));
    }
    out.PatchI32(offsetsAt + 12, static_cast<int32_t>(out.Size()));  // frames
    // Every frame is the skeletal version skinned by the engine at that key.
    PosedHero posed;
    for (const Action& a : Actions()) {
        // A cycle's closing pose, which equals its first, is not stored here.
        for (int f = 0; f < a.frames; ++f) {
            const kx::graphics::SkeletalMeshState& frame =
                posed.Show(BoneKeys(hero, PoseAt(a, float(f))));
            PutFrame(out, FrameName(a.name, f), frame.positions, frame.normals);
        }
    }
    const size_t glcmdsAt = out.Size();
    out.PatchI32(offsetsAt + 16, static_cast<int32_t>(glcmdsAt));
    for (const Strip& s : hero.strips) {
        const auto n = static_cast<int32_t>(s.corners.size());
        // The sign tells the drawing mode: positive for a strip, negative for a fan. The zero
        // after the loop ends the list.
        out.I32(s.fan ? -n : n);
        for (const Corner& c : s.corners) {
            out.F32(c.u);
            out.F32(c.v);
            out.I32(c.vertex);
        }
    }
    out.I32(0);
    // Counted in 32-bit words, terminator included: a single strip of 4 corners takes 1 + 4 * 3 +
    // 1 = 14.
    out.PatchI32(glcmdCountAt, static_cast<int32_t>((out.Size() - glcmdsAt) / 4));
    out.PatchI32(offsetsAt + 20, static_cast<int32_t>(out.Size()));  // end

    kx::io::OutputFile file(path);
    return file && file.Write(out.data.data(), out.Size()) && file.Commit();
}

}  // namespace kxtool::sample
