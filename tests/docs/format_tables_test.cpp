// The file format pages (docs/formats) lay out each file as a table of fields. These tests read
// those tables, write a file row by row from them with the values of the test fixtures, and
// check that the bytes are the fixture's and that the engine loads them: a page that drifts from
// the layout the engine reads fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/server.h"
#include "skeletal/skeletal_mesh.h"
#include "skeletal/skeletal_model.h"
#include "skeletal/skeletal_motion.h"
#include "support/image_files.h"
#include "support/km1_file.h"
#include "support/km2_file.h"
#include "support/kv1_file.h"
#include "support/scratch_dir.h"
#include "vertex/vertex_model.h"

namespace {

using namespace kx::test;
using At = std::vector<size_t>;

// A row's nesting depth is the size of `repeated`. With none the field is written once; with
// {"bone count", "3"} it is written three times for each bone. TableWriter::Emit groups
// neighbouring rows by comparing these keys as text, so they must be spelled the same from row to
// row.
struct Row {
    std::string field, type;
    std::vector<std::string> repeated;  // outer first
};

// Drops backticks wherever they stand, then the spaces at both ends, so a cell holding "`bone
// count` " becomes "bone count". Text with nothing but spaces and backticks becomes empty. Tabs
// and other white space stay.
std::string Trim(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != '`')
            out += c;
    }
    const size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
}

// N separators give N + 1 parts, empty ones included, and empty text gives one empty part. A table
// line opens and closes with "|", so its first and last parts are empty and the first column is
// part 1.
std::vector<std::string> Split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
        parts.push_back(Trim(text.substr(from, at - from)));
    parts.push_back(Trim(text.substr(from)));
    return parts;
}

// A page that cannot be opened gives no lines. Table then finds no rows, which FromTables reports.
std::vector<std::string> PageLines(const std::string& page) {
    std::ifstream in(std::string(KX_DOCS_DIR) + "/formats/" + page);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows of the first table under `heading` on the page.
std::vector<Row> Table(const std::string& page, const std::string& heading) {
    const std::vector<std::string> lines = PageLines(page);
    // The heading must equal the whole line, its # marks included. If it is not on the page, i
    // stops at the end and the second loop has nothing to scan.
    size_t i = 0;
    while (i < lines.size() && lines[i] != heading) ++i;
    while (i < lines.size() && lines[i].rfind("|", 0) != 0) ++i;
    std::vector<Row> rows;
    // A table needs at least its header and the line of dashes below it. This also covers i at the
    // end of the page, where lines[i] below would read past the vector.
    if (i + 2 > lines.size())
        return rows;
    const std::vector<std::string> header = Split(lines[i], "|");
    // Four columns take five bars, which Split turns into six parts.
    EXPECT_EQ(header.size(), 6u) << page << ": " << lines[i];
    // The EXPECT above does not stop the function, so the size is tested again before header[1] to
    // header[3] are read.
    if (header.size() < 5 || header[1] != "field" || header[2] != "type" ||
        header[3] != "repeated") {
        ADD_FAILURE() << page << ": the table's columns are field, type, repeated, …";
        return rows;
    }
    // Steps over the header and the line of dashes. The table ends at the first line that does not
    // begin with a bar.
    for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
        const std::vector<std::string> cells = Split(lines[i], "|");
        Row row{cells[1], cells[2], {}};
        // Split would turn an empty cell into one empty key, and the row would count as nested one
        // level deep. Skipping it keeps `repeated` empty for a field that is written once.
        if (!cells[3].empty())
            row.repeated = Split(cells[3], "×");
        rows.push_back(row);
    }
    return rows;
}

// One field's value: numbers for the numeric and vector types, text for magic and string.
struct Value {
    // A double holds every 32-bit integer and every float exactly, so one type carries all the
    // numeric fields until Field casts them to the type the page names.
    std::vector<double> numbers;
    std::string text;
};
Value Num(double v) {
    return {{v}, {}};
}
Value Nums(const float* v, size_t n) {
    return {std::vector<double>(v, v + n), {}};
}
Value Text(const std::string& t) {
    return {{}, t};
}

