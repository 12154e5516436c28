#include "md2/md2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>

#include "foundation/arena.h"
#include "foundation/binary_file.h"
#include "foundation/buffer.h"
#include "foundation/byte_view.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "foundation/simd.h"
#include "md2/md2_normals.h"

namespace kx::md2 {

namespace {

constexpr int64_t kHeaderBytes = 68;
constexpr int64_t kFrameHeaderBytes = 40;  // scale, translate, name
constexpr int64_t kPackedVertexBytes = 4;
constexpr int64_t kCommandCornerBytes = 12;
constexpr int64_t kTriangleBytes = 12;
constexpr int64_t kTexCoordBytes = 4;
constexpr int64_t kSkinNameBytes = 64;
constexpr int32_t kIdent = static_cast<int32_t>(io::Magic::FromText("IDP2").value);
constexpr int32_t kVersion = 8;
// Index of the file's +z normal, used in place of indices beyond the table.
constexpr int kUpNormal = 5;

using Bytes = io::ByteView;

// The file's bytes, in storage that is not zeroed first: the read overwrites all of it. They
// live only while the file is decoded, so a large file takes whole 2 MiB pages (io::Buffer).
struct FileBytes {
    io::Buffer data;
    size_t size = 0;
};

bool ReadWholeFile(const std::string& path, FileBytes& out) {
    io::BinaryFile file;
    if (!file.Open(path, io::BinaryFile::kRead))
        return false;  // Open gave the cause
    const uint64_t size = file.BytesLeft();
    // Offsets in the header are 32-bit, so nothing past 2 GiB can be addressed by the format.
    if (size > static_cast<uint64_t>(INT32_MAX))
        return io::Fail("%llu bytes are more than an MD2 file can address (2 GiB)",
                        static_cast<unsigned long long>(size));
    out.size = static_cast<size_t>(size);
    out.data = io::Buffer::ForOverwrite(out.size, true);
    if (!out.data)
        throw std::bad_alloc();
    if (!file.ReadBlock(out.data.get(), size))
        return io::Fail("cannot read the %llu bytes of %s", static_cast<unsigned long long>(size),
                        path.c_str());
    return true;
}

// "not an MD2 file" with the first four bytes, as text when they are printable.
void NotMd2(const Bytes& bytes) {
    const int b0 = bytes.U8(0), b1 = bytes.U8(1), b2 = bytes.U8(2), b3 = bytes.U8(3);
    const auto printable = [](int c) { return c >= 0x20 && c < 0x7F; };
    if (printable(b0) && printable(b1) && printable(b2) && printable(b3)) {
        io::SetLastError("not an MD2 file (it starts with \"%c%c%c%c\", not \"IDP2\")", b0, b1, b2,
                         b3);
    } else {
        io::SetLastError("not an MD2 file (it starts with bytes %02X %02X %02X %02X, not \"IDP2\")",
                         b0, b1, b2, b3);
    }
}

Header ReadHeader(const Bytes& bytes) {
    int32_t fields[17];
    for (int i = 0; i < 17; ++i) fields[i] = bytes.I32(4 * i);
    Header h;
    static_assert(sizeof(Header) == sizeof fields);
    std::memcpy(&h, fields, sizeof h);
    return h;
}

// Turns the file's z-up axes into the engine's y-up ones: about Y by a, then about Z by a.
math::Mat33 CoordinateConversion() {
    const float a = -90.0f * math::DEGTORAD;
    math::Mat33 r = math::Mat33::RotationY(a);
    r.RotateZ(a);
    return r;
}

// What turns one frame's packed vertices into engine vertices. Each product is rounded to float
// before the translation is added, and the turn into y-up axes is p * r, its terms added in the
// matrix product's order.
struct FrameDecoding {
    const math::V3* normals;  // kNormalCount entries, already turned
    // The same operations four lanes wide: lane j of a position is x * r(0, j) + y * r(1, j) +
    // z * r(2, j), added in that order, so every bit agrees with V3 * Mat33.
    simd::F4 scale, translate, row0, row1, row2;

