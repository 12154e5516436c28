/*
 * Lays out an MD2 file in memory and lets tests edit its header afterwards. BuildMd2 works out the
 * section offsets from the list sizes first, so the sections must be written in the order those
 * sums assume. It states no skins; AddMd2Skins appends a table to the finished bytes and patches
 * the header through SetMd2Field. The field accessors treat a field number as the index of a
 * four-byte little-endian word and need a vector that already holds that word.
 */
#include "support/md2_file.h"

#include <algorithm>
#include <cstring>

namespace kx::test {

void AppendGlCommand(std::vector<uint32_t>& words, int32_t n,
                     const std::vector<std::array<float, 3>>& corners) {
    words.push_back(static_cast<uint32_t>(n));
    for (const auto& c : corners) {
        uint32_t bits;
        // Copies the float's bit pattern, not its value: 1.0f becomes the word 0x3F800000.
        std::memcpy(&bits, &c[0], 4);
        words.push_back(bits);
        std::memcpy(&bits, &c[1], 4);
        words.push_back(bits);
        // The index travels as a float but is stored as an integer, so 2.0f becomes the word 2.
        words.push_back(static_cast<uint32_t>(static_cast<int32_t>(c[2])));
    }
}

std::vector<uint8_t> BuildMd2(const Md2Fields& fields) {
    // 12 bytes of scale, 12 of translate and 16 of name, then 4 per vertex: 52 for three vertices.
    // Each frame must hold exactly numXyz vertices, or the offsets after it no longer match.
    const int32_t frameSize = 40 + 4 * fields.numXyz;
    // The header is 17 words of 4 bytes. For SmallMd2 the sections then start at 68, 80, 92 and
    // 196, and the file ends at 240.
    const int32_t ofsSt = 68;
    const int32_t ofsTris = ofsSt + 4 * static_cast<int32_t>(fields.st.size());
    const int32_t ofsFrames = ofsTris + 12 * static_cast<int32_t>(fields.triangles.size());
    const int32_t ofsGlCmds = ofsFrames + frameSize * static_cast<int32_t>(fields.frames.size());
    const int32_t ofsEnd = ofsGlCmds + 4 * static_cast<int32_t>(fields.glcmds.size());

    ByteWriter w;
    w.Text("IDP2", 4);
    // The 0 after frameSize is the skin count. ofsSt appears twice because the empty skin table
    // shares its offset with st.
    for (int32_t v :
         {8, fields.skinwidth, fields.skinheight, frameSize, 0, fields.numXyz,
          static_cast<int32_t>(fields.st.size()), static_cast<int32_t>(fields.triangles.size()),
          static_cast<int32_t>(fields.glcmds.size()), static_cast<int32_t>(fields.frames.size()),
          ofsSt, ofsSt, ofsTris, ofsFrames, ofsGlCmds, ofsEnd}) {
        w.I32(v);
    }
    for (const auto& st : fields.st) {
        w.I16(st[0]);
        w.I16(st[1]);
    }
    for (const auto& tri : fields.triangles) {
        for (uint16_t v : tri.vertex) w.U16(v);
        for (uint16_t v : tri.st) w.U16(v);
    }
    for (const auto& frame : fields.frames) {
        for (float v : frame.scale) w.F32(v);
        for (float v : frame.translate) w.F32(v);
        w.Text(frame.name, 16);
        for (const auto& v : frame.vertices) {
            w.U8(v.x);
            w.U8(v.y);
            w.U8(v.z);
            w.U8(v.normal);
        }
    }
    for (uint32_t word : fields.glcmds) w.U32(word);
    return w.bytes;
}

Md2Fields SmallMd2() {
    Md2Fields fields;
    fields.numXyz = 3;
    Md2FrameFields a;
    a.name = "stand01";
    a.vertices = {{1, 2, 3, 5}, {10, 0, 0, 0}, {0, 20, 0, 161}};
    Md2FrameFields b = a;
    b.name = "stand02";
    // The packed bytes match the first frame, so only scale and translate set the two apart:
    // vertex 0 (1, 2, 3) unpacks to (-0.5, 4.5, 6.5).
    b.scale = {0.5f, 0.25f, 2.0f};
    b.translate = {-1.0f, 4.0f, 0.5f};
    fields.frames = {a, b};
    // In texels of the 64 x 32 skin: (32, 8) is (0.5, 0.25). The strip below gives that corner
    // (0.5, 0.5), which shows which source a reader used.
    fields.st = {{0, 0}, {32, 8}, {64, 32}};
    fields.triangles = {{{0, 1, 2}, {0, 1, 2}}};
    AppendGlCommand(fields.glcmds, 3, {{0.0f, 0.25f, 0}, {0.5f, 0.5f, 1}, {1.0f, 1.0f, 2}});
    fields.glcmds.push_back(0);
    return fields;
}

void AddMd2Skins(std::vector<uint8_t>& file, const std::vector<std::string>& names) {
    SetMd2Field(file, kNumSkins, static_cast<int32_t>(names.size()));
    // Must run before the loop appends, while the file's size is still the start of the table.
    SetMd2Field(file, kOfsSkins, static_cast<int32_t>(file.size()));
    for (const std::string& name : names) {
        char entry[64] = {};
        // A name of 64 characters or more fills the entry and leaves no terminating 0.
        std::memcpy(entry, name.data(), std::min(name.size(), sizeof entry));
        file.insert(file.end(), entry, entry + sizeof entry);
    }
}

std::vector<uint8_t> SmallMd2WithSkins(const std::vector<std::string>& names) {
    std::vector<uint8_t> file = BuildMd2(SmallMd2());
    AddMd2Skins(file, names);
    return file;
}

void SetMd2Field(std::vector<uint8_t>& file, Md2Field field, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) file[4 * field + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetMd2Field(const std::vector<uint8_t>& file, Md2Field field) {
    uint32_t u = 0;
    // Widened before the shift, since a uint8_t would be promoted to a signed int and a high top
    // byte would reach its sign bit.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(file[4 * field + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

}  // namespace kx::test