// What a fixture supplies: each field's value and each condition's answer at the given indices.
struct Source {
    // `at` holds the index of each enclosing repeat, outermost first: for the second vertex of the
    // third frame it is {2, 1}.
    std::function<Value(const std::string& field, const At& at)> value;
    // The answer is used as a repeat count: 0 leaves the rows out, 1 writes them once. This
    // default fails the test, and it stays in place for a source whose tables have no conditions.
    std::function<size_t(const std::string& condition, const At& at)> condition =
        [](const std::string& c, const At&) -> size_t {
        ADD_FAILURE() << "unknown condition " << c;
        return 0;
    };
};

// Turns one table into bytes. Emit walks the rows and their repeats, Count says how often a group
// runs, and Field writes a value and remembers it as a possible count. The output and the counts
// build up in the object, so a writer serves one Write call. It keeps references, so the rows and
// the source must outlive it.
class TableWriter {
  public:
    TableWriter(const std::vector<Row>& rows, const Source& source)
        : rows_(rows), source_(source) {}

    std::vector<uint8_t> Write() {
        At at;
        Emit(0, rows_.size(), 0, at);
        return out_.bytes;
    }

  private:
    // Writes rows [begin, end), which all share their first `depth` repeat keys; `at` has one
    // index for each of those. With n = 2, rows A (no repeat), B (n) and C (n × 3) come out as A,
    // B, C C C, B, C C C.
    void Emit(size_t begin, size_t end, size_t depth, At& at) {
        for (size_t i = begin; i < end;) {
            const Row& row = rows_[i];
            if (row.repeated.size() == depth) {
                Field(row, at);
                ++i;
                continue;
            }
            const std::string& key = row.repeated[depth];
            // Neighbouring rows with the same key at this depth form one group and run inside one
            // loop, so their fields alternate: position, normal, position, normal. A loop for each
            // row would write all positions first. Requiring a size above `depth` keeps the
            // recursive call from meeting a row shallower than its own depth.
            size_t j = i;
            while (j < end && rows_[j].repeated.size() > depth && rows_[j].repeated[depth] == key)
                ++j;
            // Read once on entering the group, and again each time an outer loop comes back to it,
            // so an inner count such as "key count" may differ from one outer pass to the next.
            const size_t n = Count(key, at);
            for (size_t k = 0; k < n; ++k) {
                at.push_back(k);
                Emit(i, j, depth + 1, at);
                at.pop_back();
            }
            i = j;
        }
    }

    // Resolves a repeat key in three steps: plain digits are the number itself ("3" gives 3), the
    // name of a count field already written gives its value, and other text goes to the source as
    // a condition. A count row must therefore stand above the rows it repeats, or its name ends up
    // as an unknown condition.
    size_t Count(const std::string& key, const At& at) {
        // find_first_not_of finds nothing in an empty string either, and std::stoul throws on one,
        // hence the test for empty first.
        if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
            return std::stoul(key);
        const auto written = counts_.find(key);
        if (written != counts_.end())
            return written->second;
        return source_.condition(key, at);
    }

    void Field(const Row& row, const At& at) {
        const Value v = source_.value(row.field, at);
        // A value with too few numbers fails the test and is written as 0, so the fields after it
        // keep their offsets and the byte comparison still means something.
        const auto number = [&](size_t k) {
            if (k < v.numbers.size())
                return v.numbers[k];
            ADD_FAILURE() << row.field << " needs " << k + 1 << " numbers";
            return 0.0;
        };
        // Vector types are written as this many float32 in a row.
        const std::map<std::string, size_t> vectors = {{"V2", 2}, {"V3", 3}, {"Mat33", 9}};
        if (row.type == "magic") {
            EXPECT_EQ(v.text.size(), 4u) << row.field;
            out_.Text(v.text, 4);
        } else if (row.type == "string") {
            out_.CString(v.text);
        } else if (row.type == "int32") {
            out_.I32(static_cast<int32_t>(number(0)));
            // Only int32 and uint8 fields are remembered, so a uint16 or uint32 field cannot serve
            // as a repeat key. Writing the same field again replaces the old count.
            counts_[row.field] = static_cast<size_t>(number(0));
        } else if (row.type == "uint32") {
            out_.U32(static_cast<uint32_t>(number(0)));
        } else if (row.type == "uint16") {
            out_.U16(static_cast<uint16_t>(number(0)));
        } else if (row.type == "uint8") {
            out_.U8(static_cast<uint8_t>(number(0)));
            counts_[row.field] = static_cast<size_t>(number(0));
        } else if (row.type == "float32") {
            out_.F32(static_cast<float>(number(0)));
        } else if (vectors.count(row.type)) {
            for (size_t k = 0; k < vectors.at(row.type); ++k)
                out_.F32(static_cast<float>(number(k)));
        } else {
            ADD_FAILURE() << row.field << ": unknown type " << row.type;
        }
    }