    FrameDecoding(const math::V3& s, const math::V3& t, const math::Mat33& r, const math::V3* n)
        : normals(n),
          scale(simd::Set(s.x, s.y, s.z, 0.0f)),
          translate(simd::Set(t.x, t.y, t.z, 0.0f)),
          row0(simd::Set(r(0, 0), r(0, 1), r(0, 2), 0.0f)),
          row1(simd::Set(r(1, 0), r(1, 1), r(1, 2), 0.0f)),
          row2(simd::Set(r(2, 0), r(2, 1), r(2, 2), 0.0f)) {}

    math::V3 Position(const uint8_t* packed) const {
        using namespace simd;
        uint32_t word;
        std::memcpy(&word, packed, sizeof word);
        const I4 lanes = WidenLowU16(WidenLowU8(FromU32(word)));
        const F4 p = Add(Mul(ToF4(lanes), scale), translate);
        const F4 sum = Add(Add(Mul(SplatLane<0>(p), row0), Mul(SplatLane<1>(p), row1)),
                           Mul(SplatLane<2>(p), row2));
        return math::V3(First(sum), First(SplatLane<1>(sum)), First(SplatLane<2>(sum)));
    }
};

// Walks a frame's packed vertices and decodes each on reading, so that a frame's vector is built
// in one pass over storage it allocates once, without zeroing it first.
class PackedVertexIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TriVert;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TriVert;

    PackedVertexIterator(const uint8_t* packed, const FrameDecoding* decoding)
        : packed_(packed), decoding_(decoding) {}
    TriVert operator*() const {
        // Substituting "up" keeps a stray index inside the table without discarding a model
        // whose geometry is otherwise sound.
        const int n = packed_[3];
        return {decoding_->Position(packed_), decoding_->normals[n < kNormalCount ? n : kUpNormal]};
    }
    PackedVertexIterator& operator++() {
        packed_ += kPackedVertexBytes;
        return *this;
    }
    PackedVertexIterator operator++(int) {
        PackedVertexIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const PackedVertexIterator& other) const { return packed_ == other.packed_; }
    difference_type operator-(const PackedVertexIterator& other) const {
        return (packed_ - other.packed_) / kPackedVertexBytes;
    }

