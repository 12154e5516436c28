#include "vertex/vertex_model.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "foundation/binary_file.h"
#include "foundation/functions.h"

namespace kx::graphics {

namespace {

const io::Magic kMagic = io::Magic::FromText("KXV1");
constexpr uint64_t kVertexBytes = 24;
static_assert(sizeof(FrameVertex) == kVertexBytes);
// Smallest motion record: an empty name, type, three lengths, fps and N.
constexpr uint64_t kMinMotionBytes = 1 + 4 * 6;
constexpr uint64_t kMinCommandBytes = 8;
constexpr uint64_t kCornerBytes = 12;
// When the other count is 0 the file itself does not bound the vertex or the frame count, yet
// every state allocates vertexCount entries: a generous absolute cap stands in.
constexpr int32_t kMaxUnbackedCount = 1 << 20;

// Fails the load when a field could not be read whole. It keeps count of the bytes left itself,
// from the count the loader measured before its first read: asking the stream would seek, and
// every seek throws its buffer away.
class Reader {
  public:
    Reader(io::BinaryFile& file, uint64_t bytesLeft) : file_(file), left_(bytesLeft) {}

    template <typename T>
    bool Read(T& value) {
        file_ >> value;
        Consume(sizeof value);
        return !file_.AtEnd();
    }
    bool Read(std::string& text) {
        file_ >> text;
        Consume(text.size() + 1);
        return !file_.AtEnd();
    }
    // Fields are little-endian memory images, so on such a machine a whole run of vertices is
    // read as one block; elsewhere field by field.
    bool Read(std::vector<FrameVertex>& vertices) {
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t bytes = vertices.size() * sizeof(FrameVertex);
            Consume(bytes);
            const auto n = static_cast<std::streamsize>(bytes);
            return file_.stream.rdbuf()->sgetn(reinterpret_cast<char*>(vertices.data()), n) == n;
        }
        for (FrameVertex& vertex : vertices) {
            if (!Read(vertex.position) || !Read(vertex.normal))
                return false;
        }
        return true;
    }
    // True when count elements of elementBytes each fit in what is left of the file.
    bool Holds(int64_t count, uint64_t elementBytes) const {
        return count >= 0 && static_cast<uint64_t>(count) <= left_ / elementBytes;
    }

  private:
    io::BinaryFile& file_;
    uint64_t left_;

    void Consume(uint64_t bytes) { left_ = bytes < left_ ? left_ - bytes : 0; }
};

bool ReadFrames(Reader& in, VertexModel& model) {
    int32_t frameCount = 0;
    if (!in.Read(model.vertexCount) || !in.Read(frameCount))
        return false;
    const int32_t v = model.vertexCount;
    if (v < 0 || frameCount < 0)
        return false;
    if (frameCount == 0
            ? v > kMaxUnbackedCount
            : (v == 0 ? frameCount > kMaxUnbackedCount
                      : !in.Holds(static_cast<int64_t>(frameCount) * v, kVertexBytes))) {
        return false;
    }
    model.frames.resize(static_cast<size_t>(frameCount));
    for (ModelFrame& frame : model.frames) {
        frame.vertices.resize(static_cast<size_t>(v));
        if (!in.Read(frame.vertices))
            return false;
    }
    return true;
}

bool ReadMotion(Reader& in, VertexModel& model) {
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
    if (!in.Read(n) || !in.Holds(n, 4))
        return false;
    motion->frameIndices.resize(static_cast<size_t>(n));
    for (uint32_t& index : motion->frameIndices) {
        if (!in.Read(index) || index >= model.frames.size())
            return false;
    }
    motion->ComputeLength();
    model.AdoptMotion(std::move(motion));
    return true;
}

bool ReadCommands(Reader& in, VertexModel& model) {
    int32_t count = 0;
    if (!in.Read(count) || !in.Holds(count, kMinCommandBytes))
        return false;
    model.commands.resize(static_cast<size_t>(count));
    for (DrawCommand& command : model.commands) {
        int32_t corners = 0;
        if (!in.Read(command.type) || !in.Read(corners) || !in.Holds(corners, kCornerBytes)) {
            return false;
        }
        command.vertices.resize(static_cast<size_t>(corners));
        for (CommandVertex& corner : command.vertices) {
            if (!in.Read(corner.s) || !in.Read(corner.t) || !in.Read(corner.index))
                return false;
            if (corner.index < 0 || corner.index >= model.vertexCount)
                return false;
        }
    }
    return true;
}

bool ReadGeometry(io::BinaryFile& file, uint64_t bytesLeft, VertexModel& model) {
    Reader in(file, bytesLeft);
    if (!ReadFrames(in, model))
        return false;
    int32_t motionCount = 0;
    if (!in.Read(motionCount) || !in.Holds(motionCount, kMinMotionBytes))
        return false;
    for (int32_t i = 0; i < motionCount; ++i) {
        if (!ReadMotion(in, model))
            return false;
    }
    return ReadCommands(in, model);
}

}  // namespace