    const std::vector<Row>& rows_;
    const Source& source_;
    ByteWriter out_;
    // The last value written for each field that may be a count, by its name on the page.
    std::map<std::string, size_t> counts_;
};

// The empty value lets the writer go on, so one run can report several unknown fields. A numeric
// field also draws Field's complaint about missing numbers.
Value Unknown(const std::string& field) {
    ADD_FAILURE() << "the page names a field the test does not know: " << field;
    return {};
}

// Counts come from the length of the fixture's own list, so a count and the items that follow it
// cannot disagree.
template <typename List>
double Size(const List& list) {
    return static_cast<double>(list.size());
}

// The lambda holds `f` by reference, so the fixture must outlive the source. Field names must
// match the page's cells exactly, apart from backticks and outer spaces.
Source Kv1Source(const Kv1Fields& f) {
    Source s;
    s.value = [&f](const std::string& n, const At& at) -> Value {
        if (n == "magic")
            return Text("KXV1");
        if (n == "vertex count")
            return Num(f.vertexCount);
        if (n == "frame count")
            return Num(Size(f.frames));
        // The indices are frame, then vertex, so the page has to nest the vertices inside the
        // frames.
        if (n == "position")
            return Nums(f.frames[at[0]][at[1]].position, 3);
        if (n == "normal")
            return Nums(f.frames[at[0]][at[1]].normal, 3);
        if (n == "motion count")
            return Num(Size(f.motions));
        if (n == "draw command count")
            return Num(Size(f.commands));
        // The names below are looked up with at[0]. A row that the page does not repeat has no
        // index, and is reported here instead of reading an empty vector.
        if (at.empty())
            return Unknown(n);
        if (n == "command type")
            return Num(f.commands[at[0]].type);
        if (n == "corner count")
            return Num(Size(f.commands[at[0]].corners));
        if (n == "s")
            return Num(f.commands[at[0]].corners[at[1]].s);
        if (n == "t")
            return Num(f.commands[at[0]].corners[at[1]].t);
        if (n == "vertex index")
            return Num(f.commands[at[0]].corners[at[1]].index);
        // Fetched only now because at[0] counts motions just for the names below; above, it
        // counted frames or draw commands. An index beyond the motions throws from at() and fails
        // the test.
        const Kv1Motion& m = f.motions.at(at[0]);
        if (n == "motion name")
            return Text(m.name);
        if (n == "motion type")
            return Num(m.type);
        if (n == "attack")
            return Num(m.attack);
        if (n == "decay")
            return Num(m.decay);
        if (n == "ramp factor")
            return Num(m.ramp);
        if (n == "frames per second")
            return Num(m.fps);
        if (n == "frame index count")
            return Num(Size(m.frames));
        if (n == "frame index")
            return Num(m.frames[at[1]]);
        return Unknown(n);
    };
    return s;
}

Value Point(const Km1Point& p) {
    return Nums(p.data(), 3);
}

