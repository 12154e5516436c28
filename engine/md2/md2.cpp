#include "md2/md2.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "foundation/binary_file.h"
#include "foundation/byte_view.h"
#include "foundation/functions.h"
#include "md2/md2_normals.h"

namespace kx::md2 {

namespace {

constexpr int64_t kHeaderBytes = 68;
constexpr int64_t kFrameHeaderBytes = 40;  // scale, translate, name
constexpr int64_t kPackedVertexBytes = 4;
constexpr int64_t kCommandCornerBytes = 12;
constexpr int64_t kTriangleBytes = 12;
constexpr int64_t kTexCoordBytes = 4;
constexpr int32_t kIdent = static_cast<int32_t>(io::Magic::FromText("IDP2").value);
constexpr int32_t kVersion = 8;
// Index of the file's +z normal, used in place of indices beyond the table.
constexpr int kUpNormal = 5;

using Bytes = io::ByteView;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    io::BinaryFile file;
    if (!file.Open(path, io::BinaryFile::kRead))
        return false;
    const uint64_t size = file.BytesLeft();
    // Offsets in the header are 32-bit, so nothing past 2 GiB can be addressed by the format.
    if (size > static_cast<uint64_t>(INT32_MAX))
        return false;
    out.resize(static_cast<size_t>(size));
    return file.ReadBlock(out.data(), size);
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

bool ReadFrames(const Bytes& bytes, Md2& md2) {
    const Header& h = md2.header;
    const int64_t frameBytes = kFrameHeaderBytes + kPackedVertexBytes * h.num_xyz;
    if (!bytes.Holds(h.ofs_frames, h.num_frames, frameBytes))
        return false;

    const math::Mat33 r = CoordinateConversion();
    math::V3 normals[kNormalCount];
    for (int i = 0; i < kNormalCount; ++i) normals[i] = kNormalTable[i] * r;

    md2.frames.resize(static_cast<size_t>(h.num_frames));
    int64_t at = h.ofs_frames;
    for (Frame& frame : md2.frames) {
        const math::V3 scale(bytes.F32(at), bytes.F32(at + 4), bytes.F32(at + 8));
        const math::V3 translate(bytes.F32(at + 12), bytes.F32(at + 16), bytes.F32(at + 20));
        for (int i = 0; i < 16; ++i) frame.name[i] = static_cast<char>(bytes.U8(at + 24 + i));
        at += kFrameHeaderBytes;
        frame.vertices.resize(static_cast<size_t>(h.num_xyz));
        for (TriVert& vertex : frame.vertices) {
            // Each product is rounded to float before the translation is added.
            const float px = static_cast<float>(bytes.U8(at)) * scale.x;
            const float py = static_cast<float>(bytes.U8(at + 1)) * scale.y;
            const float pz = static_cast<float>(bytes.U8(at + 2)) * scale.z;
            const math::V3 p(px + translate.x, py + translate.y, pz + translate.z);
            vertex.position = p * r;
            // Substituting "up" keeps a stray index inside the table without discarding a
            // model whose geometry is otherwise sound.
            const int n = bytes.U8(at + 3);
            vertex.normal = normals[n < kNormalCount ? n : kUpNormal];
            at += kPackedVertexBytes;
        }
    }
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
        if (!bytes.Holds(at, corners, kCommandCornerBytes))
            return CommandList::kPastEnd;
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
    if (h.num_tris <= 0 || h.num_st <= 0 || h.skinwidth <= 0 || h.skinheight <= 0)
        return false;
    if (!bytes.Holds(h.ofs_tris, h.num_tris, kTriangleBytes))
        return false;
    if (!bytes.Holds(h.ofs_st, h.num_st, kTexCoordBytes))
        return false;
    const float width = static_cast<float>(h.skinwidth);
    const float height = static_cast<float>(h.skinheight);
    out.assign(static_cast<size_t>(h.num_tris), GLCommand{});
    int64_t at = h.ofs_tris;
    for (GLCommand& command : out) {
        command.type = 1;
        command.vertices.resize(3);
        for (int corner = 0; corner < 3; ++corner) {
            const int32_t index = bytes.U16(at + 2 * corner);
            const int32_t st = bytes.U16(at + 6 + 2 * corner);
            if (index >= h.num_xyz || st >= h.num_st)
                return false;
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

Md2* Decode(const Bytes& bytes, const std::string& path) {
    if (bytes.Size() < kHeaderBytes)
        return nullptr;
    auto md2 = std::make_unique<Md2>();
    md2->textureName = io::functions::BaseName(path) + ".bmp";
    md2->header = ReadHeader(bytes);
    Header& h = md2->header;
    if (h.ident != kIdent || h.version != kVersion)
        return nullptr;
    if (h.num_frames < 0 || h.num_xyz < 0)
        return nullptr;
    // Without frames the file does not bound num_xyz, yet every state of the converted model
    // allocates num_xyz entries: the vertex model reader's cap stands in.
    if (h.num_frames == 0 && h.num_xyz > io::kMaxUnbackedCount)
        return nullptr;
    if (!ReadFrames(bytes, *md2))
        return nullptr;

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
    try {
        std::vector<uint8_t> data;
        if (!ReadWholeFile(path, data))
            return nullptr;
        return Decode(Bytes(data.data(), data.size()), path);
    } catch (const std::exception&) {
        // bad_alloc and length_error, and the ios_failure of a path that opens but cannot be
        // read, such as a directory.
        return nullptr;
    }
}

}  // namespace kx::md2
