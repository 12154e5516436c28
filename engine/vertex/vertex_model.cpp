/*
 * Reads and writes the binary form of a vertex model and manages the motions it owns. Load reads
 * the texture first, then the frames, motions and draw commands in file order. That order matters,
 * because frame indices are checked against the frames already read and corner indices against the
 * vertex count. Save applies the same index checks, then writes the same fields in the same order,
 * so a field changed in a reader must change in Save too. When a step of Load fails, the partly
 * filled model is dropped whole.
 */
#include "vertex/vertex_model.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "foundation/binary_file.h"
#include "foundation/field_reader.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "graphics/motion_identifiers.h"
#include "platform/file_open.h"

namespace kx::graphics {

namespace {

const io::Magic kMagic = io::Magic::FromText("KXV1");
// Bytes one vertex takes in the file: a position and a normal of 12 bytes each. The assertion
// stops the build if the struct grows, because the size checks below count in these units.
constexpr uint64_t kVertexBytes = 24;
static_assert(sizeof(FrameVertex) == kVertexBytes);
// Smallest motion record: an empty name, type, three lengths, fps and N.
constexpr uint64_t kMinMotionBytes = 1 + 4 * 6;
// A command without corners still takes its type and its corner count, 4 + 4 bytes.
constexpr uint64_t kMinCommandBytes = 8;
// Two texture coordinates and an index, 4 bytes each.
constexpr uint64_t kCornerBytes = 12;
static_assert(sizeof(CommandVertex) == kCornerBytes);

// Record callback for ReadRecords. Position comes before normal, as Save writes them.
bool ReadVertex(io::FieldReader& in, FrameVertex& vertex) {
    return in.Read(vertex.position) && in.Read(vertex.normal);
}

// Checks both counts before it allocates anything, then fills model.frames. The later readers
// depend on the vertexCount and the number of frames set here.
bool ReadFrames(io::FieldReader& in, VertexModel& model) {
    int32_t frameCount = 0;
    if (!in.Read(model.vertexCount) || !in.Read(frameCount))
        return false;
    const int32_t v = model.vertexCount;
    if (v < 0)
        return io::Fail("vertex count %d is negative", v);
    if (frameCount < 0)
        return io::Fail("frame count %d is negative", frameCount);
    // When the other count is 0 the file itself does not bound the vertex or the frame count,
    // yet every state allocates vertexCount entries.
    if (frameCount == 0 && v > io::kMaxUnbackedCount)
        return io::Fail("vertex count %d without frames exceeds the limit of %lld", v,
                        static_cast<long long>(io::kMaxUnbackedCount));
    if (v == 0 && frameCount > io::kMaxUnbackedCount)
        return io::Fail("frame count %d without vertices exceeds the limit of %lld", frameCount,
                        static_cast<long long>(io::kMaxUnbackedCount));
    // Both counts are non-negative 32-bit values here, so the product stays below 2^62. In 32
    // bits, 70000 frames of 70000 vertices, 4900000000 in all, would overflow.
    const int64_t vertices = static_cast<int64_t>(frameCount) * v;
    // Done before the frames are resized, so that a short file claiming huge counts fails before
    // memory is asked for. When either count is 0 there is no vertex data to look for, and the
    // limits above apply instead.
    if (frameCount != 0 && v != 0 && !in.Holds(vertices, kVertexBytes)) {
        const uint64_t count = static_cast<uint64_t>(vertices);
        // For counts near 2^31 each, vertices * 24 passes 64 bits: the cause then gives the
        // bytes of one frame.
        if (count > UINT64_MAX / kVertexBytes) {
            // The bytes of one frame do fit: v is below 2^31, so v * 24 is below 2^36.
            return io::Fail(
                "vertex count %d in %d frames needs %llu bytes per frame, the file has "
                "%llu left",
                v, frameCount, static_cast<unsigned long long>(uint64_t(v) * kVertexBytes),
                static_cast<unsigned long long>(in.BytesLeft()));
        }
        return io::Fail("vertex count %d in %d frames needs %llu bytes, the file has %llu left", v,
                        frameCount, static_cast<unsigned long long>(count * kVertexBytes),
                        static_cast<unsigned long long>(in.BytesLeft()));
    }
    // Each frame is read into one scratch frame (which stays in the cache) and copied whole
    // into storage of its own; resizing every frame first would zero it before the read
    // overwrites it, writing each byte twice.
    model.frames.resize(static_cast<size_t>(frameCount));
    // Without frames the scratch stays empty even when v is not 0, as no vertex will be read.
    std::vector<FrameVertex> scratch(frameCount > 0 ? static_cast<size_t>(v) : 0);
    for (ModelFrame& frame : model.frames) {
        if (!in.ReadRecords(scratch, ReadVertex))
            return false;
        frame.vertices.assign(scratch.begin(), scratch.end());
    }
    return true;
}

// The index checks Load makes and Save makes before it writes, so that what is saved loads back.
bool FrameIndicesInRange(const VertexMotion& motion, size_t frameCount) {
    for (uint32_t index : motion.frameIndices) {
        // Without frames no index passes, so such a model can only hold motions with empty index
        // lists.
        if (index >= frameCount)
            return io::Fail("motion %s: frame index %u is past the %zu frames", motion.name.c_str(),
                            index, frameCount);
    }
    return true;
}

// The index is signed, so both ends are checked: with 8 vertices, 0 to 7 pass while -1 and 8 fail.
bool CornersInRange(const DrawCommand& command, int32_t vertexCount) {
    for (const CommandVertex& corner : command.vertices) {
        if (corner.index < 0 || corner.index >= vertexCount)
            return io::Fail("draw command corner index %d is outside the %d vertices", corner.index,
                            vertexCount);
    }
    return true;
}

bool ReadCorner(io::FieldReader& in, CommandVertex& corner) {
    return in.Read(corner.s) && in.Read(corner.t) && in.Read(corner.index);
}

bool ReadIndex(io::FieldReader& in, uint32_t& index) {
    return in.Read(index);
}

// Reads one motion and hands it to the model. The frames must be in place by now, since the
// indices are checked against them. On a failure before AdoptMotion the unique_ptr destroys the
// half-read motion and the model's lists stay as they were.
bool ReadMotion(io::FieldReader& in, VertexModel& model) {
    std::string name;
    if (!in.Read(name))
        return false;
    auto motion = std::make_unique<VertexMotion>(name);
    int32_t type = 0, n = 0;
    float fps = 0.0f;
    if (!in.Read(type) || !in.Read(motion->attackLength) || !in.Read(motion->decayLength) ||
        !in.Read(motion->rampFactor) || !in.Read(fps)) {
        return false;
    }
    motion->motionType = static_cast<MotionEnum>(type);
    motion->SetFps(fps);
    if (!in.ReadCount("frame index count", n, 4))
        return false;
    motion->frameIndices.resize(static_cast<size_t>(n));
    if (!in.ReadRecords(motion->frameIndices, ReadIndex) ||
        !FrameIndicesInRange(*motion, model.frames.size()))
        return false;
    // Must follow both SetFps and the reading of the indices: a motion lacking a positive rate or
    // any indices has length 0.
    motion->ComputeLength();
    model.AdoptMotion(std::move(motion));
    return true;
}

// Needs model.vertexCount from ReadFrames to check the corners of each command.
bool ReadCommands(io::FieldReader& in, VertexModel& model) {
    int32_t count = 0;
    if (!in.ReadCount("draw command count", count, kMinCommandBytes))
        return false;
    model.commands.resize(static_cast<size_t>(count));
    for (DrawCommand& command : model.commands) {
        int32_t corners = 0;
        // No type is refused, since 1 means a strip and every other value a fan.
        if (!in.Read(command.type) || !in.ReadCount("corner count", corners, kCornerBytes))
            return false;
        command.vertices.resize(static_cast<size_t>(corners));
        if (!in.ReadRecords(command.vertices, ReadCorner) ||
            !CornersInRange(command, model.vertexCount))
            return false;
    }
    return true;
}

// The first reader to fail stops the rest. Motions adopted before that stay in the model until
// Load discards it.
bool ReadGeometry(io::FieldReader& in, VertexModel& model) {
    if (!ReadFrames(in, model))
        return false;
    int32_t motionCount = 0;
    if (!in.ReadCount("motion count", motionCount, kMinMotionBytes))
        return false;
    for (int32_t i = 0; i < motionCount; ++i) {
        if (!ReadMotion(in, model))
            return false;
    }
    return ReadCommands(in, model);
}

// The cause of a missing texture names the folders it was looked for in: the usual mistake is
// loading from the wrong folder.
void ExplainTextureFailure(const std::string& fileName, const std::string& opened,
                           const std::string& namingPath) {
    // The error_code overload reports a failed lookup in ec instead of throwing. In that case the
    // file is not called missing: the existing cause is kept and gets the texture's name in front.
    std::error_code ec;
    if (!std::filesystem::exists(platform::PathOf(opened), ec) && !ec) {
        const std::string& looked = namingPath.empty() ? opened : fileName;
        io::SetLastError("texture %s not found (looked in %s)", fileName.c_str(),
                         io::functions::PlacesLooked(looked, namingPath).c_str());
        return;
    }
    io::PrefixLastError(("texture " + fileName).c_str());
}

// Reads the texture the model names: on Load (namingPath the model's file) as written, else
// beside the model's file; on InitTexture (no naming path) from where Load found it. The name
// stays as the model gave it.
int ReadTexture(VertexModel& model, const std::string& namingPath, int generateTexture) {
    const std::string name = model.texture.fileName;
    const std::string opened = model.texture.LocateFile(namingPath);
    const bool read = model.texture.LoadImage(opened);
    // Put back before the result is checked, so that the name survives a failed read as well.
    model.texture.fileName = name;
    if (!read) {
        ExplainTextureFailure(name, opened, namingPath);
        return 0;
    }
    // With generateTexture 0 the image is read but not uploaded.
    if (generateTexture)
        model.GenerateTexture();
    return 1;
}

// What Load refuses, Save refuses to write: indices past the frames or the vertices, and names
// that end early at a 0 byte.
bool MotionLoadsBack(const VertexMotion& motion, size_t frameCount) {
    // The message prints the name through c_str(), so it shows just the part before the 0 byte.
    if (motion.name.find('\0') != std::string::npos)
        return io::Fail("motion name \"%s\" holds a 0 byte", motion.name.c_str());
    return FrameIndicesInRange(motion, frameCount);
}

bool LoadsBack(const VertexModel& model) {
    for (const Motion* motion : model.motions) {
        // The cast, like the one in Save, requires each motion added to the model to be a
        // VertexMotion.
        if (!MotionLoadsBack(*static_cast<const VertexMotion*>(motion), model.frames.size()))
            return false;
    }
    for (const DrawCommand& command : model.commands) {
        if (!CornersInRange(command, model.vertexCount))
            return false;
    }
    return true;
}

}  // namespace

// Defined here rather than in the header because motionIDs points to a type that is only declared
// there, and unique_ptr needs the complete type to delete it.
VertexModel::VertexModel() = default;

VertexModel::~VertexModel() {
    // Texture, commands and frames go first; ownedMotions then destroys the motions.
    texture.DeleteGL();
    texture.pixels.reset();
    commands.clear();
    frames.clear();
}

int VertexModel::InitTexture(int generateTexture) {
    return ReadTexture(*this, std::string(), generateTexture);
}

void VertexModel::CalculateBounds() {
    if (frames.empty() || frames[0].vertices.empty() || vertexCount <= 0)
        return;
    const auto& vertices = frames[0].vertices;
    // Both sizes are public and can disagree. Taking the smaller keeps the loop inside the vector.
    const size_t count = std::min(vertices.size(), static_cast<size_t>(vertexCount));
    // Starts from a real vertex, not from zero, which would stretch the box of an off-centre model
    // to the origin.
    math::V3 lo = vertices[0].position, hi = lo;
    for (size_t i = 1; i < count; ++i) {
        lo.Minimize(vertices[i].position);
        hi.Maximize(vertices[i].position);
    }
    // With lo (-1, 0, 0) and hi (3, 2, 0), the size is (4, 2, 0) and the centre (1, 1, 0). Later
    // frames that reach further out are not covered.
    size = hi - lo;
    center = (hi + lo) * 0.5f;
}

bool VertexModel::RemoveMotion(uint32_t) {
    return false;
}

void VertexModel::AddMotion(Motion* motion) {
    // Takes ownership first, so that an exception from any step below deletes the motion instead
    // of leaking it.
    std::unique_ptr<Motion> owned(motion);
    if (!motionIDs)
        motionIDs = std::make_unique<MotionIdentifiers>();
    // Settled before either list holds the motion, so it is never listed under an identifier that
    // Join would have changed.
    if (motion)
        motion->id = motionIDs->Join(*motion);
    ownedMotions.push_back(std::move(owned));
    // The two lists stay in step when memory runs out: the motion then goes with the exception.
    try {
        Model::AddMotion(motion);
    } catch (...) {
        ownedMotions.pop_back();
        throw;
    }
}

VertexMotion* VertexModel::AdoptMotion(std::unique_ptr<VertexMotion> motion) {
    VertexMotion* adopted = motion.get();
    // AddMotion wraps the released pointer in its first statement, so nothing can throw while the
    // motion has no owner.
    AddMotion(motion.release());
    return adopted;
}

VertexModel* VertexModel::Load(const std::string& path, int generateTexture) {
    auto model = io::LoadBinary(path, kMagic, "vertex model", [&](io::FieldReader& in) {
        auto read = std::make_unique<VertexModel>();
        read->id = io::functions::ComputeID(path);
        read->texture.fileName = io::functions::BaseName(path) + ".bmp";
        // A missing image ends the load before any geometry is read. ReadTexture's message already
        // names the texture, so only geometry errors get the model's path in front.
        if (!ReadTexture(*read, path, generateTexture)) {
            read.reset();
        } else if (!ReadGeometry(in, *read)) {
            io::PrefixLastError(path.c_str());
            read.reset();
        } else {
            // Needs frame 0, so it follows the geometry.
            read->CalculateBounds();
        }
        return read;
    });
    // The caller owns the returned model.
    return model.release();
}

int VertexModel::Save(const std::string& path, VertexModel* model) {
    auto savable = [&path](const VertexModel& m) {
        if (m.vertexCount < 0)
            return io::Fail("vertex count %d is negative; %s not written", m.vertexCount,
                            path.c_str());
        const auto v = static_cast<size_t>(m.vertexCount);
        for (size_t f = 0; f < m.frames.size(); ++f) {
            // A shorter frame would make the write below read past its end. A longer one is
            // accepted, and its surplus vertices are not written.
            if (m.frames[f].vertices.size() < v)
                return io::Fail(
                    "frame %zu has %zu vertices, fewer than the %zu of the model; %s not "
                    "written",
                    f, m.frames[f].vertices.size(), v, path.c_str());
        }
        if (LoadsBack(m))
            return true;
        io::PrefixLastError((path + " not written").c_str());
        return false;
    };
    auto write = [](io::BinaryFile& file, const VertexModel& m) {
        const auto v = static_cast<size_t>(m.vertexCount);
        file << m.vertexCount << static_cast<int32_t>(m.frames.size());
        for (const ModelFrame& frame : m.frames) {
            for (size_t i = 0; i < v; ++i)
                file << frame.vertices[i].position << frame.vertices[i].normal;
        }
        file << static_cast<int32_t>(m.motions.size());
        for (const Motion* motion : m.motions) {
            const auto* vm = static_cast<const VertexMotion*>(motion);
            // Same field order as ReadMotion. Length and identifier are not stored: loading
            // derives the first with ComputeLength and assigns the second in AddMotion.
            file << vm->name << static_cast<int32_t>(vm->motionType) << vm->attackLength
                 << vm->decayLength << vm->rampFactor << vm->GetFps()
                 << static_cast<int32_t>(vm->frameIndices.size());
            for (uint32_t index : vm->frameIndices) file << index;
        }
        file << static_cast<int32_t>(m.commands.size());
        for (const DrawCommand& command : m.commands) {
            file << command.type << static_cast<int32_t>(command.vertices.size());
            for (const CommandVertex& c : command.vertices) file << c.s << c.t << c.index;
        }
    };
    return io::SaveBinary(path, kMagic, "vertex model", model, savable, write);
}

}  // namespace kx::graphics