// Serves both the layout table and the weights table. The meaning of at[0] changes with the field:
// a position, a face, a material, a bone or a weighted vertex.
Source Km1Source(const Km1Fields& f) {
    Source s;
    s.value = [&f](const std::string& n, const At& at) -> Value {
        if (n == "magic")
            return Text(f.magic);
        if (n == "position count")
            return Num(Size(f.positions));
        if (n == "position")
            return Point(f.positions[at[0]]);
        if (n == "normal count")
            return Num(Size(f.normals));
        if (n == "normal")
            return Point(f.normals[at[0]]);
        if (n == "normal list count")
            return Num(Size(f.normalLists));
        if (n == "normals of the vertex")
            return Num(Size(f.normalLists[at[0]]));
        if (n == "normal index")
            return Num(f.normalLists[at[0]][at[1]]);
        if (n == "face count")
            return Num(Size(f.faces));
        if (n == "face reserved")
            return Num(f.faces[at[0]].reserved);
        if (n == "face vertex")
            return Num(f.faces[at[0]].vertex[at[1]]);
        if (n == "face normal")
            return Num(f.faces[at[0]].normal[at[1]]);
        if (n == "mapping count")
            return Num(Size(f.faces[at[0]].mappings));
        if (n == "mapping reserved word")
            return Num(f.faces[at[0]].mappings[at[1]].reservedWords[at[2]]);
        if (n == "mapping reserved byte")
            return Num(f.faces[at[0]].mappings[at[1]].reservedBytes[at[2]]);
        // uv is a flat array of pairs, so corner 2 starts at uv[4] and takes uv[4] and uv[5].
        if (n == "corner uv")
            return Nums(f.faces[at[0]].mappings[at[1]].uv + 2 * at[2], 2);
        if (n == "material count")
            return Num(Size(f.materials));
        if (n == "material colour")
            return Point(f.materials[at[0]].color);
        if (n == "material reserved vector")
            return Point(f.materials[at[0]].reservedVector);
        if (n == "material reserved a")
            return Num(f.materials[at[0]].reservedA);
        if (n == "material reserved b")
            return Num(f.materials[at[0]].reservedB);
        if (n == "texture count")
            return Num(Size(f.textures));
        if (n == "texture file name")
            return Text(f.textures[at[0]].fileName);
        if (n == "texture reserved a")
            return Num(f.textures[at[0]].reservedA);
        if (n == "texture reserved b")
            return Num(f.textures[at[0]].reservedB);
        if (n == "bone count")
            return Num(Size(f.bones));
        if (n == "texture group count")
            return Num(Size(f.textureGroups));
        // The weights are reached through a pointer that must be set before the weights table is
        // written; FullKm1 sets it.
        if (n == "weights magic")
            return Text(f.weights->magic);
        if (n == "weighted vertex count")
            return Num(Size(f.weights->vertices));
        if (at.empty())
            return Unknown(n);
        if (n == "influence count")
            return Num(Size(f.weights->vertices[at[0]]));
        if (n == "influence bone")
            return Num(f.weights->vertices[at[0]][at[1]].bone);
        if (n == "influence weight")
            return Num(f.weights->vertices[at[0]][at[1]].weight);
        // "material group count" lacks the prefix and is named on its own. "texture group count"
        // has been answered above, before any index exists. The indices here are texture group,
        // material group, then face.
        if (n.rfind("group", 0) == 0 || n == "material group count") {
            const Km1TextureGroup& g = f.textureGroups[at[0]];
            if (n == "group texture")
                return Num(g.textureIndex);
            if (n == "material group count")
                return Num(Size(g.materialGroups));
            // Must stay below the material group count, whose row has just the texture group's
            // index: at[1] exists only inside the material groups.
            const Km1MaterialGroup& m = g.materialGroups[at[1]];
            if (n == "group material")
                return Num(m.materialIndex);
            if (n == "group face count")
                return Num(Size(m.faceIndices));
            if (n == "group face")
                return Num(m.faceIndices[at[2]]);
            return Unknown(n);
        }
        const Km1Bone& b = f.bones.at(at[0]);
        if (n == "bone name")
            return Text(b.name);
        if (n == "bone id")
            return Num(b.boneID);
        if (n == "bone reserved b")
            return Num(b.reservedB);
        if (n == "bone reserved a")
            return Num(b.reservedA);
        if (n == "next sibling")
            return Num(b.nextSibling);
        if (n == "first child")
            return Num(b.firstChild);
        if (n == "origin")
            return Point(b.origin);
        if (n == "target")
            return Point(b.target);
        if (n == "up point")
            return Point(b.upPoint);
        if (n == "bone vertex count")
            return Num(Size(b.vertices));
        if (n == "bone vertex")
            return Num(b.vertices[at[1]]);
        return Unknown(n);
    };
    return s;
}