  private:
    const uint8_t* packed_;
    const FrameDecoding* decoding_;
};

bool ReadFrames(const Bytes& bytes, Md2& md2) {
    const Header& h = md2.header;
    const int64_t frameBytes = kFrameHeaderBytes + kPackedVertexBytes * h.num_xyz;
    if (!bytes.Holds(h.ofs_frames, h.num_frames, frameBytes)) {
        return io::Fail(
            "MD2: %d frames of %d vertices (%lld bytes each) at offset %d need more "
            "than the file's %lld bytes",
            h.num_frames, h.num_xyz, static_cast<long long>(frameBytes), h.ofs_frames,
            static_cast<long long>(bytes.Size()));
    }

    const math::Mat33 r = CoordinateConversion();
    math::V3 normals[kNormalCount];
    for (int i = 0; i < kNormalCount; ++i) normals[i] = kNormalTable[i] * r;

    md2.frames.resize(static_cast<size_t>(h.num_frames));
    // Every frame's vertices come from one block: the heap would fault them in page by page.
    const size_t frameVertices = static_cast<size_t>(h.num_xyz);
    auto arena = std::make_shared<io::Arena>(md2.frames.size() * frameVertices * sizeof(TriVert));
    const io::ArenaAllocator<TriVert> fromArena(arena);
    int64_t at = h.ofs_frames;
    for (Frame& frame : md2.frames) {
        const math::V3 scale(bytes.F32(at), bytes.F32(at + 4), bytes.F32(at + 8));
        const math::V3 translate(bytes.F32(at + 12), bytes.F32(at + 16), bytes.F32(at + 20));
        for (int i = 0; i < 16; ++i) frame.name[i] = static_cast<char>(bytes.U8(at + 24 + i));
        at += kFrameHeaderBytes;
        const FrameDecoding decoding(scale, translate, r, normals);
        const uint8_t* packed = bytes.Data() + at;
        frame.vertices = graphics::FrameVertices(fromArena);
        frame.vertices.assign(
            PackedVertexIterator(packed, &decoding),
            PackedVertexIterator(packed + kPackedVertexBytes * h.num_xyz, &decoding));
        at += kPackedVertexBytes * h.num_xyz;
    }
    arena->Close();
    return true;
}

enum class CommandList { kUsable, kUnusable, kPastEnd };

// The list ends at a 0, at the end of the file or after num_glcmds words, whichever comes first.
CommandList ReadCommands(const Bytes& bytes, const Header& h, std::vector<GLCommand>& out) {
    int64_t wordsLeft = h.num_glcmds;
    int64_t at = h.ofs_glcmds;
    if (wordsLeft <= 0 || at < 0)
        return CommandList::kUsable;
    while (wordsLeft > 0 && bytes.Holds(at, 1, 4)) {
        const int64_t n = bytes.I32(at);
        at += 4;
        --wordsLeft;
        if (n == 0)
            break;
        const int64_t corners = n < 0 ? -n : n;
        if (corners * 3 > wordsLeft)
            return CommandList::kUnusable;
        if (!bytes.Holds(at, corners, kCommandCornerBytes)) {
            io::SetLastError(
                "MD2: draw command %zu of %lld corners at offset %lld runs past the "
                "end of the file (%lld bytes)",
                out.size(), static_cast<long long>(corners), static_cast<long long>(at - 4),
                static_cast<long long>(bytes.Size()));
            return CommandList::kPastEnd;
        }
        GLCommand command;
        command.type = n > 0 ? 1 : 0;
        command.vertices.resize(static_cast<size_t>(corners));
        for (CommandVert& corner : command.vertices) {
            corner.s = bytes.F32(at);
            corner.t = 1.0f - bytes.F32(at + 4);
            corner.index = bytes.I32(at + 8);
            if (corner.index < 0 || corner.index >= h.num_xyz)
                return CommandList::kUnusable;
            at += kCommandCornerBytes;
        }
        wordsLeft -= corners * 3;
        out.push_back(std::move(command));
    }
    return CommandList::kUsable;
}

// Many files carry no command list; one strip of three corners per triangle draws them all the
// same, with the texture coordinates scaled and flipped as the command list would have them.
bool CommandsFromTriangles(const Bytes& bytes, const Header& h, std::vector<GLCommand>& out) {
    if (h.num_tris <= 0 || h.num_st <= 0 || h.skinwidth <= 0 || h.skinheight <= 0) {
        return io::Fail(
            "MD2: no usable draw commands, and nothing to draw triangles from "
            "(%d triangles, %d texture coordinates, skin %dx%d)",
            h.num_tris, h.num_st, h.skinwidth, h.skinheight);
    }
    if (!bytes.Holds(h.ofs_tris, h.num_tris, kTriangleBytes))
        return io::Fail("MD2: %d triangles at offset %d need more than the file's %lld bytes",
                        h.num_tris, h.ofs_tris, static_cast<long long>(bytes.Size()));
    if (!bytes.Holds(h.ofs_st, h.num_st, kTexCoordBytes))
        return io::Fail(
            "MD2: %d texture coordinates at offset %d need more than the file's %lld "
            "bytes",
            h.num_st, h.ofs_st, static_cast<long long>(bytes.Size()));
    const float width = static_cast<float>(h.skinwidth);
    const float height = static_cast<float>(h.skinheight);
    out.assign(static_cast<size_t>(h.num_tris), GLCommand{});
    int64_t at = h.ofs_tris;
    for (size_t triangle = 0; triangle < out.size(); ++triangle) {
        GLCommand& command = out[triangle];
        command.type = 1;
        command.vertices.resize(3);
        for (int corner = 0; corner < 3; ++corner) {
            const int32_t index = bytes.U16(at + 2 * corner);
            const int32_t st = bytes.U16(at + 6 + 2 * corner);
            if (index >= h.num_xyz)
                return io::Fail("MD2: triangle %zu names vertex %d of %d", triangle, index,
                                h.num_xyz);
            if (st >= h.num_st)
                return io::Fail("MD2: triangle %zu names texture coordinate %d of %d", triangle, st,
                                h.num_st);
            const int64_t stAt = h.ofs_st + kTexCoordBytes * st;
            CommandVert& v = command.vertices[static_cast<size_t>(corner)];
            v.s = static_cast<float>(bytes.I16(stAt)) / width;
            v.t = 1.0f - static_cast<float>(bytes.I16(stAt + 2)) / height;
            v.index = index;
        }
        at += kTriangleBytes;
    }
    return true;
}

// The skins are names only (the converter looks for the image beside the model), so a table
// that lies outside the file costs the names, not the model.
std::vector<std::string> ReadSkinNames(const Bytes& bytes, const Header& h) {
    std::vector<std::string> names;
    if (h.num_skins <= 0 || !bytes.Holds(h.ofs_skins, h.num_skins, kSkinNameBytes))
        return names;
    names.reserve(static_cast<size_t>(h.num_skins));
    for (int64_t i = 0; i < h.num_skins; ++i) {
        const auto* name =
            reinterpret_cast<const char*>(bytes.Data() + h.ofs_skins + i * kSkinNameBytes);
        names.emplace_back(name, strnlen(name, kSkinNameBytes));
    }
    return names;
}

Md2* Decode(const Bytes& bytes, const std::string& path) {
    if (bytes.Size() < 4) {
        io::SetLastError("not an MD2 file (%lld bytes, shorter than the %lld-byte header)",
                         static_cast<long long>(bytes.Size()),
                         static_cast<long long>(kHeaderBytes));
        return nullptr;
    }
    if (bytes.I32(0) != kIdent) {
        NotMd2(bytes);
        return nullptr;
    }
    if (bytes.Size() < kHeaderBytes) {
        io::SetLastError("MD2: the file ends inside the header (%lld of %lld bytes)",
                         static_cast<long long>(bytes.Size()),
                         static_cast<long long>(kHeaderBytes));
        return nullptr;
    }
    auto md2 = std::make_unique<Md2>();
    md2->textureName = io::functions::BaseName(path) + ".bmp";
    md2->header = ReadHeader(bytes);
    Header& h = md2->header;
    if (h.version != kVersion) {
        io::SetLastError("MD2: version %d is not supported (%d needed)", h.version, kVersion);
        return nullptr;
    }
    if (h.num_frames < 0 || h.num_xyz < 0) {
        io::SetLastError("MD2: a negative count (%d frames, %d vertices)", h.num_frames, h.num_xyz);
        return nullptr;
    }
    // Without frames the file does not bound num_xyz, yet every state of the converted model
    // allocates num_xyz entries: the vertex model reader's cap stands in.
    if (h.num_frames == 0 && h.num_xyz > io::kMaxUnbackedCount) {
        io::SetLastError("MD2: vertex count %d without frames exceeds the limit of %lld", h.num_xyz,
                         static_cast<long long>(io::kMaxUnbackedCount));
        return nullptr;
    }
    if (!ReadFrames(bytes, *md2))
        return nullptr;
    md2->skinNames = ReadSkinNames(bytes, h);

    switch (ReadCommands(bytes, h, md2->commands)) {
        case CommandList::kPastEnd:
            return nullptr;
        case CommandList::kUnusable:
            md2->commands.clear();
            break;
        case CommandList::kUsable:
            break;
    }
    if (md2->commands.empty() && !CommandsFromTriangles(bytes, h, md2->commands))
        return nullptr;
    h.num_glcmds = static_cast<int32_t>(md2->commands.size());
    return md2.release();
}

}  // namespace

Md2* Md2::Load(const std::string& path) {
    io::ClearLastError();
    try {
        FileBytes file;
        if (!ReadWholeFile(path, file))
            return nullptr;
        return Decode(Bytes(file.data.get(), file.size), path);
    } catch (const std::exception& e) {
        // bad_alloc and length_error, and the ios_failure of a path that opens but cannot be
        // read, such as a directory.
        io::SetLastError("%s: %s", path.c_str(), e.what());
        return nullptr;
    }
}

}  // namespace kx::md2