VertexModel::~VertexModel() {
    // Texture, commands and frames go first; the motions are this model's to destroy.
    texture.DeleteGL();
    texture.pixels.reset();
    commands.clear();
    frames.clear();
    for (Motion* motion : motions) delete motion;
}

int VertexModel::InitTexture(int generateTexture) {
    if (!texture.LoadFromFileName())
        return 0;
    if (generateTexture)
        GenerateTexture();
    return 1;
}

void VertexModel::CalculateBounds() {
    if (frames.empty() || frames[0].vertices.empty() || vertexCount <= 0)
        return;
    const auto& vertices = frames[0].vertices;
    const size_t count = std::min(vertices.size(), static_cast<size_t>(vertexCount));
    math::V3 lo = vertices[0].position, hi = lo;
    for (size_t i = 1; i < count; ++i) {
        lo.Minimize(vertices[i].position);
        hi.Maximize(vertices[i].position);
    }
    size = hi - lo;
    center = (hi + lo) * 0.5f;
}

bool VertexModel::RemoveMotion(uint32_t) {
    return false;
}

VertexMotion* VertexModel::AdoptMotion(std::unique_ptr<VertexMotion> motion) {
    AddMotion(motion.get());
    return motion.release();
}

VertexModel* VertexModel::Load(const std::string& path, int generateTexture) {
    try {
        io::BinaryFile file;
        if (!file.Open(path, io::BinaryFile::kRead))
            return nullptr;
        const uint64_t fileSize = file.BytesLeft();
        io::Magic magic;
        file >> magic;
        if (file.AtEnd() || !(magic == kMagic))
            return nullptr;

        auto model = std::make_unique<VertexModel>();
        model->id = io::functions::ComputeID(path);
        model->texture.fileName = io::functions::BaseName(path) + ".bmp";
        if (!model->InitTexture(generateTexture))
            return nullptr;
        if (!ReadGeometry(file, fileSize - sizeof magic.value, *model))
            return nullptr;
        model->CalculateBounds();
        return model.release();
    } catch (const std::exception&) {
        // Besides bad_alloc and length_error, the stream throws ios_failure when the path
        // names something that opens but cannot be read, such as a directory.
        return nullptr;
    }
}

int VertexModel::Save(const std::string& path, VertexModel* model) {
    if (!model || model->vertexCount < 0)
        return 0;
    const auto v = static_cast<size_t>(model->vertexCount);
    for (const ModelFrame& frame : model->frames) {
        if (frame.vertices.size() < v)
            return 0;
    }
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    io::BinaryFile file;
    if (!file.Open(path, io::BinaryFile::kWrite))
        return 0;
    file << kMagic << model->vertexCount << static_cast<int32_t>(model->frames.size());
    for (const ModelFrame& frame : model->frames) {
        for (size_t i = 0; i < v; ++i)
            file << frame.vertices[i].position << frame.vertices[i].normal;
    }
    file << static_cast<int32_t>(model->motions.size());
    for (Motion* m : model->motions) {
        auto* motion = static_cast<VertexMotion*>(m);
        file << motion->name << static_cast<int32_t>(motion->motionType) << motion->attackLength
             << motion->decayLength << motion->rampFactor << motion->GetFps()
             << static_cast<int32_t>(motion->frameIndices.size());
        for (uint32_t index : motion->frameIndices) file << index;
    }
    file << static_cast<int32_t>(model->commands.size());
    for (const DrawCommand& command : model->commands) {
        file << command.type << static_cast<int32_t>(command.vertices.size());
        for (const CommandVertex& c : command.vertices) file << c.s << c.t << c.index;
    }
    // A full disk must not pass for a saved model: a file this call created is removed again. A
    // path that existed before (possibly a device or someone else's file) is never removed.
    if (!file.Finish()) {
        if (!existed)
            std::filesystem::remove(path, ec);
        return 0;
    }
    return 1;
}

}  // namespace kx::graphics