Source Km2Source(const Km2Fields& f) {
    Source s;
    // Finds the key from the indices of track, channel and key. Rows under a condition carry a
    // fourth index, always 0, which is not needed here.
    const auto key = [&f](const At& at) -> const Km2Key& {
        return f.tracks[at[0]].channels[at[1]].keys[at[2]];
    };
    s.value = [&f, key](const std::string& n, const At& at) -> Value {
        if (n == "magic")
            return Text(f.magic);
        if (n == "motion type")
            return Num(f.motionType);
        if (n == "attack")
            return Num(f.attack);
        if (n == "decay")
            return Num(f.decay);
        if (n == "length")
            return Num(f.length);
        if (n == "bone track count")
            return Num(Size(f.tracks));
        if (at.empty())
            return Unknown(n);
        if (n == "bone name")
            return Text(f.tracks[at[0]].name);
        if (n == "track matrix")
            return Nums(f.tracks[at[0]].trackMatrix, 9);
        if (n == "key count")
            return Num(Size(f.tracks[at[0]].channels[at[1]].keys));
        if (n == "key time")
            return Num(key(at).time);
        if (n == "key value")
            return Num(key(at).value);
        if (n == "key flags")
            return Num(key(at).flags);
        if (n == "out tangent")
            return Nums(key(at).outTangent, 2);
        if (n == "in tangent")
            return Nums(key(at).inTangent, 2);
        return Unknown(n);
    };
    // Called with the indices of the enclosing repeats, before one is added for the condition
    // itself, so the condition must stand inside the track, channel and key repeats.
    s.condition = [key](const std::string& c, const At& at) -> size_t {
        // A key with kKm2NoTangents set gives 0 and its tangent rows are left out; any other key
        // gives 1 and they are written once.
        if (c == "if flags bit 0 is clear")
            return (key(at).flags & kKm2NoTangents) ? 0 : 1;
        ADD_FAILURE() << "unknown condition " << c;
        return 0;
    };
    return s;
}

// Joins the tables in the order of `headings`, which must be their order in the file. Each table
// gets a new writer, so a count written in one table cannot be a repeat key in the next.
std::vector<uint8_t> FromTables(const std::string& page, const std::vector<std::string>& headings,
                                const Source& source) {
    std::vector<uint8_t> bytes;
    for (const std::string& heading : headings) {
        const std::vector<Row> rows = Table(page, heading);
        EXPECT_FALSE(rows.empty()) << page << " has no table under " << heading;
        const std::vector<uint8_t> part = TableWriter(rows, source).Write();
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The textured mesh with the weights section: every row of both tables is written at least once.
Km1Fields FullKm1() {
    // The texture name must match the bitmap that the tests write beside the mesh.
    Km1Fields f = TexturedKm1("skin.bmp");
    f.weights = WeightedKm1().weights;
    return f;
}

TEST(FormatTables, Kv1TableWritesTheFileTheEngineLoads) {
    TestFolder folder;
    const Kv1Fields f = SmallKv1();
    const std::vector<uint8_t> bytes = FromTables("kv1.md", {"## Layout"}, Kv1Source(f));
    // Compares the page's layout with the fixture's own builder. As an EXPECT it lets the load
    // below run as well, which shows whether the engine still accepts the page's bytes when the
    // two differ.
    EXPECT_EQ(bytes, BuildKv1(f));
    ASSERT_TRUE(ByteWriter{bytes}.Save("model.kv1"));
    ASSERT_TRUE(WriteTinyBmp("model.bmp"));
    std::unique_ptr<kx::graphics::VertexModel> model(
        kx::graphics::VertexModel::Load("model.kv1", 0));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->vertexCount, 2);
    ASSERT_EQ(model->frames.size(), 3u);
    // The last vertex of the last frame: its values come out right only if the sizes of all the
    // frames before it do.
    EXPECT_EQ(model->frames[2].vertices[1].position.x, 2.0f);
    EXPECT_EQ(model->frames[2].vertices[1].position.z, 8.0f);
    ASSERT_EQ(model->motions.size(), 2u);
    EXPECT_EQ(model->motions[1]->name, "wave");
    ASSERT_EQ(model->commands.size(), 1u);
    EXPECT_EQ(model->commands[0].vertices[2].s, 0.5f);
}

TEST(FormatTables, Km1TablesWriteTheFileTheEngineLoads) {
    TestFolder folder;
    const Km1Fields f = FullKm1();
    const std::vector<uint8_t> bytes =
        FromTables("km1.md", {"## Layout", "## Weights section"}, Km1Source(f));
    EXPECT_EQ(bytes, BuildKm1(f));
    ASSERT_TRUE(ByteWriter{bytes}.Save("body.km1"));
    ASSERT_TRUE(WriteTinyBmp("skin.bmp"));
    std::unique_ptr<kx::graphics::SkeletalMesh> mesh(
        kx::graphics::SkeletalMesh::Load("body.km1", 0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->positions.size(), 4u);
    ASSERT_EQ(mesh->bones.size(), 3u);
    EXPECT_EQ(mesh->bones[2].name, "leg");
    EXPECT_EQ(mesh->bones[0].firstChild, 1);
    EXPECT_EQ(mesh->textureGroups.size(), 2u);
    ASSERT_EQ(mesh->influences.size(), 4u);
    // Influences come from the weights section, so this shows that the second table was joined on
    // where the engine looks for it.
    EXPECT_EQ(mesh->influences[3].count, 4);
}

TEST(FormatTables, Km2TableWritesTheFileTheEngineLoads) {
    TestFolder folder;
    const Km2Fields f = SmallKm2();
    const std::vector<uint8_t> bytes = FromTables("km2.md", {"## Layout"}, Km2Source(f));
    EXPECT_EQ(bytes, BuildKm2(f));
    ASSERT_TRUE(ByteWriter{bytes}.Save("walk.km2"));
    std::unique_ptr<kx::graphics::SkeletalMotion> motion(
        kx::graphics::SkeletalMotion::Load("walk.km2"));
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->name, "walk");
    EXPECT_EQ(motion->attackLength, 0.25f);
    ASSERT_EQ(motion->boneTracks.size(), 2u);
    EXPECT_EQ(motion->boneTracks[1].name, "arm");
}

// The example manifest of the km3 page, with files for its lines written from the other tables.
TEST(FormatTables, Km3ExampleLoadsAsOneModel) {
    TestFolder folder;
    const std::vector<std::string> page = PageLines("km3.md");
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < page.size() && page[i] != "## Example") ++i;
    while (i < page.size() && page[i] != "```text") ++i;
    // Steps past the opening fence and collects lines up to the closing one. If the heading or the
    // fence is missing, i is already at the end, nothing is collected and the assertion below
    // reports it.
    for (++i; i < page.size() && page[i] != "```"; ++i) lines.push_back(page[i]);
    ASSERT_FALSE(lines.empty()) << "km3.md has no example";
    size_t meshes = 0, motions = 0;
    for (const std::string& line : lines) {
        // For a line without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole line
        // becomes the extension and fails the km2 check below, with the line in the message.
        const std::string ext = line.substr(line.rfind('.') + 1);
        if (ext == "km1") {
            const Km1Fields f = FullKm1();
            // Each file is saved under the name the example gives it, so the manifest can be
            // written from the page's lines unchanged.
            ASSERT_TRUE(
                ByteWriter{FromTables("km1.md", {"## Layout", "## Weights section"}, Km1Source(f))}
                    .Save(line));
            ++meshes;
        } else {
            ASSERT_EQ(ext, "km2") << line;
            const Km2Fields f = SmallKm2();
            ASSERT_TRUE(ByteWriter{FromTables("km2.md", {"## Layout"}, Km2Source(f))}.Save(line));
            ++motions;
        }
    }
    ASSERT_TRUE(WriteTinyBmp("skin.bmp"));
    ASSERT_TRUE(WriteKm3("model.km3", lines));
    ASSERT_TRUE(kx::graphics::Server::Initialize());
    const uint32_t id = kx::graphics::Server::Load("model.km3");
    // The cast gives null for a model of another kind, so the assertion also checks that the
    // manifest loaded as a skeletal model.
    auto* model = dynamic_cast<kx::graphics::SkeletalModel*>(kx::graphics::Server::GetModel(id));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->meshes.size(), meshes);
    EXPECT_EQ(model->motions.size(), motions);
    kx::graphics::Server::Destroy();
}

}  // namespace
